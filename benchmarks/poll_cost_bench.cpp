// The trap poll before every statement against the same statements without it: drawing the
// graph box's lines, the clock's texts and two of a pass's numbers into the screen model (no
// terminal behind it). The two versions are timed in turns within one benchmark and the best
// batch of each is kept, so that the machine's noise falls on both alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "console/formatting.h"
#include "console/text_screen.h"
#include "runtime/key_traps.h"
#include "test_hooks/key_trap_hooks.h"
#include "test_hooks/text_screen_hooks.h"

namespace {

const std::string boxLine(77, '\xb3');

template <bool withPolls>
__attribute__((noinline)) void statements()
{
    auto poll = [] {
        if constexpr (withPolls) pollTraps();
    };
    // clang-format off
    poll(); setColor(7, 0);
    poll(); locate(10, 1);
    for (int line = 0; line < 6; ++line) {
        poll(); printText(boxLine, LineEnd::Yes);
    }
    poll(); setColor(14);
    poll(); locate(1, 1);
    poll(); printText(" 9:41 am ", LineEnd::Yes);
    poll(); locate(1, 70);
    poll(); printText(" 12-20-2026", LineEnd::Yes);
    poll(); locate(5, 15);
    poll(); printNumber(std::int16_t{200}, LineEnd::Yes);
    poll(); locate(5, 20);
    poll(); printNumber(4.64229177031256, LineEnd::Yes);
    // clang-format on
}

template <bool withPolls>
double batchSeconds(int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) statements<withPolls>();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Statements_PolledOverUnpolled_InTurns(benchmark::State& state)
{
    resetTextScreen();
    resetKeyTraps();
    constexpr int rounds = 2000;
    double bestWith = 1e9;
    double bestWithout = 1e9;
    for (auto _ : state) {
        bestWithout = std::min(bestWithout, batchSeconds<false>(rounds));
        bestWith = std::min(bestWith, batchSeconds<true>(rounds));
    }
    state.counters["ns_without_polls"] = 1e9 * bestWithout / rounds;
    state.counters["ns_with_polls"] = 1e9 * bestWith / rounds;
    state.counters["with_over_without"] = bestWith / bestWithout;
    std::printf("ratio statements with polls / without, best batches taken in turns = %.3f\n",
                bestWith / bestWithout);
}
BENCHMARK(Statements_PolledOverUnpolled_InTurns)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();

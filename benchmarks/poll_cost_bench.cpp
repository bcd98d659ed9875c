// The trap poll before every statement against the same statements without it: drawing the
// graph box's lines and the clock's texts into the screen model (no terminal behind it).
#include <benchmark/benchmark.h>

#include "benchmarks/ratio_report.h"

#include "app/key_traps.h"
#include "console/formatting.h"
#include "console/text_screen.h"

namespace {

const std::string boxLine(77, '\xb3');

template <bool withPolls>
void statements()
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

void Statements_WithoutPolls(benchmark::State& state)
{
    resetTextScreen();
    for (auto _ : state) statements<false>();
}
BENCHMARK(Statements_WithoutPolls);

void Statements_WithPolls(benchmark::State& state)
{
    resetTextScreen();
    resetKeyTraps();
    for (auto _ : state) statements<true>();
}
BENCHMARK(Statements_WithPolls);

}  // namespace

int main(int argc, char** argv)
{
    return ratio_report::runAndPrintRatios(argc, argv,
                                           {{"Statements_WithPolls", "Statements_WithoutPolls"}});
}

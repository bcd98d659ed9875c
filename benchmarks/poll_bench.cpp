// The trap poll with its flag lowered against a bare relaxed load of an atomic, and the time from
// a key byte written to a pty's master until the poll sees the flag raised.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "benchmarks/ratio_report.h"
#include "host/clock.h"
#include "host/keyboard.h"
#include "runtime/key_traps.h"
#include "test_hooks/key_trap_hooks.h"

namespace {

constexpr int pollsPerIteration = 1000;

// An atomic of the benchmark's own, with nothing else on its cache line.
alignas(64) std::atomic<bool> otherFlag{false};
double inTurnsRatio = 0;

// The same loop on either flag, so that only the flag differs: a test of it that is never true.
// (A loop that only loads without testing compiles to another shape, whose cost differs by a
// cycle for reasons of the loop alone.)
template <std::atomic<bool>& flag>
void testFlag(benchmark::State& state)
{
    flag.store(false);
    int served = 0;
    for (auto _ : state) {
        for (int i = 0; i < pollsPerIteration; ++i) {
            if (flag.load(std::memory_order_relaxed)) [[unlikely]]
                benchmark::DoNotOptimize(++served);
        }
    }
}

void Load_BareRelaxed(benchmark::State& state) { testFlag<otherFlag>(state); }
BENCHMARK(Load_BareRelaxed);

// The two loops taken in turns within one benchmark, so that both meet the same noise of a
// shared machine; the counter is the ratio of their summed times.
template <std::atomic<bool>& flag>
__attribute__((noinline)) std::int64_t timeFlagLoop(int& served)
{
    const auto start = host::monotonicNanoseconds();
    for (int i = 0; i < 50 * pollsPerIteration; ++i) {
        if (flag.load(std::memory_order_relaxed)) [[unlikely]]
            benchmark::DoNotOptimize(++served);
    }
    return host::monotonicNanoseconds() - start;
}

void Poll_FlagLoweredInTurnsWithBareLoad(benchmark::State& state)
{
    host::pollFlag.store(false);
    int served = 0;
    std::int64_t pollNs = 0, bareNs = 0;
    bool pollFirst = true;
    for (auto _ : state) {
        if (pollFirst) {
            pollNs += timeFlagLoop<host::pollFlag>(served);
            bareNs += timeFlagLoop<otherFlag>(served);
        } else {
            bareNs += timeFlagLoop<otherFlag>(served);
            pollNs += timeFlagLoop<host::pollFlag>(served);
        }
        pollFirst = !pollFirst;
    }
    state.counters["pollOverBareLoad"] = static_cast<double>(pollNs) / static_cast<double>(bareNs);
    inTurnsRatio = static_cast<double>(pollNs) / static_cast<double>(bareNs);
}

// The poll flag while the reader thread waits on an idle pty, as in the program.
void Poll_FlagLowered(benchmark::State& state) { testFlag<host::pollFlag>(state); }

// The program's own poll, as every statement makes it, against a bare load in the same loop.
void Poll_PollTrapsLowered(benchmark::State& state)
{
    resetKeyTraps();
    for (auto _ : state) {
        for (int i = 0; i < pollsPerIteration; ++i) {
            pollTraps();
            benchmark::ClobberMemory();
        }
    }
}

void Load_BareRelaxedWithBarrier(benchmark::State& state)
{
    int served = 0;
    for (auto _ : state) {
        for (int i = 0; i < pollsPerIteration; ++i) {
            if (otherFlag.load(std::memory_order_relaxed)) [[unlikely]]
                benchmark::DoNotOptimize(++served);
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(Load_BareRelaxedWithBarrier);

// ---------------------------------------------------------------------------------------------
// Key to poll

struct Pty {
    int master = -1;
    int slave = -1;
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(master);
        unlockpt(master);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios modes{};
        tcgetattr(slave, &modes);
        cfmakeraw(&modes);
        tcsetattr(slave, TCSANOW, &modes);
    }
    ~Pty()
    {
        close(master);
        close(slave);
    }
};

std::vector<double> spinningMs, waitingMs;

enum class Watch { Spinning, Waiting };

// F1 typed on the master until the poll flag is seen raised: by a poll in a busy loop (a
// benchmark run) or after waitForEvent (the idle loop).
void keyToPollFlag(benchmark::State& state, Watch watch)
{
    Pty pty;
    host::startKeyboardOn(pty.slave, "xterm");
    host::setKeyTaken(1, true);
    host::pollFlag.store(false);
    auto& samples = watch == Watch::Spinning ? spinningMs : waitingMs;
    for (auto _ : state) {
        const auto start = host::monotonicNanoseconds();
        [[maybe_unused]] const auto written = write(pty.master, "\x1bOP", 3);
        if (watch == Watch::Spinning) {
            while (!host::pollFlag.load(std::memory_order_relaxed)) {
            }
        } else {
            while (!host::pollFlag.load(std::memory_order_relaxed)) host::waitForEvent(50);
        }
        const auto took = host::monotonicNanoseconds() - start;
        state.SetIterationTime(static_cast<double>(took) / 1e9);
        samples.push_back(static_cast<double>(took) / 1e6);
        host::pollFlag.store(false);
        host::takePressMark(1);
    }
    host::setKeyTaken(1, false);
    host::stopKeyboard();
}

// The polls run with the reader started on an idle pty, as in the program.
template <void (*poll)(benchmark::State&)>
void withReaderRunning(benchmark::State& state)
{
    Pty pty;
    host::startKeyboardOn(pty.slave, "xterm");
    poll(state);
    host::stopKeyboard();
}
BENCHMARK(withReaderRunning<Poll_FlagLowered>)->Name("Poll_FlagLowered");
BENCHMARK(withReaderRunning<Poll_PollTrapsLowered>)->Name("Poll_PollTrapsLowered");
BENCHMARK(withReaderRunning<Poll_FlagLoweredInTurnsWithBareLoad>)
    ->Name("Poll_FlagLoweredInTurnsWithBareLoad");

void Latency_KeyToSpinningPoll(benchmark::State& state) { keyToPollFlag(state, Watch::Spinning); }
BENCHMARK(Latency_KeyToSpinningPoll)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

void Latency_KeyToPollAfterWait(benchmark::State& state) { keyToPollFlag(state, Watch::Waiting); }
BENCHMARK(Latency_KeyToPollAfterWait)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

void printLatency(const char* name, std::vector<double> samples)
{
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    const double median = samples[samples.size() / 2];
    const double worst = samples.back();
    const double p99 = samples[samples.size() * 99 / 100];
    std::printf(
        "%s: median %.3f ms, 99th percentile %.3f ms, worst %.3f ms; "
        "median / 5 ms budget = %.3f\n",
        name, median, p99, worst, median / 5.0);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"Poll_FlagLowered",      "Load_BareRelaxed"           },
        {"Poll_PollTrapsLowered", "Load_BareRelaxedWithBarrier"},
    };
    const int result = ratio_report::runAndPrintRatios(argc, argv, pairs);
    std::printf("ratio Poll_FlagLowered / Load_BareRelaxed, taken in turns = %.3f\n", inTurnsRatio);
    printLatency("key to spinning poll", spinningMs);
    printLatency("key to poll after waitForEvent", waitingMs);
    return result;
}

// What quorivn-measure's checking costs a run: the F1 handler's passes on each unit with the
// print checker behind the console against the same passes with nothing behind it, taking turns
// run by run, and the checker's own work replayed alone.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/passes.h"
#include "benchmarks/ratio_report.h"
#include "console/text_screen.h"
#include "host/float_errors.h"
#include "runtime/key_traps.h"
#include "support/hardware_unit.h"
#include "support/soft_unit.h"
#include "test_hooks/key_trap_hooks.h"
#include "test_hooks/text_screen_hooks.h"
#include "tools/measure/print_check.h"
#include "tools/measure/reference_table.h"

namespace {

using namespace measure;

std::int64_t now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double median(std::vector<std::int64_t> times)
{
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return n % 2 ? double(times[n / 2]) : (double(times[n / 2 - 1]) + double(times[n / 2])) / 2;
}

struct Settings {
    Settings()
    {
        takeHardwareUnitErrors();
        resetHardwareUnit();
        SoftUnit::reset();
        resetTextScreen();
        resetKeyTraps();
    }
    ~Settings()
    {
        setScreenObserver(nullptr);
        giveBackHardwareUnit();
        soft::initialize();
    }
};

// Per iteration one unchecked and one checked run, in turn; the counters are the medians of
// each and the checker's share of the unchecked median.
template <typename Unit>
void checkedAgainstUnchecked(benchmark::State& state)
{
    Settings settings;
    const RunExpectation expectation(kernelReference());
    const auto owned = PrintChecker::make(expectation);
    PrintChecker& checker = *owned;
    std::vector<std::int64_t> unchecked, checked;
    setColor(11);
    for (auto _ : state) {
        setScreenObserver(nullptr);
        std::int64_t start = now();
        runPassesOn<Unit>();
        unchecked.push_back(now() - start);
        setScreenObserver(&checker);
        checker.startRun(textScreen());
        start = now();
        runPassesOn<Unit>();
        checked.push_back(now() - start);
        if (!checker.verification().mismatches.empty()) state.SkipWithError("a wrong text");
    }
    const double bare = median(unchecked), withChecker = median(checked);
    state.counters["unchecked_us"] = bare / 1e3;
    state.counters["checked_us"] = withChecker / 1e3;
    state.counters["checker_percent"] = 100 * (withChecker - bare) / bare;
}

void Passes_Hardware_CheckedAgainstUnchecked(benchmark::State& state)
{
    checkedAgainstUnchecked<HardwareUnit>(state);
}
BENCHMARK(Passes_Hardware_CheckedAgainstUnchecked)->MinTime(2);

void Passes_Soft_CheckedAgainstUnchecked(benchmark::State& state)
{
    checkedAgainstUnchecked<SoftUnit>(state);
}
BENCHMARK(Passes_Soft_CheckedAgainstUnchecked)->MinTime(2);

// The checker's work for one run alone: its 1,592 prints logged as the console logs them, each
// after it is written into the screen as the console writes it, and its 199 compares;
// Checker_WritesOnly is the writing alone.
template <bool check>
void checkerReplay(benchmark::State& state)
{
    const RunExpectation expectation(kernelReference());
    auto screen = std::make_unique<TextScreen>();
    auto checker = PrintChecker::make(expectation);
    ScreenObserver* recorder = checker.get();
    benchmark::DoNotOptimize(recorder);
    for (auto _ : state) {
        checker->startRun(*screen);
        for (int print = 0; print < printsPerRun; ++print) {
            const std::uint32_t range = writeExpectedPrint(expectation, print, *screen);
            if (check) recorder->record(*screen, range);
            benchmark::ClobberMemory();
        }
        if (check && !checker->verification().mismatches.empty()) state.SkipWithError("wrong");
    }
}
void Checker_OneRun(benchmark::State& state) { checkerReplay<true>(state); }
BENCHMARK(Checker_OneRun);
void Checker_WritesOnly(benchmark::State& state) { checkerReplay<false>(state); }
BENCHMARK(Checker_WritesOnly);

}  // namespace

int main(int argc, char** argv)
{
    return ratio_report::runAndPrintRatios(argc, argv,
                                           {
                                               {"Checker_OneRun", "Checker_WritesOnly"}
    });
}

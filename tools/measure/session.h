#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "tools/measure/options.h"
#include "tools/measure/print_check.h"
#include "tools/measure/statistics.h"
#include "tools/measure/units.h"

namespace measure {

// A mismatch with the run it came from: "warm-up 2" or "run 17".
struct RunMismatch {
    std::string run;
    Mismatch mismatch;
};

struct UnitResult {
    std::string name;
    std::vector<std::int64_t> runTimes;  // nanoseconds, in the order run
    // How many of them each process ran, in the order of the processes; empty: one process.
    std::vector<std::size_t> processRuns;
    Summary summary;
    std::uint64_t textsVerified = 0;  // over every run, warm-up included
    std::uint64_t mismatchCount = 0;
    std::vector<RunMismatch> firstMismatches;  // at most keptMismatches
    PassTexts lastPass;                        // pass 200 as the last run printed it
    // The tool's own work per run, in nanoseconds: reading the clock twice and keeping the
    // prints (inside the timed interval), and the verification after it.
    double overheadInsideRun = 0;
    double overheadAfterRun = 0;
};

inline constexpr std::size_t keptMismatches = 20;

// The unit's runs process by process.
ProcessRuns processesOf(const UnitResult& unit);

// The medians of the unit's processes, in their order.
std::vector<double> processMedians(const UnitResult& unit);

struct MeasureResult {
    std::vector<UnitResult> units;
    std::size_t processes = 1;
    // Software over x87 medians, when both ran.
    std::optional<RatioInterval> softOverX87;
    // Why the measurement was not made, when it was refused after its first runs.
    std::optional<std::string> refusal;
    bool allVerified() const
    {
        for (const UnitResult& unit : units)
            if (unit.mismatchCount > 0) return false;
        return true;
    }
};

// Told after every run: the runs done so far of every unit, and what there is to do.
using ProgressSink = std::function<void(const std::string& line)>;

// Warm-up runs, then timed runs, the units taking turns run by run so that every unit meets the
// same noise; every run verified against the reference. display (if any) sees every change of
// the screen model. A measurement planned to take more than an hour (settings.processes such
// processes) is refused after the first round, with the reason.
MeasureResult measure(const Settings& settings, const std::vector<MeasuredUnit>& units,
                      ScreenObserver* display, const ProgressSink& progress = {});

// The tool's own work per run, measured into each unit of the result.
void measureOverhead(MeasureResult& result);

// The soft over x87 ratio of a result whose runs are in, by the bootstrap its processes call
// for.
void analyse(MeasureResult& result);

// "2.5 hours", "40 minutes", "12 s".
std::string lengthText(double seconds);

}  // namespace measure

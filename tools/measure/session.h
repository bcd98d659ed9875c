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

struct MeasureResult {
    std::vector<UnitResult> units;
    // Software over x87 medians, when both ran.
    std::optional<RatioInterval> softOverX87;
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
// the screen model.
MeasureResult measure(const Settings& settings, const std::vector<MeasuredUnit>& units,
                      ScreenObserver* display, const ProgressSink& progress = {});

}  // namespace measure

#pragma once

#include <ostream>
#include <vector>

#include "tools/measure/options.h"
#include "tools/measure/report.h"
#include "tools/measure/units.h"

namespace measure {

// Pins, opens the display, measures the units, writes the report to out and the JSON file, and
// gives the exit code: 0 when every text was right, 1 when any was not, 2 when the settings
// cannot be carried out (a processor that cannot be had, no pty, a result file that cannot be
// written), each with one line on err. A progress line goes to err while it runs when
// showProgress is set.
int runTool(const Settings& settings, const std::vector<MeasuredUnit>& units, std::ostream& out,
            std::ostream& err, bool showProgress, Glyphs glyphs);

// A worker's part: the measurement of its share, told on out as workers tell it.
int runWorker(const Settings& settings, const std::vector<MeasuredUnit>& units, std::ostream& out,
              std::ostream& err);

// The units the settings name, in their order.
std::vector<MeasuredUnit> unitsOf(const Settings& settings);

}  // namespace measure

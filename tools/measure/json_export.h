#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "tools/measure/build_info.h"
#include "tools/measure/options.h"
#include "tools/measure/session.h"

namespace measure {

// The whole result as one JSON document; the README lists its fields.
// before and after: the machine's conditions at the start and the end of the runs.
nlohmann::json resultJson(const Settings& settings, const MeasureResult& result,
                          const BuildInfo& build, const MachineInfo& machine,
                          const RunConditions& before, const RunConditions& after);

// The version of the document's layout: a tool that reads the documents compares only those
// of its own.
inline constexpr int schemaVersion = 2;

// The spread of the processes' medians: least, greatest and their standard deviation (none
// with fewer than two processes).
struct ProcessSpread {
    double least = 0, greatest = 0;
    std::optional<double> standardDeviation;
};
ProcessSpread processSpread(const UnitResult& unit);

}  // namespace measure

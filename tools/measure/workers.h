#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/measure/options.h"
#include "tools/measure/session.h"

namespace measure {

// What a worker process tells the tool on its standard output, one JSON document a line:
// {"progress": LINE} while it runs, then {"result": RUNS} or {"refusal": WHY}.
nlohmann::json workerRunsJson(const MeasureResult& result);

// The measurement in settings.processes fresh processes of this program, one after another,
// each with its warm-up and its share of the runs; their runs in one result, the processes
// told apart. False, with the reason, when a process could not be started or failed.
bool measureInProcesses(const Settings& settings, const ProgressSink& progress,
                        MeasureResult& result, std::string& whyNot);

// The processes a measurement is made in: no more than there are runs.
int processesFor(const Settings& settings);

}  // namespace measure

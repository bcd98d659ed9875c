#pragma once

#include <optional>
#include <string>

namespace measure {

// How this tool was built, and on what it runs.
struct BuildInfo {
    std::string version;
    std::string compiler;
    std::string flags;
};
const BuildInfo& buildInfo();

struct MachineInfo {
    std::string processor;  // the model name, or "unknown"
    int logicalProcessors = 0;
    std::string kernel;  // system name, release and machine
};
MachineInfo machineInfo();

}  // namespace measure

namespace measure {

// The source revision the build was configured from, "unknown" outside a git checkout.
const std::string& sourceRevision();

// What the machine was doing around a measurement, where Linux shows it.
struct RunConditions {
    std::string utcTime;                  // ISO 8601, "2027-01-04T00:28:20Z"
    std::optional<double> loadAverage;    // over the last minute
    std::optional<std::string> governor;  // of the first processor's frequency
    std::optional<bool> boost;            // the processor's turbo or boost state
};
RunConditions runConditions();

}  // namespace measure

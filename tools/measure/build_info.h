#pragma once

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

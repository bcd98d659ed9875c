/*
 * Collects what identifies a measurement: the build that made it and the machine it ran on. The
 * build's facts are fixed at compile time and kept in one object for the whole program, while the
 * machine's are read from Linux at every call.
 */
#include "tools/measure/build_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

namespace measure {

const BuildInfo& buildInfo()
{
#if defined(__clang__)
    // Tested first because clang defines __GNUC__ as well.
    static const std::string compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
    static const std::string compiler = "gcc " __VERSION__;
#else
    static const std::string compiler = "unknown";
#endif
    static const BuildInfo info{QUORIVN_VERSION, compiler, QUORIVN_BUILD_FLAGS};
    return info;
}

MachineInfo machineInfo()
{
    MachineInfo info;
    // Stays if the file cannot be opened or names no model.
    info.processor = "unknown";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) != 0) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto start = line.find_first_not_of(' ', colon + 1);
        if (start != std::string::npos) info.processor = line.substr(start);
        // The first model name is enough; the file repeats it for each logical processor.
        break;
    }
    info.logicalProcessors = int(sysconf(_SC_NPROCESSORS_ONLN));
    utsname names{};
    if (uname(&names) == 0)
        info.kernel = std::string(names.sysname) + " " + names.release + " " + names.machine;
    return info;
}

}  // namespace measure

/*
 * Gathers what is told beside a measurement: how the tool was built, and what machine it runs on
 * in what state. The build's facts come from macros and are kept in function statics, so callers
 * may hold the references; the machine's are read anew on each call. What Linux does not show
 * stays "unknown" or unset and fails no caller.
 */
#include "tools/measure/build_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace measure {

const BuildInfo& buildInfo()
{
#if defined(__clang__)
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
    info.processor = "unknown";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        // Searching backwards from position 0 can match only there, so this tests for a prefix
        // without scanning the line. The first processor with a model name speaks for the whole
        // machine.
        if (line.rfind("model name", 0) != 0) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto start = line.find_first_not_of(' ', colon + 1);
        if (start != std::string::npos) info.processor = line.substr(start);
        break;
    }
    info.logicalProcessors = int(sysconf(_SC_NPROCESSORS_ONLN));
    utsname names{};
    if (uname(&names) == 0)
        info.kernel = std::string(names.sysname) + " " + names.release + " " + names.machine;
    return info;
}

}  // namespace measure

namespace measure {

namespace {

// The line comes without its newline. A file that cannot be opened and one that is empty both give
// nullopt, so a machine without frequency control leaves the governor and boost unset.
std::optional<std::string> firstLineOf(const char* path)
{
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    return line;
}

}  // namespace

const std::string& sourceRevision()
{
    static const std::string revision = QUORIVN_SOURCE_REVISION;
    return revision;
}

RunConditions runConditions()
{
    RunConditions conditions;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[32];
    // The text takes 20 characters and its end mark, well within the 32.
    if (gmtime_r(&now, &utc) != nullptr &&
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) > 0)
        conditions.utcTime = text;
    double load[1];
    if (getloadavg(load, 1) == 1) conditions.loadAverage = load[0];
    conditions.governor = firstLineOf("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor");
    // Intel's driver tells whether turbo is off; the others whether boost is on.
    if (const auto noTurbo = firstLineOf("/sys/devices/system/cpu/intel_pstate/no_turbo"))
        conditions.boost = *noTurbo == "0";
    else if (const auto boost = firstLineOf("/sys/devices/system/cpu/cpufreq/boost"))
        conditions.boost = *boost == "1";
    return conditions;
}

}  // namespace measure

#pragma once

#include <optional>
#include <string>
#include <vector>

namespace measure {

enum class Display { Model, Pty, Window };

// The display's name on the command line and in the result file.
inline const char* displayName(Display display)
{
    switch (display) {
        case Display::Pty:
            return "pty";
        case Display::Window:
            return "window";
        case Display::Model:
            break;
    }
    return "model";
}

// What the user asked for, every value checked.
struct Settings {
    Display display = Display::Model;
    std::vector<std::string> units;  // "x87" and/or "soft", in the order they take turns
    int warmup = 3;
    std::optional<int> runs;  // a fixed number of runs per unit, or as many as fit in minTime
    double minTime = 1.0;     // seconds per unit
    std::optional<int> cpu;
    int processes = 1;  // fresh processes the runs are shared among; 1: all in this one
    std::optional<std::string> jsonPath;  // "-" for standard output
    std::optional<std::string> csvPath;
    std::optional<std::string> markdownPath;
    std::optional<std::string> plotPath;  // .svg or .png
    // A process the tool started to do its share: it tells its runs on standard output.
    bool worker = false;
    // Whether a result goes to standard output, and the report to standard error then.
    bool resultOnStandardOutput() const
    {
        for (const auto* path : {&jsonPath, &csvPath, &markdownPath})
            if (*path && **path == "-") return true;
        return false;
    }
};

inline constexpr int minimumRuns = 10;

// The most the tool takes: beyond these a measurement would not end in reasonable time.
inline constexpr int mostRuns = 1000000;
inline constexpr int mostWarmup = 10000;
inline constexpr int mostProcesses = 1000;
inline constexpr double mostSeconds = 3600;  // of a whole measurement

// The outcome of the command line: settings to run with, or an exit with what to print first
// (help or version on standard output, an error and the usage on standard error).
struct ParsedCommandLine {
    std::optional<Settings> settings;
    int exitCode = 0;
    std::string standardOutput;
    std::string standardError;
};

// hasX87 tells whether this processor has one: it decides the default units and whether x87
// runs can be asked for at all.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv, bool hasX87);

// The one-line usage shown under every error.
std::string usageLine();

}  // namespace measure

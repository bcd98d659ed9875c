#pragma once

#include <optional>
#include <string>
#include <vector>

namespace measure {

enum class Display { Model, Pty };

// What the user asked for, every value checked.
struct Settings {
    Display display = Display::Model;
    std::vector<std::string> units;  // "x87" and/or "soft", in the order they take turns
    int warmup = 3;
    std::optional<int> runs;  // a fixed number of runs per unit, or as many as fit in minTime
    double minTime = 1.0;     // seconds per unit
    std::optional<int> cpu;
    std::optional<std::string> jsonPath;
};

inline constexpr int minimumRuns = 10;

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

#pragma once

#include <array>
#include <string>

#include "runtime/continuation_points.h"

// One key from the keyboard queue without waiting: "" when none, one character, or code 0 and a
// scan code. With standard input not the terminal, its next byte; at its end the program ends
// as by the normal end.
std::string pollKey();

// The tools the page names: the compiler as its own predefined macros give it, CMake and the
// build tool as the build passed them in.
struct BuildTools {
    std::string compiler;         // "GNU C++ compiler"
    std::string compilerVersion;  // "g++ 12.2"; empty when not known
    std::string cmake;            // "CMake 3.25"
    std::string buildTool;        // "GNU Make 4.3"
};
BuildTools buildToolsOfThisBuild();

// Rows 18 to 20 of the page from column 7: the sentence naming the tools, flowed over rows 18 and
// 19 (67 columns each) ahead of the fixed last row, with names of any length cut to fit.
std::array<std::string, 3> toolSentenceRows(const BuildTools& tools);

#pragma once

#include <cstdint>
#include <string>

#include "support/runtime_error.h"

// The printed place of a code address, "SSSS:OOOO": its offset from the program's load
// address as segment and offset, so that it is the same on every run of the same build.
struct ErrorPlace {
    std::uint16_t segment;
    std::uint16_t offset;
};
ErrorPlace errorPlace(const void* codeAddress);

// The report's text alone, without the line ends.
std::string reportText(const RuntimeError& error);

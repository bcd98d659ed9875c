#pragma once

#include <cstdint>

// What the tests read of the x87's state, which the program never reads: in the library of
// extras that only the tools and tests link.
namespace x87 {

std::uint16_t controlWord();  // fnstcw
std::uint16_t statusWord();   // fnstsw

}  // namespace x87

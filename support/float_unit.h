#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The floating-point back end of the run: the machine's x87, or our own software
// implementation of the same 80-bit arithmetic.
enum class FloatUnit { Hardware, Software };

// The arithmetic settings of the whole run as an x87 control word: 64-bit precision, rounding to
// nearest, invalid operation, division by zero and overflow unmasked; the rest masked.
inline constexpr std::uint16_t floatControl = 0x1332;

// The choice alone: the first environment string beginning with "NO87=" selects Software and
// gives its value after leading spaces as the echo (empty: nothing to echo); without one,
// Hardware when the platform has a coprocessor.
struct FloatChoice {
    FloatUnit unit;
    std::string echo;
};
FloatChoice chooseFloatUnit(const std::vector<std::string>& environment, bool hasCoprocessor);

// Records the unit chosen at start, resets it and loads floatControl.
void useFloatUnit(FloatUnit unit);

// The unit chosen at start.
FloatUnit floatUnit();

// Resets the unit and loads floatControl again (the start of an error report).
void resetFloatUnit();

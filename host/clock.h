#pragma once

#include <cstdint>

namespace host {

// A reading of the local wall clock and the calendar (which faketime moves), hundredths
// truncated.
struct WallClock {
    int hours = 0;  // 0-23
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
    int year = 1990;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
};
WallClock readWallClock();

// The monotonic clock in nanoseconds: all of the program's own timing.
std::int64_t monotonicNanoseconds();

// Sleeps until the monotonic clock has reached the deadline (at once when it has already).
void sleepUntil(std::int64_t deadlineNs);

}  // namespace host

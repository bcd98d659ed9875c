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

// What readWallClock reads: the system's clock, unless a test has put a clock of its own here.
class WallClockSource {
public:
    virtual ~WallClockSource() = default;
    virtual WallClock read() = 0;
};
// Not owned; nullptr puts the system's clock back.
void setWallClockSource(WallClockSource* source);

// The monotonic clock in nanoseconds: all of the program's own timing.
std::int64_t monotonicNanoseconds();

// Sleeps about the given time, keeping to a deadline on the monotonic clock.
void sleepMilliseconds(int ms);

}  // namespace host

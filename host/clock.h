#pragma once

#include <cstdint>

namespace host {

// The local wall clock (which faketime moves), hundredths truncated.
struct WallClock {
    int hours, minutes, seconds, hundredths;
    int year, month, day;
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

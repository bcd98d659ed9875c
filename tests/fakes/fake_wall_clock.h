#pragma once

#include <functional>

#include "host/clock.h"

namespace fakes {

// A wall clock that shows the time it is set to.
class SetClock final {
public:
    explicit SetClock(host::WallClock time = {9, 41, 0, 0, 2026, 12, 20});
    SetClock(const SetClock&) = delete;
    SetClock& operator=(const SetClock&) = delete;

    host::WallClock read();

    void set(const host::WallClock& time) { time_ = time; }
    int reads() const { return reads_; }

    // Called on every read, before the time is given, with the number of the read from 1. May
    // change the time or throw to end the routine that reads.
    std::function<void(int read)> onRead;

private:
    host::WallClock time_;
    int reads_ = 0;
};

}  // namespace fakes

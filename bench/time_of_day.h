#pragma once

#include <cstdint>

#include "host/clock.h"
#include "support/float_back_end.h"

// The time of day in seconds as a single: every part is a small whole number, so the sum is
// exact in extended precision and the division by 100 is the one rounding before the store.
template <FloatBackEnd Unit>
float secondsOfDay(const host::WallClock& clock)
{
    const auto whole = [](int n) { return Unit::fromInteger(static_cast<std::int16_t>(n)); };
    const auto minutes = whole(clock.hours) * whole(60) + whole(clock.minutes);
    const auto seconds = minutes * whole(60) + whole(clock.seconds);
    const auto hundredths = seconds * whole(100) + whole(clock.hundredths);
    return Unit::toSingle(hundredths / whole(100));
}

#pragma once

#include <cstdint>

#include "host/clock.h"

namespace test_support {

// Sleeps about the given time, keeping to a deadline on the monotonic clock, so that faketime's
// shortened relative sleeps do not cut it short.
inline void sleepMilliseconds(int ms)
{
    host::sleepUntil(host::monotonicNanoseconds() + std::int64_t{ms} * 1'000'000);
}

}  // namespace test_support

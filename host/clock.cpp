#include "host/clock.h"

#include <time.h>

namespace host {

WallClock readWallClock()
{
    // CLOCK_REALTIME and localtime_r rather than a library clock, so that faketime moves it.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_hour,        local.tm_min,
            local.tm_sec,         static_cast<int>(now.tv_nsec / 10'000'000),
            local.tm_year + 1900, local.tm_mon + 1,
            local.tm_mday};
}

std::int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void sleepUntil(std::int64_t deadlineNs)
{
    // Relative sleeps against a monotonic deadline: under faketime a relative sleep may end
    // early (it is divided by the clock rate) and an absolute one is refused.
    for (;;) {
        const std::int64_t remaining = deadlineNs - monotonicNanoseconds();
        if (remaining <= 0) return;
        const timespec pause{static_cast<time_t>(remaining / 1'000'000'000),
                             static_cast<long>(remaining % 1'000'000'000)};
        nanosleep(&pause, nullptr);  // interrupted or early: the loop sleeps the rest
    }
}

}  // namespace host

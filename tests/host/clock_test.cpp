#include "host/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/keyboard.h"
#include "tests/support_lib/sleep.h"
#include "tests/support_lib/target_program.h"

namespace {

// Sets TZ for one test.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

// The clock readWallClock reads; time() may lag it by a tick, being read from a coarser one.
time_t realtimeSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// The instant a reading shows, taking its fields as a time in a zone east of UTC by the offset.
time_t instantOf(const host::WallClock& clock, int offsetMinutes)
{
    tm fields{};
    fields.tm_year = clock.year - 1900;
    fields.tm_mon = clock.month - 1;
    fields.tm_mday = clock.day;
    fields.tm_hour = clock.hours;
    fields.tm_min = clock.minutes;
    fields.tm_sec = clock.seconds;
    return timegm(&fields) - time_t{offsetMinutes} * 60;
}

// Each reading falls between the system time read before it and after it, however long the
// test is held up in between; in India the fields are 5 h 30 min ahead of UTC's.
TEST(ReadWallClock, IsTheLocalTimeOfDayAndDate)
{
    struct Zone {
        const char* tz;
        int offsetMinutes;
    };
    for (const Zone zone : {
             Zone{"UTC",          0             },
             Zone{"<+0530>-5:30", 5 * 60 + 30   },
             Zone{"<-0930>9:30",  -(9 * 60 + 30)},
    }) {
        SCOPED_TRACE(zone.tz);
        const ScopedTimeZone scoped(zone.tz);
        const time_t before = realtimeSeconds();
        const host::WallClock clock = host::readWallClock();
        const time_t after = realtimeSeconds();
        const time_t shown = instantOf(clock, zone.offsetMinutes);
        EXPECT_GE(shown, before);
        EXPECT_LE(shown, after);
        EXPECT_GE(clock.month, 1);
        EXPECT_LE(clock.month, 12);
    }
}

TEST(ReadWallClock, HundredthsRunFromZeroToNinetyNine)
{
    bool sawLow = false, sawHigh = false;
    const auto end = host::monotonicNanoseconds() + 3'000'000'000LL;
    while ((!sawLow || !sawHigh) && host::monotonicNanoseconds() < end) {
        const auto clock = host::readWallClock();
        ASSERT_GE(clock.hundredths, 0);
        ASSERT_LE(clock.hundredths, 99);
        sawLow = sawLow || clock.hundredths < 10;
        sawHigh = sawHigh || clock.hundredths > 89;
        test_support::sleepMilliseconds(3);
    }
    EXPECT_TRUE(sawLow && sawHigh);
}

TEST(SleepUntil, SleepsUntilTheDeadlineOnTheMonotonicClock)
{
    for (const int ms : {0, 1, 25, 120}) {
        const auto start = host::monotonicNanoseconds();
        host::sleepUntil(start + ms * 1'000'000LL);
        EXPECT_GE(host::monotonicNanoseconds() - start, ms * 1'000'000LL) << ms;
    }
    const auto start = host::monotonicNanoseconds();
    host::sleepUntil(start - 5'000'000);  // a deadline already past
    EXPECT_LT(host::monotonicNanoseconds() - start, 1'000'000'000LL);
}

// ---------------------------------------------------------------------------------------------
// Under faketime, in a child process: the disabled tests below run only there.

const char* const faketimeLibrary = target::fakeTimeLibrary;

// The exit code of a child test that ran and passed (gtest's own 0 also means "no such test").
constexpr int childPassed = 42;

[[noreturn]] void endChildTest() { _exit(::testing::Test::HasFailure() ? 1 : childPassed); }

// Runs this test program again under faketime with only the given test; its exit status.
int runUnderFaketime(const std::string& test, const std::string& faketime)
{
    const pid_t child = fork();
    if (child == 0) {
        target::preloadFakeTime(faketime.c_str());
        setenv("TZ", "UTC", 1);
        const std::string filter = "--gtest_filter=UnderFaketime.DISABLED_" + test;
        target::runSelfAgain({filter, "--gtest_also_run_disabled_tests"});
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class Faketime : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(faketimeLibrary)) GTEST_SKIP() << "faketime is not installed";
    }
};

TEST_F(Faketime, MovesTheWallClock)
{
    EXPECT_EQ(runUnderFaketime("WallClockIsTheFakedOne", "@2001-02-03 04:05:06"), childPassed);
}

TEST_F(Faketime, SpedUpLeavesSleepsAndWaitsTheirRealTime)
{
    EXPECT_EQ(runUnderFaketime("SleepsKeepTheirMonotonicTime", "+0 x10"), childPassed);
}

TEST(UnderFaketime, DISABLED_WallClockIsTheFakedOne)
{
    const auto clock = host::readWallClock();
    EXPECT_EQ(clock.year, 2001);
    EXPECT_EQ(clock.month, 2);
    EXPECT_EQ(clock.day, 3);
    EXPECT_EQ(clock.hours, 4);
    EXPECT_EQ(clock.minutes, 5);
    EXPECT_LT(clock.seconds, 6 + 30);
    endChildTest();
}

TEST(UnderFaketime, DISABLED_SleepsKeepTheirMonotonicTime)
{
    // faketime divides relative sleeps and poll timeouts by the rate; the monotonic deadline
    // must make up for it.
    auto start = host::monotonicNanoseconds();
    host::sleepUntil(start + 300'000'000);
    EXPECT_GE(host::monotonicNanoseconds() - start, 300'000'000LL);
    start = host::monotonicNanoseconds();
    host::waitForEvent(300);
    EXPECT_GE(host::monotonicNanoseconds() - start, 300'000'000LL);
    endChildTest();
}

}  // namespace

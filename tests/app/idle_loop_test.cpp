
/*
 * Drives the idle loop and the F10 ending against fake devices and checks what they leave on the
 * screen. The loop does not return by itself, so the clock's onRead callback steers it: it
 * supplies the time, records row 1 between passes and throws StopHere to get out. The F10 test
 * instead marks a key press from that callback and lets the program run to its exit, reporting
 * through its output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/text_screen.h"
#include "host/keyboard.h"
#include "runtime/continuation_points.h"
#include "runtime/key_traps.h"
#include "tests/fakes/program_fakes.h"

namespace {

constexpr std::uint8_t yellowOnBlack = 14;

host::WallClock at(int hours, int minutes, int seconds, int hundredths = 0, int year = 2026,
                   int month = 12, int day = 20)
{
    return {hours, minutes, seconds, hundredths, year, month, day};
}

// Row 1 as the idle loop leaves it after each of its passes, at the clock times given in turn.
struct Shown {
    std::string time;  // columns 1 to 9
    std::string date;  // columns 70 to 80
};

class IdleLoopTest : public ::testing::Test {
protected:
    // Runs one pass of the idle loop for each given time and returns row 1 as each pass left it. A
    // pass can only be looked at once it is over, so its record is taken at the first read of the
    // next one: n times need 2n + 1 reads.
    std::vector<Shown> passesAt(const std::vector<host::WallClock>& times)
    {
        std::vector<Shown> shown;
        // Each pass reads the clock twice, for the time and for the date.
        int read = 0;
        fakes.clock.onRead = [&](int) {
            ++read;
            // Reads 1 and 2 belong to pass 0, reads 3 and 4 to pass 1. With two times, row 1 is
            // recorded at reads 3 and 5.
            const auto pass = static_cast<std::size_t>((read - 1) / 2);
            if (read % 2 == 1 && pass > 0)
                shown.push_back({fakes.display.rowText(1, 1, 9), fakes.display.rowText(1, 70, 80)});
            // Comes after the recording above, or the last pass would be lost, and before
            // times[pass], which would then be out of range.
            if (pass == times.size()) throw fakes::StopHere{};
            fakes.clock.set(times[pass]);
        };
        EXPECT_TRUE(fakes::runUntilStopped(idleLoop));
        return shown;
    }

    fakes::ProgramFakes fakes;
};

TEST_F(IdleLoopTest, ShowsTheHourOnTheTwelveHourDial)
{
    struct Case {
        host::WallClock time;
        const char* shown;
    };
    // Hour 0 shows as 12 am and hour 13 as 1 pm. One-digit hours keep a leading blank, so each
    // text fills columns 1 to 9.
    const Case cases[] = {
        {at(0,  5,  0), "12:05 am "},
        {at(9,  41, 0), " 9:41 am "},
        {at(11, 59, 0), "11:59 am "},
        {at(12, 0,  0), "12:00 pm "},
        {at(13, 7,  0), " 1:07 pm "},
        {at(21, 0,  0), " 9:00 pm "},
        {at(23, 59, 0), "11:59 pm "},
        {at(10, 0,  0), "10:00 am "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const auto shown = passesAt({c.time});
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].time, c.shown);
        EXPECT_EQ(shown[0].date, " 12-20-2026");
    }
}

// The first two times lie a hundredth apart on either side of the half second: .49 rounds down to
// 9:59:59, .50 up to 10:00:00.
TEST_F(IdleLoopTest, TheShownMinuteChangesOnTheFirstPassAfterTheRoundedClockDoes)
{
    // The time is rounded to the nearest second, so the shown minute turns half a second early.
    const auto shown = passesAt({at(9, 59, 59, 49), at(9, 59, 59, 50), at(10, 0, 0, 0)});
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].time, " 9:59 am ");
    EXPECT_EQ(shown[1].time, "10:00 am ");
    EXPECT_EQ(shown[2].time, "10:00 am ");
}

// Day, month and year all change between the two passes, so a date kept from the earlier pass
// would show.
TEST_F(IdleLoopTest, AtMidnightTheDateTurnsWithTheTime)
{
    const auto shown = passesAt({at(23, 59, 29, 0, 2026, 12, 31), at(0, 0, 0, 0, 2027, 1, 1)});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].time, "11:59 pm ");
    EXPECT_EQ(shown[0].date, " 12-31-2026");
    EXPECT_EQ(shown[1].time, "12:00 am ");
    EXPECT_EQ(shown[1].date, " 01-01-2027");
}

TEST_F(IdleLoopTest, WritesOnlyItsCellsOfRowOneInYellowAndScrollsNothing)
{
    // What the screen held before: a row-1 cell between the time and the date, and row 2.
    locate(1, 30);
    printText("kept", LineEnd::No);
    locate(2, 1);
    printText("row two", LineEnd::No);
    passesAt({at(9, 41, 0)});
    for (int column = 1; column <= 80; ++column) {
        SCOPED_TRACE(column);
        const bool written = column <= 9 || column >= 70;
        EXPECT_EQ(fakes.display.cell(1, column).attribute, written ? yellowOnBlack : 7);
    }
    EXPECT_EQ(fakes.display.rowText(1, 30, 33), "kept");
    EXPECT_EQ(fakes.display.rowText(2, 1, 7), "row two");
    // "row two" ends in column 7, so a cursor at column 1 was moved by the pass, whose date fills
    // row 1 up to column 80.
    EXPECT_EQ(textScreen().cursorRow, 2);
    EXPECT_EQ(textScreen().cursorColumn, 1);
}

TEST(QuitProgram, F10EndsWithTheScreenKeptAndTheCursorAtRowTwentyFourColumnFourteen)
{
    // The handler ends the process, so the checks are made inside the run, when the cursor is
    // shown, and come back as text to be compared below.
    const auto outcome = fakes::runToTheEnd([] {
        fakes::ProgramFakes fakes;
        fakes.clock.onRead = [](int read) {
            if (read == 3) host::markPress(10);  // after one pass of the idle loop
        };
        // The idle loop has made one pass by then, so its time and date belong to the expected
        // screen.
        auto kept = e2e::mainScreen();
        kept.put(1, 1, " 9:41 am ", yellowOnBlack);
        kept.put(1, 70, " 12-20-2026", yellowOnBlack);
        fakes.display.onShowCursor = [&](int row, int column) {
            fakes::say("cursor at " + std::to_string(row) + "," + std::to_string(column));
            fakes::say(fakes.tones.stops() > 0 ? "tones stopped" : "tones not stopped");
            const auto differences = fakes::screenDifferences(fakes.display, kept);
            fakes::say(differences.empty() ? "screen kept" : differences);
        };
        runUnderTraps(drawMainScreen);
    });
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "cursor at 24,14\ntones stopped\nscreen kept\n");
}

}  // namespace

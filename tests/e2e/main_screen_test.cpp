/*
 * Starts the program in a terminal session at a fixed fake time and compares the cells it shows
 * with the expected main screen. Each test waits for the drawing before it sends keys or reads
 * cells, because the program draws while the test runs. The clock and date are left out of most
 * comparisons and checked in tests of their own. Where a test ends the program, it does so with a
 * quit key and expects exit code 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support_lib/handler_entries.h"
#include "tests/support_lib/screens.h"
#include "tests/support_lib/terminal_session.h"

namespace {

using namespace e2e;

// The fake time is a starting point from which the clock runs on; the minute change test relies on
// that. Standard output is captured apart from the terminal, so that a test can check that it
// stayed empty.
SessionOptions at(std::string fakeTime)
{
    SessionOptions options;
    options.fakeTime = std::move(fakeTime);
    options.output = StandardOutput::Capture;
    return options;
}

TEST(MainScreen, IsDrawnCellForCellWithNothingScrolled)
{
    TerminalSession session(at("@2026-12-20 09:41:10"));
    ASSERT_TRUE(waitForMainScreen(session))
        << screenDifferences(session, mainScreen(), Clock::Skip);
    EXPECT_EQ(screenDifferences(session, mainScreen(), Clock::Skip), "");
    EXPECT_FALSE(session.cursorVisible());
}

TEST(MainScreen, LargerTerminalShowsNothingOfWhatItShowedBefore)
{
    SessionOptions options = at("@2026-12-20 09:41:10");
    options.rows = 40;
    options.columns = 120;
    // Fills every row with one letter. A line is one column short of the width, so it does not
    // wrap, and the line break comes first, so the last line stays on the bottom row.
    for (int row = 0; row < options.rows; ++row)
        options.earlierOutput += "\r\n" + std::string(options.columns - 1, 'a' + row % 26);
    TerminalSession session(options);
    // The 40th line has index 39, and 39 % 26 is 13, the letter 'n'. Without this check the blank
    // cells below could be blank because the filling never arrived.
    ASSERT_EQ(session.cellShown(40, 1).code, 'a' + 39 % 26) << "filled before the start";
    ASSERT_TRUE(waitForMainScreen(session))
        << screenDifferences(session, mainScreen(), Clock::Skip);
    for (int row = 1; row <= 40; ++row) {
        // The main screen takes 80 columns by 25 rows in the top left corner: beside it the check
        // starts at column 81, below it at column 1.
        for (int column = row <= 25 ? 81 : 1; column <= 120; ++column) {
            const Cell cell = session.cell(row, column);
            ASSERT_EQ(cell.code, ' ') << "row " << row << " column " << column << "\n"
                                      << session.screenDump();
            ASSERT_EQ(cell.background, 0);
        }
    }
    EXPECT_EQ(screenDifferences(session, mainScreen(), Clock::Skip), "");
    session.send(keys::f10);
    EXPECT_EQ(session.waitForExit(), 0);
}

TEST(MainScreen, DrawsLinesAndShadesThroughTheAlternateSetOutsideUtf8)
{
    SessionOptions options = at("@2026-12-20 09:41:10");
    options.environment = {"LANG=C"};
    options.term = "xterm-256color";  // its set has lines and the checkerboard only
    TerminalSession session(options);
    // Row 23 holds both small boxes' shadows: the end of the drawing's boxes.
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) {
        // Column 3 of row 1 is the colon of " 9:41 am ", so this waits for the clock as well as
        // for the boxes.
        return s.cell(23, 77).code == ':' && s.cell(1, 3).code == ':';
    })) << session.screenDump();
    struct Case {
        int row, column;
        std::uint8_t shown;
        const char* what;
    };
    // One cell for each kind of character the drawing uses, with the code expected after its
    // replacement. The last one makes sure that the switch back to the ordinary set works, or text
    // would come out as line pieces.
    const Case cases[] = {
        {2,  1,  177, "background, dark shade as the checkerboard"},
        {4,  5,  218, "top left corner"                           },
        {4,  6,  196, "double line drawn single"                  },
        {4,  75, 191, "top right corner"                          },
        {5,  5,  179, "side"                                      },
        {7,  5,  192, "bottom left corner"                        },
        {7,  75, 217, "bottom right corner"                       },
        {8,  7,  ':', "shadow, light shade in ASCII"              },
        {12, 7,  195, "tick line's left end"                      },
        {12, 18, 194, "tick"                                      },
        {12, 73, 180, "tick line's right end"                     },
        {5,  8,  'T', "text in the ordinary set"                  },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(session.cell(c.row, c.column).code, c.shown) << session.screenDump();
    }
    for (int row = 2; row <= 24; ++row) {
        EXPECT_EQ(session.rowText(row).find('#'), std::string::npos) << "row " << row;
    }
    session.send(keys::f10);
    EXPECT_EQ(session.waitForExit(), 0);
}

TEST(MainScreen, ClockShowsTwelveHourTimeAndTheDateInYellow)
{
    struct Case {
        const char* time;
        const char* shown;
    };
    // The edges of the twelve-hour clock: hour 0 shows as 12 am, 12 stays 12 but pm, and 13:07
    // becomes 1:07 pm. Hours of one digit get a leading space, so the text is nine columns wide in
    // every case.
    const Case cases[] = {
        {"00:05", "12:05 am "},
        {"09:41", " 9:41 am "},
        {"11:59", "11:59 am "},
        {"12:00", "12:00 pm "},
        {"13:07", " 1:07 pm "},
        {"23:59", "11:59 pm "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // Starting at second 10 leaves most of the minute, so the expected text does not change
        // while the test looks.
        TerminalSession session(at(std::string("@2026-12-20 ") + c.time + ":10"));
        ASSERT_TRUE(session.waitForText(1, 1, c.shown)) << session.rowText(1);
        ASSERT_TRUE(session.waitForText(1, 70, " 12-20-2026"));
        // First, middle and last column of the time, then the first two and the last of the date,
        // whose eleven characters fill columns 70 to 80.
        for (int column : {1, 5, 9, 70, 71, 80}) {
            SCOPED_TRACE(column);
            EXPECT_EQ(session.cell(1, column).foreground, 14);
            EXPECT_EQ(session.cell(1, column).background, 0);
        }
        EXPECT_EQ(session.cell(1, 10).code, 178) << "the clock writes nine columns only";
        session.send(keys::f10);
        EXPECT_EQ(session.waitForExit(), 0);
    }
}

TEST(MainScreen, MinuteChangeShowsAtOnce)
{
    // Rounded to the nearest second, the shown minute turns half a second early.
    TerminalSession session(at("@2026-12-20 09:41:58"));
    // From second 58 there is about a second and a half in which the old minute can still be seen;
    // a later start could miss it.
    ASSERT_TRUE(session.waitForText(1, 1, " 9:41 am "));
    EXPECT_TRUE(session.waitForText(1, 1, " 9:42 am ", 5s));
}

TEST(QuitKey, EndsWithExitCodeZeroLeavingTheScreenAndShowingTheCursor)
{
    // F10 alone, then with Shift (the 2 in the sequence is the terminal's code for it), Ctrl and
    // Alt: all four must end the program.
    const std::string_view quitKeys[] = {keys::f10, "\x1b[21;2~", keys::ctrlF10, keys::altF10};
    for (const auto key : quitKeys) {
        SCOPED_TRACE(testing::PrintToString(std::string(key)));
        TerminalSession session(at("@2026-12-20 09:41:10"));
        ASSERT_TRUE(waitForMainScreen(session));
        session.send(key);
        ASSERT_EQ(session.waitForExit(), 0);
        EXPECT_EQ(session.standardOutput(), "");
        // The clock is compared too this time: its two texts are put into the expected screen in
        // yellow, so no cell is skipped.
        auto expected = mainScreen();
        expected.put(1, 1, " 9:41 am ", 14);
        expected.put(1, 70, " 12-20-2026", 14);
        EXPECT_EQ(screenDifferences(session, expected), "");
        EXPECT_TRUE(session.cursorVisible());
        EXPECT_EQ(session.cursorRow(), 24);
        EXPECT_EQ(session.cursorColumn(), 14);
    }
}

TEST(QuitKey, CtrlCAndOtherKeysChangeNothing)
{
    TerminalSession session(at("@2026-12-20 09:41:10"));
    ASSERT_TRUE(waitForMainScreen(session));
    // In a terminal's usual mode this byte would interrupt the program; here it has to arrive as a
    // key like any other.
    session.send(keys::ctrlC);
    session.send("a\r\x1b[A");
    session.send(keys::ctrlC);
    // Taken, and still running and unchanged: F2 after them brings the page, and F10 still
    // ends it normally.
    ASSERT_TRUE(session.waitUntilInputTaken());
    EXPECT_EQ(screenDifferences(session, mainScreen(), Clock::Skip), "");
    // None of the keys sent before is a space. One would have been kept for this page and ended it
    // at once.
    session.send(keys::f2);
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) { return pagesShown(s) == 1; }));
    session.send(keys::space);
    ASSERT_TRUE(waitForMainScreen(session));
    session.send(keys::f10);
    EXPECT_EQ(session.waitForExit(), 0);
}

}  // namespace

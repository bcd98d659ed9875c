/*
 * Drives the text-mode screen through its public calls and compares the resulting cells, cursor,
 * colours and reports with worked values. The screen is shared by the whole process, so the
 * fixture resets it and attaches a recording observer before a test, then undoes both afterwards.
 * Positions given to the screen count from 1, while reported ranges are inclusive cell indices
 * counting from 0, row by row, 80 to a row. A cursor column of 81 means that column 80 was just
 * written and the move to the next row is still pending. A second observer keeps a log instead of
 * being told, and must yield the same ranges.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/formatting.h"
#include "test_hooks/text_screen_hooks.h"
#include "tests/support_lib/raised_error.h"

namespace {

// Remembers every report, so that tests can check that each operation reports once.
class RecordingObserver : public ScreenObserver {
public:
    // First and last cell of each report, both inclusive. Row 3, column 10 is 2 * 80 + 9 = 169, so
    // three characters printed there give {169, 171}.
    std::vector<std::pair<int, int>> ranges;
    int restoredCount = 0;
    int restoredRow = 0;
    int restoredColumn = 0;

    void cellsChanged(const TextScreen&, int firstIndex, int lastIndex) override
    {
        ranges.emplace_back(firstIndex, lastIndex);
    }
    void consoleRestored(const TextScreen& screen) override
    {
        ++restoredCount;
        // The cursor is copied during the call, so a test sees the position the screen held when
        // it reported, whatever moves it later.
        restoredRow = screen.cursorRow;
        restoredColumn = screen.cursorColumn;
    }
};

// An observer with a log: logs every range the console gives it and, at every mark, what the
// screen showed then; the mark is set `every` entries further on each time.
class LoggingRecorder : public ScreenObserver {
public:
    // An observer that has a log must not be told directly as well. A call here fails the test
    // without stopping it, so the remaining checks still run.
    void cellsChanged(const TextScreen&, int, int) override { ADD_FAILURE() << "told, not logged"; }
    void consoleRestored(const TextScreen&) override {}

    explicit LoggingRecorder(int every) : every_(every)
    {
        // The position where the next entry goes, hence one past the last entry logged. It points
        // into this object's own array, so a copied recorder would still point into the original's
        // log.
        next_ = log_.data();
        mark_ = next_ + every_;
    }
    std::vector<std::pair<int, int>> ranges() const
    {
        std::vector<std::pair<int, int>> all;
        // Stops at the write position, so the unused zero entries behind it are not taken for
        // ranges of cell 0.
        for (const std::uint32_t* entry = log_.data(); entry != next_; ++entry)
            all.emplace_back(firstOf(*entry), lastOf(*entry));
        return all;
    }
    // At each mark: how many entries were logged, and the first cell's code of the last range.
    std::vector<std::pair<int, char>> marks;

protected:
    void markReached(const TextScreen& screen) override
    {
        // The entry before the write position is the operation just logged. Reading its first cell
        // from the screen shows whether the cells were changed before the observer was called.
        marks.emplace_back(int(next_ - log_.data()), char(screen.cells[firstOf(next_[-1])].code));
        mark_ = next_ + every_;
    }

private:
    int every_;
    // One entry packs both ends of a range into 32 bits; firstOf and lastOf take them apart again.
    std::array<std::uint32_t, 64> log_{};
};

class TextScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset comes before the observer is attached, so nothing the reset does can appear among
        // a test's ranges.
        resetTextScreen();
        setScreenObserver(&observer);
    }
    void TearDown() override
    {
        // The observer is a member of the fixture and dies with it, so the screen must let go of
        // it first; otherwise the reset or the next test could call a destroyed object.
        setScreenObserver(nullptr);
        resetTextScreen();
    }

    const TextScreen& screen() const { return textScreen(); }

    // The column may be 81, the pending advance, which is no valid column for locate or for a
    // cell.
    std::pair<int, int> cursor() const { return {screen().cursorRow, screen().cursorColumn}; }

    // The codes of one row, columns first to last, as text.
    std::string rowText(int row, int first = 1, int last = TextScreen::columnCount) const
    {
        std::string text;
        for (int column = first; column <= last; ++column)
            text += static_cast<char>(screen().at(row, column).code);
        return text;
    }

    // Every row holds its own letter, so that any movement of rows shows.
    void fillRowsWithLetters()
    {
        // Row 1 gets A, row 24 gets X and row 25 gets Y. Exactly 80 characters leave the advance
        // pending, and the next locate drops it, so filling rows 24 and 25 scrolls nothing. The
        // cursor ends at row 25, column 81, so callers place it themselves.
        for (int row = 1; row <= TextScreen::rowCount; ++row) {
            locate(row, 1);
            printText(std::string(80, static_cast<char>('A' + row - 1)), LineEnd::No);
        }
        // The 25 reports of the filling are dropped, so a test counts from its own first
        // operation.
        observer.ranges.clear();
    }

    RecordingObserver observer;
};

// Index 1919, row 24, column 80: the end of the region that print and line end scroll. Row 25 lies
// behind it.
constexpr int lastScrollIndex = 24 * 80 - 1;

TEST_F(TextScreenTest, StartValuesAreBlankWhiteOnBlack)
{
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
    EXPECT_EQ(screen().foreground, 7);
    EXPECT_EQ(screen().background, 0);
    EXPECT_EQ(screen().attribute, 7);
    for (const auto& cell : screen().cells) EXPECT_EQ(cell, (host::DisplayCell{32, 7}));
}

// The attribute is the foreground's low four bits, plus 16 times the background's low three, plus
// 128 when the foreground is 16 or more. Foreground 31 on 0 gives 15 + 128 = 143; foreground 7 on
// 9 gives 7 + 16 = 23, although the background is still remembered as 9.
TEST(SetColor, AttributeFollowsForegroundAndBackground)
{
    struct Call {
        std::optional<std::int16_t> foreground;
        std::optional<std::int16_t> background;
    };
    struct Case {
        const char* name;
        std::vector<Call> calls;
        int foreground, background, attribute;
    };
    const Case cases[] = {
        {"WhiteOnBlack",              {{7, 0}},           7,  0,  7  },
        {"BrightWhiteKeepsBlack",     {{15, {}}},         15, 0,  15 },
        {"BlackOnWhite",              {{0, 7}},           0,  7,  112},
        {"BlinkingBrightWhite",       {{31, {}}},         31, 0,  143},
        {"YellowOnWhite",             {{0, 7}, {14, {}}}, 14, 7,  126},
        {"BackgroundStaysUntilGiven", {{0, 7}, {15, {}}}, 15, 7,  127},
        {"HighBackgroundEntersAsLow", {{7, 9}},           7,  9,  23 },
        {"BlinkOnHighestBackground",  {{16, 15}},         16, 15, 240},
        {"BackToBlack",               {{0, 7}, {7, 0}},   7,  0,  7  },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetTextScreen();
        for (const auto& call : c.calls) setColor(call.foreground, call.background);
        EXPECT_EQ(textScreen().foreground, c.foreground);
        EXPECT_EQ(textScreen().background, c.background);
        EXPECT_EQ(textScreen().attribute, c.attribute);
    }
    // This test has no fixture to tidy up after it, so it puts the shared screen back itself.
    resetTextScreen();
}

// Both arguments must be checked before either is stored: in {7, -1} the foreground is good and
// still must not take effect. A background without a foreground is refused too, even though 3 is
// in range.
TEST_F(TextScreenTest, SetColorOutOfRangeChangesNothing)
{
    struct Case {
        const char* name;
        std::optional<std::int16_t> foreground;
        std::optional<std::int16_t> background;
    };
    const Case cases[] = {
        {"NoArgument",         {}, {}},
        {"OnlyBackground",     {}, 3 },
        {"NegativeForeground", -1, {}},
        {"ForegroundAbove31",  32, {}},
        {"NegativeBackground", 7,  -1},
        {"BackgroundAbove15",  7,  16},
    };
    // Set once, outside the loop, to values that differ from the start values, so a failed call
    // that changed something or reset the colours would show.
    setColor(14, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(raisedError([&] { setColor(c.foreground, c.background); }),
                  ErrorNumber::IllegalFunctionCall);
        EXPECT_EQ(screen().foreground, 14);
        EXPECT_EQ(screen().background, 7);
        EXPECT_EQ(screen().attribute, 126);
    }
    EXPECT_TRUE(observer.ranges.empty());
}

// Row 25 can be addressed although it does not scroll. As with the colours, a bad argument leaves
// the good one unused: {30, 2} must not move the cursor to column 2.
TEST_F(TextScreenTest, LocateAcceptsRow25AndRejectsOutsideTheGrid)
{
    locate(25, 1);
    EXPECT_EQ(cursor(), std::make_pair(25, 1));
    locate(1, 80);
    EXPECT_EQ(cursor(), std::make_pair(1, 80));

    struct Case {
        const char* name;
        std::optional<std::int16_t> row, column;
    };
    const Case cases[] = {
        {"Row26",            26, 1 },
        {"Row0",             0,  5 },
        {"Column81",         1,  81},
        {"Column0",          1,  0 },
        {"NegativeRow",      -1, 1 },
        {"NegativeColumn",   1,  -3},
        {"BadRowGoodColumn", 30, 2 },
        {"OnlyBadColumn",    {}, 81},
        {"OnlyBadRow",       26, {}},
    };
    locate(12, 34);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(raisedError([&] { locate(c.row, c.column); }), ErrorNumber::IllegalFunctionCall);
        EXPECT_EQ(cursor(), std::make_pair(12, 34));
    }
}

TEST_F(TextScreenTest, LocateKeepsAMissingArgument)
{
    locate(12, 34);
    locate(5, std::nullopt);
    EXPECT_EQ(cursor(), std::make_pair(5, 34));
    locate(std::nullopt, 7);
    EXPECT_EQ(cursor(), std::make_pair(5, 7));
    locate(std::nullopt, std::nullopt);
    EXPECT_EQ(cursor(), std::make_pair(5, 7));
    EXPECT_TRUE(observer.ranges.empty());
}

// Giving a column alone keeps row 3 and cancels the pending advance. If the advance survived, the
// y would land on row 4.
TEST_F(TextScreenTest, LocateReplacesThePendingAdvance)
{
    locate(3, 80);
    printText("x", LineEnd::No);
    EXPECT_EQ(cursor(), std::make_pair(3, 81));
    locate(std::nullopt, 5);
    printText("y", LineEnd::No);
    EXPECT_EQ(screen().at(3, 5).code, 'y');
    EXPECT_EQ(cursor(), std::make_pair(3, 6));
}

// Writing the bottom right cell of the region must not scroll by itself, or text could never fill
// row 24 to its end. The letters still in place and a report of that single cell prove it.
TEST_F(TextScreenTest, LastCellOfScrollRegionDefersTheWrap)
{
    fillRowsWithLetters();
    locate(24, 80);
    printText("*", LineEnd::No);
    EXPECT_EQ(cursor(), std::make_pair(24, 81));
    EXPECT_EQ(screen().at(24, 80).code, '*');
    EXPECT_EQ(rowText(1), std::string(80, 'A'));
    EXPECT_EQ(rowText(24, 1, 79), std::string(79, 'X'));
    ASSERT_EQ(observer.ranges.size(), 1u);
    EXPECT_EQ(observer.ranges[0], std::make_pair(lastScrollIndex, lastScrollIndex));
}

// The advance left by the star is carried out just before the plus is written: the rows move up,
// the star goes along to row 23, and the plus starts the blank row 24. The second report spans the
// whole region because the scroll touched all of it.
TEST_F(TextScreenTest, CharacterAfterTheLastCellScrollsFirst)
{
    fillRowsWithLetters();
    locate(24, 80);
    writeText("*");
    writeText("+");
    EXPECT_EQ(rowText(1), std::string(80, 'B'));
    EXPECT_EQ(rowText(23), std::string(79, 'X') + "*");
    EXPECT_EQ(rowText(24), "+" + std::string(79, ' '));
    EXPECT_EQ(rowText(25), std::string(80, 'Y'));
    EXPECT_EQ(cursor(), std::make_pair(24, 2));
    ASSERT_EQ(observer.ranges.size(), 2u);
    EXPECT_EQ(observer.ranges[1], std::make_pair(0, lastScrollIndex));
}

// From row 25 a line end scrolls rows 1 to 24 and puts the cursor on row 24, the same result as
// from row 24 itself.
TEST_F(TextScreenTest, LineEndMovesOrScrollsByRow)
{
    struct Case {
        int row;
        bool scrolls;
        int rowAfter;
    };
    const Case cases[] = {
        {1,  false, 2 },
        {23, false, 24},
        {24, true,  24},
        {25, true,  24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "line end on row " << c.row);
        resetTextScreen();
        setColor(14, 1);
        fillRowsWithLetters();
        locate(c.row, 40);
        printText("", LineEnd::Yes);
        EXPECT_EQ(cursor(), std::make_pair(c.rowAfter, 1));
        EXPECT_EQ(rowText(25), std::string(80, 'Y'));  // row 25 never scrolls
        if (c.scrolls) {
            EXPECT_EQ(rowText(1), std::string(80, 'B'));
            EXPECT_EQ(rowText(23), std::string(80, 'X'));
            EXPECT_EQ(rowText(24), std::string(80, ' '));
            EXPECT_EQ(screen().at(24, 80).attribute, 0x1e);  // scrolled in, current colours
            EXPECT_EQ(screen().at(25, 1).attribute, 0x1e);
            ASSERT_EQ(observer.ranges.size(), 1u);
            EXPECT_EQ(observer.ranges[0], std::make_pair(0, lastScrollIndex));
        } else {
            EXPECT_EQ(rowText(1), std::string(80, 'A'));
            EXPECT_EQ(rowText(24), std::string(80, 'X'));
            EXPECT_TRUE(observer.ranges.empty());
        }
    }
}

// The line end uses up a pending advance instead of adding a second one. From row 5, 80 characters
// leave column 81 and end on row 6; 81 characters spill one onto row 6 and end on row 7.
TEST_F(TextScreenTest, PrintTextAdvancesOnceAfterAFullLine)
{
    struct Case {
        int length;
        std::pair<int, int> cursorAfter;
    };
    const Case cases[] = {
        {75,  {6, 1}},
        {80,  {6, 1}},
        {81,  {7, 1}},
        {160, {7, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " characters with a line end");
        resetTextScreen();
        locate(5, 1);
        printText(std::string(c.length, '='), LineEnd::Yes);
        EXPECT_EQ(cursor(), c.cursorAfter);
    }
}

// A text that does not fit in the rest of the row moves to the next row whole. Ten characters from
// column 71 end exactly at column 80 and stay; eleven would need column 81, so row 5 remains
// blank.
TEST_F(TextScreenTest, FitTestAtColumn71)
{
    locate(3, 71);
    printText("0123456789", LineEnd::No);
    EXPECT_EQ(rowText(3, 71, 80), "0123456789");
    EXPECT_EQ(cursor(), std::make_pair(3, 81));

    locate(5, 71);
    printText("0123456789a", LineEnd::No);
    EXPECT_EQ(rowText(5, 71, 80), std::string(10, ' '));
    EXPECT_EQ(rowText(6, 1, 11), "0123456789a");
    EXPECT_EQ(cursor(), std::make_pair(6, 12));
}

// A text longer than a row fits nowhere, yet the fit test still applies: from column 5 it first
// moves to row 11 and wraps from there. At column 1 another advance would gain nothing, so it
// starts in place.
TEST_F(TextScreenTest, LongTextContinuesOnTheNextRows)
{
    // From column 1 there is no advance first; from column 5 there is.
    locate(2, 1);
    printText(std::string(80, 'a') + "bc", LineEnd::No);
    EXPECT_EQ(rowText(3, 1, 3), "bc ");
    EXPECT_EQ(cursor(), std::make_pair(3, 3));

    locate(10, 5);
    printText(std::string(80, 'd') + "ef", LineEnd::No);
    EXPECT_EQ(rowText(10), std::string(80, ' '));
    EXPECT_EQ(rowText(11), std::string(80, 'd'));
    EXPECT_EQ(rowText(12, 1, 3), "ef ");
}

TEST_F(TextScreenTest, PrintFromColumn81AdvancesEvenForOneCharacter)
{
    locate(7, 80);
    printText("a", LineEnd::No);
    printText("b", LineEnd::No);
    EXPECT_EQ(screen().at(8, 1).code, 'b');
    EXPECT_EQ(cursor(), std::make_pair(8, 2));
}

TEST_F(TextScreenTest, EmptyText)
{
    locate(4, 30);
    printText("", LineEnd::No);
    EXPECT_EQ(cursor(), std::make_pair(4, 30));
    printText("", LineEnd::Yes);
    EXPECT_EQ(cursor(), std::make_pair(5, 1));
    EXPECT_TRUE(observer.ranges.empty());  // nothing written, nothing scrolled
    for (const auto& cell : screen().cells) EXPECT_EQ(cell, (host::DisplayCell{32, 7}));
}

// The advance waits for a character to be written, so printing nothing leaves it pending.
TEST_F(TextScreenTest, EmptyTextFromColumn81DoesNotAdvance)
{
    locate(4, 80);
    printText("x", LineEnd::No);
    printText("", LineEnd::No);
    EXPECT_EQ(cursor(), std::make_pair(4, 81));
}

// Printing replaces just the cells it covers, colours included; the rest of the row is not erased.
TEST_F(TextScreenTest, PrintingOverALongerTextLeavesItsTail)
{
    locate(9, 10);
    printText("abcdef", LineEnd::Yes);
    locate(9, 10);
    setColor(14);
    printText("XY", LineEnd::Yes);
    EXPECT_EQ(rowText(9, 10, 15), "XYcdef");
    EXPECT_EQ(screen().at(9, 11).attribute, 14);
    EXPECT_EQ(screen().at(9, 12).attribute, 7);
}

// The first text fills row 25 and stops at the pending advance. That advance moves rows 1 to 24 up
// and continues on row 24, so row 25 keeps its text.
TEST_F(TextScreenTest, Row25PrintsButNeverScrolls)
{
    fillRowsWithLetters();
    locate(25, 1);
    printText(std::string(80, '#'), LineEnd::No);
    EXPECT_EQ(cursor(), std::make_pair(25, 81));
    EXPECT_EQ(rowText(1), std::string(80, 'A'));
    printText("!", LineEnd::No);  // the advance from row 25 scrolls as from row 24
    EXPECT_EQ(rowText(25), std::string(80, '#'));
    EXPECT_EQ(rowText(1), std::string(80, 'B'));
    EXPECT_EQ(rowText(24), "!" + std::string(79, ' '));
    EXPECT_EQ(cursor(), std::make_pair(24, 2));
}

TEST_F(TextScreenTest, ClearScreenUsesTheCurrentAttributeAndKeepsColours)
{
    fillRowsWithLetters();
    locate(10, 10);
    setColor(14);
    clearScreen();
    for (const auto& cell : screen().cells) EXPECT_EQ(cell, (host::DisplayCell{32, 14}));
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
    EXPECT_EQ(screen().foreground, 14);
    EXPECT_EQ(screen().background, 0);
    // Moving the cursor and setting colours report nothing, so the one range is the clearing, and
    // it includes row 25, which scrolling by print leaves out.
    ASSERT_EQ(observer.ranges.size(), 1u);
    EXPECT_EQ(observer.ranges[0], std::make_pair(0, TextScreen::cellCount - 1));

    setColor(31, 7);
    clearScreen();
    EXPECT_EQ(screen().at(25, 80), (host::DisplayCell{32, 0xff}));  // blink bit included
}

TEST_F(TextScreenTest, ClearScreenClearsThePendingAdvance)
{
    locate(24, 80);
    printText("x", LineEnd::No);
    clearScreen();
    printText("y", LineEnd::No);
    EXPECT_EQ(screen().at(1, 1).code, 'y');
    EXPECT_EQ(cursor(), std::make_pair(1, 2));
}

TEST_F(TextScreenTest, BlinkingBlock)
{
    setColor(31);
    printText(charText(219), LineEnd::No);
    EXPECT_EQ(screen().at(1, 1), (host::DisplayCell{219, 143}));
}

TEST_F(TextScreenTest, SetColorLeavesWrittenCells)
{
    printText("ab", LineEnd::No);
    setColor(0, 7);
    EXPECT_EQ(screen().at(1, 1).attribute, 7);
    printText("c", LineEnd::No);
    EXPECT_EQ(screen().at(1, 3).attribute, 112);
}

TEST(CharText, GivesOneCharacterOfTheCode)
{
    // The length is given explicitly because a literal holding just a zero byte would convert to
    // an empty string.
    EXPECT_EQ(charText(0), std::string(1, '\0'));
    EXPECT_EQ(charText(65), "A");
    EXPECT_EQ(charText(219), "\xdb");
    EXPECT_EQ(charText(255), "\xff");
    for (const std::int16_t code : {-1, 256, -32768, 32767}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(raisedError([&] { charText(code); }), ErrorNumber::IllegalFunctionCall);
    }
}

// Each operation reports once, at its end, with the cells it may have changed.
TEST_F(TextScreenTest, ObserverHearsEachOperationOnce)
{
    struct Case {
        const char* name;
        int row, column;  // where the cursor is put first
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*operation)();
        std::vector<std::pair<int, int>> ranges;
    };
    const auto all = TextScreen::cellCount - 1;
    // Each range is the union of what an operation touched. Wrapping 82 characters from row 3
    // covers 160 to 241. Eight characters from column 75 do not fit and start at 240. On row 25,
    // "ab" touches 1998 and 1999 and its line end scrolls 0 to 1919, which joins into the whole
    // screen.
    const Case cases[] = {
        {"PrintWithoutLineEnd",    3,  10, [] { printText("abc", LineEnd::No); },                {{169, 171}}          },
        {"PrintWithLineEnd",       3,  10, [] { printText("abc", LineEnd::Yes); },               {{169, 171}}          },
        {"PrintWrapping",          3,  1,  [] { printText(std::string(82, 'w'), LineEnd::No); }, {{160, 241}}          },
        {"PrintAdvancingFirst",    3,  75, [] { printText("12345678", LineEnd::No); },           {{240, 247}}          },
        {"PrintScrolling",         24, 78, [] { printText("abcd", LineEnd::No); },               {{0, lastScrollIndex}}},
        {"PrintOnRow25ThenScroll", 25, 79, [] { printText("ab", LineEnd::Yes); },                {{0, all}}            },
        {"PictureAsOne",           17, 13, [] { printPicture("###.##", 5.82f); },                {{1292, 1297}}        },
        {"NumberAsOne",            5,  15, [] { printNumber(std::int16_t{200}, LineEnd::Yes); }, {{334, 338}}          },
        {"LineEndScrolling",       24, 5,  [] { lineEnd(); },                                    {{0, lastScrollIndex}}},
        {"LineEndNotScrolling",    20, 5,  [] { lineEnd(); },                                    {}                    },
        {"Clear",                  9,  9,  [] { clearScreen(); },                                {{0, all}}            },
        {"LocateAndColour",        9,  9,  [] { locate(2, 2), setColor(14, 1), setColor(3); },   {}                    },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetTextScreen();
        locate(c.row, c.column);
        observer.ranges.clear();
        c.operation();
        EXPECT_EQ(observer.ranges, c.ranges);
        // An observer with a log logs the very same ranges.
        resetTextScreen();
        locate(c.row, c.column);
        LoggingRecorder recorder(100);
        setScreenObserver(&recorder);
        c.operation();
        // The recorder is local to this pass of the loop, so it must be detached before it goes
        // out of scope.
        setScreenObserver(&observer);
        EXPECT_EQ(recorder.ranges(), c.ranges);
    }
}

// An observer with a log is called only when its log reaches the mark, and then the screen
// already shows the operation logged last; operations that change no cells log nothing.
TEST_F(TextScreenTest, RecorderIsCalledAtItsMarkAfterTheOperation)
{
    // With a mark every three entries, seven prints reach it at the third and the sixth; the
    // seventh is logged without a call. The locate and setColor calls in between must add no
    // entries, or the marks would fall on other letters.
    LoggingRecorder recorder(3);
    setScreenObserver(&recorder);
    const char* texts[] = {"a", "b", "c", "d", "e", "f", "g"};
    for (int k = 0; k < 7; ++k) {
        locate(std::int16_t(k + 1), 5);
        setColor(std::int16_t(k % 16));
        printText(texts[k], LineEnd::Yes);
    }
    setScreenObserver(&observer);
    printText("not logged", LineEnd::No);
    const std::vector<std::pair<int, char>> marks = {
        {3, 'c'},
        {6, 'f'}
    };
    EXPECT_EQ(recorder.marks, marks);
    ASSERT_EQ(recorder.ranges().size(), 7u);
    EXPECT_EQ(recorder.ranges()[6],
              std::make_pair(TextScreen::indexOf(7, 5), TextScreen::indexOf(7, 5)));
    EXPECT_EQ(observer.ranges.size(), 1u) << "the observer without a log told of the last";
}

// Five characters from column 78 do not fit, and printText would move them all to row 2. writeText
// splits them, three on row 1 and two on row 2, and still reports one range, 77 to 81.
TEST_F(TextScreenTest, WriteTextHasNoFitTest)
{
    locate(1, 78);
    writeText("abcde");
    EXPECT_EQ(rowText(1, 78, 80), "abc");
    EXPECT_EQ(rowText(2, 1, 2), "de");
    EXPECT_EQ(cursor(), std::make_pair(2, 3));
    ASSERT_EQ(observer.ranges.size(), 1u);
    EXPECT_EQ(observer.ranges[0], std::make_pair(77, 81));
}

TEST_F(TextScreenTest, RestoreConsoleShowsTheCursorAndKeepsCells)
{
    printText("keep", LineEnd::No);
    locate(24, 14);
    restoreConsole();
    EXPECT_EQ(observer.restoredCount, 1);
    EXPECT_EQ(observer.restoredRow, 24);
    EXPECT_EQ(observer.restoredColumn, 14);
    EXPECT_EQ(rowText(1, 1, 4), "keep");
    // The one range comes from printing "keep"; restoring the console reports no cells.
    EXPECT_TRUE(observer.ranges.size() == 1u);
}

TEST_F(TextScreenTest, WorksWithoutAnObserver)
{
    setScreenObserver(nullptr);
    // A line end on row 24 is chosen so that the scroll runs without an observer as well.
    locate(24, 1);
    printText("x", LineEnd::Yes);
    clearScreen();
    restoreConsole();
    EXPECT_TRUE(observer.ranges.empty());
    EXPECT_EQ(observer.restoredCount, 0);
}

// Standard output on the display: the PC's teletype rules at the cursor.
TEST_F(TextScreenTest, TeletypeWritesAtTheCursorAndKeepsTheCellsColours)
{
    struct Case {
        const char* name;
        int row, column;  // the cursor before
        std::string bytes;
        int endRow, endColumn;    // the cursor after
        int textRow, textColumn;  // where "ab" stands, 0 for none
        bool inThePaintedRow;     // the row of the cursor before, yellow on blue
    };
    // "ab" is checked as a pair, so the wrap case, which puts a in column 80 and b on the next
    // row, has no text position. In the last case the line feed moves the freshly written row 25
    // up to row 24 and keeps column 3.
    const Case cases[] = {
        {"line end, then text",             3,  10, "\r\nab", 4,  3,  4,  1,  false},
        {"carriage return alone",           3,  10, "\rab",   3,  3,  3,  1,  true },
        {"line feed keeps the column",      3,  10, "\nab",   4,  12, 4,  10, false},
        {"backspace",                       3,  10, "\bab",   3,  11, 3,  9,  true },
        {"bell writes nothing",             3,  10, "\aab",   3,  12, 3,  10, true },
        {"wrap after column 80",            3,  80, "ab",     4,  2,  0,  0,  false},
        {"after the pending advance",       3,  81, "ab",     4,  3,  4,  1,  false},
        {"row 25 scrolls the whole screen", 25, 1,  "ab\n",   25, 3,  24, 1,  true },
    };
    // The checks after the loop read the screen the last case leaves, so the row 25 case has to
    // stay at the end of the table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetTextScreen();
        fillRowsWithLetters();
        // The colours change after the letters are written, so the letter rows keep attribute 7
        // and just the cursor's row is painted 0x1E, yellow 14 plus 16 times blue 1.
        setColor(14, 1);
        locate(c.row, 1);
        printText(std::string(80, 'x'), LineEnd::No);  // yellow on blue
        // The current colours now differ from the painted row, so text there showing 0x1E must
        // have taken its colours from the cells and not from setColor.
        setColor(7, 0);
        locate(c.row, std::min(c.column, 80));
        // locate refuses column 81, so the pending advance is made by printing into column 80.
        if (c.column == 81) printText("x", LineEnd::No);
        writeTeletype(c.bytes);
        EXPECT_EQ(cursor(), std::make_pair(c.endRow, c.endColumn));
        if (c.textRow != 0) {
            EXPECT_EQ(rowText(c.textRow, c.textColumn, c.textColumn + 1), "ab");
            EXPECT_EQ(screen().at(c.textRow, c.textColumn).attribute, c.inThePaintedRow ? 0x1E : 7);
        }
    }
    // The scroll: every row moved up, the new row 25 blank in the colours under the cursor.
    EXPECT_EQ(rowText(1, 1, 1), "B");
    EXPECT_EQ(rowText(25), std::string(80, ' '));
    EXPECT_EQ(screen().at(25, 1).attribute, 0x1E);
}

// The carriage returns and line feeds move the cursor without touching a cell, so they do not
// widen the range beyond the three letters on row 6.
TEST_F(TextScreenTest, TeletypeReportsItsCellsOnce)
{
    locate(5, 1);
    writeTeletype("\r\nabc\r\n");
    ASSERT_EQ(observer.ranges.size(), 1u);
    EXPECT_EQ(observer.ranges[0],
              std::make_pair(TextScreen::indexOf(6, 1), TextScreen::indexOf(6, 3)));
}

}  // namespace

/*
 * Checks how text records are read as one stream of single-precision numbers. Tests take items
 * with read(), start over with rewind() and let raisedError() turn a thrown error into a value
 * they can compare: OutOfData past the last item, SyntaxError for a malformed one, Overflow for
 * one beyond the single range. The first test works on a list shared by the whole program, the
 * others on lists of their own, and the last one calls the scanner directly.
 */
#include "console/number_list.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/support_lib/raised_error.h"

namespace {

TEST(ProgramList, HoldsTheTwoCodedLines)
{
    // The free functions share one read position, so the test rewinds before it starts and again
    // at its end to leave nothing behind for other tests.
    rewindNumberList();
    std::string first;
    for (int i = 0; i < 15; ++i) first += static_cast<char>(std::lrint(readListNumber()));
    std::string second;
    for (int i = 0; i < 16; ++i) second += static_cast<char>(std::lrint(readListNumber()));
    EXPECT_EQ(first, "Quorivane Bench");
    EXPECT_EQ(second, " 80-bit x87 test");
    EXPECT_EQ(raisedError([] { readListNumber(); }), ErrorNumber::OutOfData);
    EXPECT_EQ(raisedError([] { readListNumber(); }), ErrorNumber::OutOfData);  // stays there

    rewindNumberList();
    EXPECT_EQ(readListNumber(), 81.0f);
    for (int i = 1; i < 15; ++i) readListNumber();
    EXPECT_EQ(readListNumber(), 32.0f);  // the 16th read starts the second record
    rewindNumberList();
    EXPECT_EQ(readListNumber(), 81.0f);
    rewindNumberList();
}

TEST(NumberList, ReadsAcrossRecordsAndRewinds)
{
    // Blank records hold no items and are passed over, and blanks inside a number are ignored, so
    // "1 2" gives 12. The exponent letter may be E or D in either case: +3d-1 is 0.3.
    NumberList list{" 65 , 66,67 ", "", "  ", "-1.5, 2E1,+3d-1, .5", "1 2"};
    const std::vector<float> expected = {65, 66, 67, -1.5f, 20, 0.3f, 0.5f, 12};
    for (const float value : expected) EXPECT_EQ(list.read(), value);
    EXPECT_EQ(raisedError([&] { list.read(); }), ErrorNumber::OutOfData);
    list.rewind();
    EXPECT_EQ(list.read(), 65.0f);
}

TEST(NumberList, BadItemsAreSyntaxErrorsAndLeaveThePosition)
{
    struct Case {
        const char* record;
        int goodReads;  // items read before the bad one
    };
    const Case cases[] = {
        {"1,x",         1},
        {"1,2x,3",      1},
        {"1;2",         0},
        {"1,,2",        1},
        {"1,",          1},
        {",1",          0},
        {"+,1",         0},
        {"1.2.3",       0},
        {"65 66 ,67 A", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        // The second record shows that a bad item is not skipped: "1," ends in an empty item,
        // which is an error rather than a step on to 99. In "65 66 ,67 A" the one good read gives
        // 6566.
        NumberList list{c.record, "99"};
        for (int i = 0; i < c.goodReads; ++i) list.read();
        EXPECT_EQ(raisedError([&] { list.read(); }), ErrorNumber::SyntaxError);
        // The same error again proves that the failed read did not move the position.
        EXPECT_EQ(raisedError([&] { list.read(); }), ErrorNumber::SyntaxError);
        list.rewind();
        if (c.goodReads > 0) {
            EXPECT_NO_THROW(list.read());
        }
    }
}

TEST(NumberList, BeyondTheSingleRangeIsOverflow)
{
    NumberList list{"3.4e38, 3.5e38, 1e400, -1e39, 1e-50"};
    EXPECT_EQ(list.read(), 3.4e38f);
    EXPECT_EQ(raisedError([&] { list.read(); }), ErrorNumber::Overflow);
    EXPECT_EQ(raisedError([&] { list.read(); }), ErrorNumber::Overflow);  // position unchanged

    // A failed read stays on its item, so the remaining values of the list above cannot be reached
    // there. Each out-of-range value therefore stands first in a list of its own.
    NumberList rest{"1e400, -1e39, 1e-50"};
    EXPECT_EQ(raisedError([&] { rest.read(); }), ErrorNumber::Overflow);
    NumberList negative{"-1e39"};
    EXPECT_EQ(raisedError([&] { negative.read(); }), ErrorNumber::Overflow);
    NumberList tiny{"1e-50"};
    // Too small for a single is no error; the value becomes zero.
    EXPECT_EQ(tiny.read(), 0.0f);
}

TEST(NumberList, TheSingleRangeIsCheckedBeforeTheConversion)
{
    // A value a single cannot hold is never converted: the conversion would raise the overflow
    // exception, which the program's x87 settings leave unmasked. A value that rounds to the
    // largest single still fits.
    constexpr float largest = std::numeric_limits<float>::max();
    struct Case {
        const char* item;
        std::optional<float> value;  // nothing: "Overflow"
    };
    const Case cases[] = {
        {"3.4028235e38",           largest     },
        {"-3.40282356e38",         -largest    }, // just below the halfway point
        {"3.4028235677973362e38",  largest     }, // the double below halfway
        {"3.4028235677973366e38",  std::nullopt}, // halfway: rounds up
        {"3.4028236e38",           std::nullopt},
        {"-3.5e38",                std::nullopt},
        {"1.7976931348623157e308", std::nullopt},
        {"1e400",                  std::nullopt},
        {"1e-50",                  0.0f        },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        NumberList list{c.item};
        // Floating-point exception flags are sticky, so they are cleared for each case; otherwise
        // one left by an earlier case would fail the check below.
        std::feclearexcept(FE_ALL_EXCEPT);
        if (c.value) {
            EXPECT_EQ(list.read(), *c.value);
        } else {
            EXPECT_EQ(raisedError([&] { list.read(); }), ErrorNumber::Overflow);
        }
        EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW)) << "converted a value out of range";
    }
}

TEST(NumberList, EmptyListIsOutOfData)
{
    // No records and only blank records must behave alike: the first read already runs out of
    // data.
    NumberList list{};
    EXPECT_EQ(raisedError([&] { list.read(); }), ErrorNumber::OutOfData);
    NumberList blank{" ", ""};
    EXPECT_EQ(raisedError([&] { blank.read(); }), ErrorNumber::OutOfData);
}

TEST(DecimalSyntax, ScanStopsAtTheFirstCharacterThatCannotContinue)
{
    struct Case {
        const char* text;
        double value;
        std::size_t end;
        bool hasDigits;
    };
    // The end is the index of the first character not consumed, and blanks after a number count as
    // consumed: " 12 ,3" stops at 4, on the comma. A lone sign is consumed too, so hasDigits, not
    // end, tells whether a number was found.
    const Case cases[] = {
        {"12,3",    12,  2, true },
        {" 12 ,3",  12,  4, true },
        {"1 2 3",   123, 5, true },
        {"-4.5e1x", -45, 6, true },
        {"7D2",     700, 3, true },
        {"x",       0,   0, false},
        {" - ,",    0,   3, false},
        {"",        0,   0, false},
        {"1..",     1,   2, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const DecimalScan scan = scanDecimal(c.text);
        EXPECT_EQ(scan.value, c.value);
        EXPECT_EQ(scan.end, c.end);
        EXPECT_EQ(scan.hasDigits, c.hasDigits);
        EXPECT_FALSE(scan.overflow);
    }
}

}  // namespace

#include "bench/score.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "runtime/key_traps.h"
#include "support/float_unit.h"
#include "support/runtime_error.h"
#include "test_hooks/key_trap_hooks.h"
#include "test_hooks/text_screen_hooks.h"
#include "tests/support_lib/print_recorder.h"
#include "tests/support_lib/raised_error.h"
#include "tests/support_lib/run_settings.h"

namespace {

template <typename Unit>
class ScoreTest : public RunSettings {
};
TYPED_TEST_SUITE(ScoreTest, BackEnds);

TYPED_TEST(ScoreTest, MarkerBeforeTheLimitOfTheLastTick)
{
    // 7 lands on 67 and is limited; 6.99 is already below it.
    EXPECT_EQ(markerOffset<TypeParam>(7, 1), 67);
    EXPECT_EQ(markerOffset<TypeParam>(6.99, 1), 66);
    // Whole factors land on the ticks.
    const int ticks[] = {7, 18, 29, 40, 51, 62};
    for (int units = 0; units <= 5; ++units) {
        SCOPED_TRACE(units);
        EXPECT_EQ(markerColumn<TypeParam>(markerOffset<TypeParam>(13 + units, 13)), ticks[units]);
    }
}

// The factor's division itself still reports a zero divisor on both units; only the score keeps
// a zero time away from it.
TYPED_TEST(ScoreTest, FactorOfZeroTimeStillDividesByZero)
{
    EXPECT_EQ(raisedError([] { speedFactor<TypeParam>(0.0f); }), ErrorNumber::DivisionByZero);
}

// After the score the idle loop prints its clock on row 1.
bool idleLoopReached(int firstIndex) { return firstIndex < TextScreen::indexOf(2, 1); }

template <typename Unit>
class ShowScoreTest : public RunSettings {
protected:
    void SetUp() override
    {
        RunSettings::SetUp();
        resetTextScreen();
        resetKeyTraps();
        setColor(15);  // as the run leaves it
        setScreenObserver(&recorder);
    }
    void TearDown() override
    {
        setScreenObserver(nullptr);
        resetTextScreen();
        RunSettings::TearDown();
    }
    PrintRecorder recorder{idleLoopReached};
};
TYPED_TEST_SUITE(ShowScoreTest, BackEnds);

// Everything the score prints, in order, until the idle loop takes over: a zero time gets the
// fast-machine message alone, as a factor above the scale does after its factor line.
TYPED_TEST(ShowScoreTest, PrintsItsRowsThenContinuesInTheIdleLoop)
{
    const std::string caption(factorCaption);
    const std::string fast(fastMessage);
    const std::string block(1, char(219));
    struct Case {
        float t;
        std::vector<Print> prints;
    };
    const std::vector<Case> cases = {
        {0.0f, {{13, 8, fast, 14}}                                                },
        {0.1f, {{11, 9, caption, 15}, {11, 66, " 407.49 ", 15}, {13, 8, fast, 14}}},
        {1.0f,
         {{11, 9, caption, 15},
          {11, 66, " 40.75 ", 15},
          {13, 7, std::string(factorRanges[6].labelText()), 15},
          {12, 48, block, 0x8F}}                                                  },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "T = " << c.t);
        this->recorder.prints.clear();
        setColor(15);
        EXPECT_THROW(showScoreOn<TypeParam>(c.t), RecordingEnded);
        EXPECT_EQ(this->recorder.prints, c.prints);
    }
}

// The text of cells firstColumn to lastColumn of a row, trailing blanks cut.
std::string screenText(int row, int firstColumn, int lastColumn)
{
    std::string text;
    for (int column = firstColumn; column <= lastColumn; ++column)
        text += static_cast<char>(textScreen().at(row, column).code);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The column of the marker on row 12, 0 when there is none.
int markerColumnOnScreen()
{
    for (int column = 1; column <= TextScreen::columnCount; ++column)
        if (textScreen().at(12, column).code == 219) return column;
    return 0;
}

enum class Message { None, Slow, Fast };

// Where the score of each time lands on the screen: the factor after the caption, the scale
// stretch that holds it on row 13 (with its base, the marker's column on row 12 follows), or
// the message that stands instead.
TYPED_TEST(ShowScoreTest, ElapsedTimesLandWhereTheRulesSay)
{
    struct Case {
        float t;
        const char* factor;  // as printed, with its sign place; empty: none
        int row;             // of the scale; 0: none
        int column;          // of the marker; 0: none
        Message message;
    };
    const Case cases[] = {
        {0.55f,      " 74.09",  13, 19, Message::None},
        {40.75f,     " 1",      1,  7,  Message::None},
        {40.76f,     " .99",    0,  0,  Message::Slow},
        {5.8214283f, " 7",      1,  73, Message::None}, // 67 limited to the last tick
        {5.8214288f, " 6.99",   1,  73, Message::None},
        {1,          " 40.75",  7,  48, Message::None},
        {2,          " 20.37",  4,  22, Message::None},
        {0.5f,       " 81.5",   14, 34, Message::None},
        {0.25f,      " 163",    27, 73, Message::None},
        {0.2f,       " 203.74", 34, 59, Message::None},
        {0.1354f,    " 300.96", 50, 73, Message::None},
        {0.135f,     " 301.85", 0,  0,  Message::Fast},
        {0.1f,       " 407.49", 0,  0,  Message::Fast},
        {0.01f,      " 4075",   0,  0,  Message::Fast}, // the single is just below 0.01
        {4076,       " 0",      0,  0,  Message::Slow},
        {-86390,     "-.01",    0,  0,  Message::Slow},
        {0.0f,       "",        0,  0,  Message::Fast}, // no factor out of a zero time
        {-0.0f,      "",        0,  0,  Message::Fast},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "T = " << c.t);
        resetTextScreen();
        setColor(15);
        EXPECT_THROW(showScoreOn<TypeParam>(c.t), RecordingEnded);
        const std::string caption = screenText(11, 9, 65);
        EXPECT_EQ(caption, *c.factor ? std::string(factorCaption) : "");
        EXPECT_EQ(screenText(11, 66, 80), c.factor);
        const std::string row13 = screenText(13, 1, 80);
        switch (c.message) {
            case Message::None:
                ASSERT_GE(c.row, 1);
                EXPECT_EQ(row13, "      " + std::string(factorRanges[c.row - 1].labelText()));
                break;
            case Message::Slow:
                EXPECT_EQ(row13, "        " + std::string(slowMessage));
                break;
            case Message::Fast:
                EXPECT_EQ(row13, "       " + std::string(fastMessage));
                break;
        }
        EXPECT_EQ(markerColumnOnScreen(), c.column);
    }
}

TYPED_TEST(ScoreTest, SharedBoundsBelongToTheLowerRow)
{
    struct Case {
        double factor;
        int row;
    };
    const Case cases[] = {
        {0.99,   0 },
        {1,      1 },
        {7,      1 },
        {7.01,   2 },
        {13,     2 },
        {13.01,  3 },
        {295,    49},
        {295.01, 50},
        {301,    50},
        {301.01, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "F = " << c.factor);
        int holding = 0;
        int count = 0;
        for (int k = 1; k <= factorRangeCount; ++k) {
            if (!rangeHolds<TypeParam>(k, c.factor)) continue;
            holding = k;
            ++count;
        }
        EXPECT_EQ(holding, c.row);
        EXPECT_LE(count, 1);
    }
}

TEST(FactorRanges, LabelLinesStandUnderTheTicks)
{
    struct Case {
        int row;
        const char* label;
    };
    const Case cases[] = {
        {1,  "1          2          3          4          5          6          7"},
        {2,  "7          8          9         10         11         12         13"},
        {3,  "13        14         15         16         17         18         19"},
        {17, "97        98         99         100        101        102       103"},
        {18, "103       104        105        106        107        108       109"},
        {50, "295       296        297        298        299        300       301"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row);
        EXPECT_EQ(factorRanges[c.row - 1].labelText(), c.label);
    }
}

TEST(FactorRanges, CoverOneToThreeHundredOneInSixes)
{
    for (int k = 1; k <= factorRangeCount; ++k) {
        SCOPED_TRACE(::testing::Message() << "row " << k);
        const FactorRange& range = factorRanges[k - 1];
        EXPECT_EQ(range.low, 6 * k - 5);
        EXPECT_EQ(range.high, 6 * k + 1);
        EXPECT_EQ(range.base, range.low);
        if (k > 1) {
            EXPECT_EQ(range.low, factorRanges[k - 2].high);
        }
    }
}

}  // namespace

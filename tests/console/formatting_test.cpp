/*
 * Tables of inputs and expected texts pin down how numbers, pictures, text parts and clock
 * readings become text, and how text becomes a number. The conversions return their result, so
 * plain tests compare it directly. The printing routines instead write to one text screen shared
 * through free functions; their tests use a fixture that resets it on both sides, place the cursor
 * with locate, print, and then read back the cells and the cursor. Expected failures run as a
 * lambda inside raisedError, and the error number it hands back is compared.
 */
#include "console/formatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "test_hooks/text_screen_hooks.h"
#include "tests/support_lib/raised_error.h"

namespace {

// In the expected texts, '_' stands for a space, so that leading and trailing spaces show.
std::string spaced(std::string text)
{
    // The text was taken by value, so the change stays in this copy. Each underscore is replaced,
    // which means an expected text passed through here can't ask for a real underscore.
    for (auto& c : text)
        if (c == '_') c = ' ';
    return text;
}

// The first position belongs to the sign: a minus for negative values, a space for zero and above.
// At the lower end, -32768 has a magnitude that std::int16_t can't hold, so its digits can't be
// had by negating within that type.
TEST(FormatNumber, Integers)
{
    struct Case {
        // The field's type picks the formatNumber overload. An int, float or double here would
        // test another conversion, or fail to compile as ambiguous.
        std::int16_t value;
        const char* text;
    };
    const Case cases[] = {
        {2,      "_2"    },
        {-3,     "-3"    },
        {200,    "_200"  },
        {0,      "_0"    },
        {32767,  "_32767"},
        {-32768, "-32768"},
        {-1,     "-1"    },
        {10,     "_10"   },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The result is a temporary, which lives until the comparison has finished, so its view
        // can be used without a named owner.
        EXPECT_EQ(formatNumber(c.value).view(), spaced(c.text));
    }
}

// The examples of the standard text first, then the edges of the two forms, of the carries and
// of the exponent.
TEST(FormatNumber, Doubles)
{
    struct Case {
        const char* name;
        double value;
        const char* text;
    };
    // At most 15 significant digits are shown, without trailing decimal zeros or a zero before the
    // point. The plain form is kept while 15 digits can hold the value: 1e-15 needs exactly 15
    // decimals and stays plain, 1.5e-15 would need 16 and takes the D form. Likewise
    // 999999999999999 is plain and 1e15, with 16 digits, is not. Rounding comes before the choice
    // of form, so 0.99999999999999994 carries to 1 and gets an integer digit.
    const Case cases[] = {
        {"2",                    2.0,                                       "_2"                    },
        {"0",                    0.0,                                       "_0"                    },
        {"NegativeZero",         -0.0,                                      "_0"                    },
        {"1.5",                  1.5,                                       "_1.5"                  },
        {"0.25",                 0.25,                                      "_.25"                  },
        {"-0.5",                 -0.5,                                      "-.5"                   },
        {"1234.5678",            1234.5678,                                 "_1234.5678"            },
        {"1200",                 1200.0,                                    "_1200"                 },
        {"OneThird",             1.0 / 3,                                   "_.333333333333333"     },
        {"TwoThirds",            2.0 / 3,                                   "_.666666666666667"     },
        {"15Digits",             123456789012345.0,                         "_123456789012345"      },
        {"16Digits",             1234567890123456.0,                        "_1.23456789012346D+15" },
        {"1e15",                 1e15,                                      "_1D+15"                },
        {"1e-15",                1e-15,                                     "_.000000000000001"     },
        {"1.5e-15",              1.5e-15,                                   "_1.5D-15"              },
        {"1e100",                1e100,                                     "_1D+100"               },
        {"0.99",                 0.99,                                      "_.99"                  },
        {"-0.01",                -0.01,                                     "-.01"                  },
        {"999999999999999",      999999999999999.0,                         "_999999999999999"      },
        {"CarryIntoExponent",    9999999999999999.0,                        "_1D+16"                },
        {"CarryToFixed",         0.99999999999999994,                       "_1"                    },
        {"-1e-16",               -1e-16,                                    "-1D-16"                },
        {"1.5e-14",              1.5e-14,                                   "_.000000000000015"     },
        {"1e-5",                 1e-5,                                      "_.00001"               },
        {"1e-100",               1e-100,                                    "_1D-100"               },
        {"Largest",              std::numeric_limits<double>::max(),        "_1.79769313486232D+308"},
        {"SmallestSubnormal",    std::numeric_limits<double>::denorm_min(), "_4.94065645841247D-324"},
        {"NegativeExponentForm", -2.5e20,                                   "-2.5D+20"              },
        {"TieAt16thGoesUp",      0.1234567890123455,                        "_.123456789012346"     },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Negative zero must come out as "_0": the sign follows from the value being below zero,
        // not from the sign bit.
        EXPECT_EQ(formatNumber(c.value).view(), spaced(c.text));
    }
}

// The examples first, then the edges.
TEST(FormatNumber, Singles)
{
    struct Case {
        const char* name;
        // The value has to stay a float. Widened to double, 0.1f would be formatted with 15 digits
        // and show .100000001490116 instead of .1.
        float value;
        const char* text;
    };
    // The same rules hold with 7 digits and an E exponent of at least two digits. 1e-7 needs seven
    // decimals and stays plain; 1.5e-7 needs eight and doesn't. 1234566.5 is exact in a float, so
    // its tie tests the rounding itself: half to even would give 1234566. For 1e-23f the stored
    // 9.9999999982e-24 rounds to 10.00000, and the carry must raise the exponent from -24 to -23.
    const Case cases[] = {
        {"0",                 0.0f,                                     "_0"           },
        {"NegativeZero",      -0.0f,                                    "_0"           },
        {"1234.5678",         1234.5678f,                               "_1234.568"    },
        {"0.1",               0.1f,                                     "_.1"          },
        {"OneThird",          1.0f / 3,                                 "_.3333333"    },
        {"TwoThirds",         2.0f / 3,                                 "_.6666667"    },
        {"1234567",           1234567.0f,                               "_1234567"     },
        {"TieGoesUp",         1234566.5f,                               "_1234567"     },
        {"12345678",          12345678.0f,                              "_1.234568E+07"},
        {"1e7",               1e7f,                                     "_1E+07"       },
        {"1e-7",              1e-7f,                                    "_.0000001"    },
        {"1.5e-7",            1.5e-7f,                                  "_1.5E-07"     },
        {"0.000123456",       0.000123456f,                             "_1.23456E-04" },
        {"9",                 9.0f,                                     "_9"           },
        {"12",                12.0f,                                    "_12"          },
        {"-2.5",              -2.5f,                                    "-2.5"         },
        {"Largest",           std::numeric_limits<float>::max(),        "_3.402823E+38"},
        {"SmallestSubnormal", std::numeric_limits<float>::denorm_min(), "_1.401298E-45"},
        {"CarryIntoExponent", 1e-23f,                                   "_1E-23"       }, // stored as 9.9999999982e-24
        {"0.3",               0.3f,                                     "_.3"          },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatNumber(c.value).view(), spaced(c.text));
    }
}

// Resetting before a test gives it a blank screen and a known cursor; resetting afterwards keeps
// its output from reaching tests that don't use this fixture.
class PrintNumberTest : public ::testing::Test {
protected:
    void SetUp() override { resetTextScreen(); }
    void TearDown() override { resetTextScreen(); }

    // Rows and columns count from 1 as in locate, and both end columns are included, so 15 to 17
    // gives three characters. Only the character codes are read; a wrong colour would go unnoticed
    // here.
    std::string cellsText(int row, int first, int last) const
    {
        std::string text;
        for (int column = first; column <= last; ++column)
            text += static_cast<char>(textScreen().at(row, column).code);
        return text;
    }
};

TEST_F(PrintNumberTest, AddsOneSpaceAndGoesThroughTheFitTest)
{
    // The number's text is " 2" and printing adds one space, so three cells are filled and the
    // cursor moves from column 15 to 18.
    locate(5, 15);
    printNumber(std::int16_t{2}, LineEnd::No);
    EXPECT_EQ(cellsText(5, 15, 17), " 2 ");
    EXPECT_EQ(textScreen().cursorColumn, 18);

    // Sign position, point and 15 digits make 17 characters, and the added space makes 18: columns
    // 20 to 37. LineEnd::Yes then takes the cursor to the start of row 7.
    locate(6, 20);
    printNumber(1.0 / 3, LineEnd::Yes);
    EXPECT_EQ(cellsText(6, 20, 37), " .333333333333333 ");
    EXPECT_EQ(textScreen().cursorRow, 7);
    EXPECT_EQ(textScreen().cursorColumn, 1);

    locate(8, 1);
    printNumber(0.1f, LineEnd::No);
    EXPECT_EQ(cellsText(8, 1, 4), " .1 ");

    // Five characters fit from column 76 but not from 77.
    locate(10, 76);
    printNumber(std::int16_t{200}, LineEnd::No);
    EXPECT_EQ(cellsText(10, 76, 80), " 200 ");
    // The last character would fall in column 81. The number isn't split: it moves whole to row
    // 13, and the last four cells of row 12 stay blank.
    locate(12, 77);
    printNumber(std::int16_t{200}, LineEnd::No);
    EXPECT_EQ(cellsText(12, 77, 80), "    ");
    EXPECT_EQ(cellsText(13, 1, 5), " 200 ");
}

// The examples of "###.##" first, then the edges of the rounding and of the overflow forms.
TEST(FormatUsing, ThePicturesExamples)
{
    struct Case {
        float value;
        const char* text;
    };
    // The rounding works on the value the float really holds: 0.125 is an exact tie and goes up to
    // 0.13, while 2.675f lies just below its decimal and gives 2.67. The width is judged after
    // rounding, so 99.996 still fits as 100.00 but 999.996 becomes 1000.00 and gets the overflow
    // mark. A minus uses up an integer place, so -12.5 just fits and -123.4 doesn't. It also
    // survives when the digits round to zero, as with -0.001, though not for -0.0 itself.
    const Case cases[] = {
        {0.0f,          "__0.00"     },
        {0.5f,          "__0.50"     },
        {0.006f,        "__0.01"     },
        {0.004f,        "__0.00"     },
        {0.125f,        "__0.13"     },
        {2.675f,        "__2.67"     },
        {5.82f,         "__5.82"     },
        {9.995f,        "__9.99"     },
        {12.345f,       "_12.35"     },
        {40.75f,        "_40.75"     },
        {99.996f,       "100.00"     },
        {123.456f,      "123.46"     },
        {999.996f,      "%1000.00"   },
        {1234.5f,       "%1234.50"   },
        {86399.99f,     "%86399.99"  },
        {-1.5f,         "_-1.50"     },
        {-12.5f,        "-12.50"     },
        {-123.4f,       "%-123.40"   },
        {-86350.5f,     "%-86350.50" },
        {-0.001f,       "_-0.00"     },
        {-0.0f,         "__0.00"     },
        {0.005f,        "__0.00"     }, // stored just below 0.005
        {0.0049f,       "__0.00"     },
        {0.0001f,       "__0.00"     }, // far below the last decimal
        {-0.006f,       "_-0.01"     },
        {9999999.0f,    "%9999999.00"}, // four over the field: still the overflow mark only
        {123456789.0f,  "%_12.35E+07"},
        {-123456789.0f, "%-12.35E+07"},
        {10000000.0f,   "%_10.00E+06"},
        {3e38f,         "%_30.00E+37"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value);
        // Eight integer digits are five over this field, and the exponent form takes over. One of
        // the three integer places is then kept for the sign and two hold digits, so 123456789 is
        // written as 12.35E+07 rather than 1.235E+08.
        EXPECT_EQ(formatUsing("###.##", c.value), spaced(c.text));
    }
}

TEST(FormatUsing, OtherPictures)
{
    struct Case {
        const char* picture;
        float value;
        const char* text;
    };
    // With a single integer place the sign takes it, in the exponent form too: 123456 in "#.##"
    // leaves no digit before the point and becomes .12E+06. A picture starting with its point has
    // no integer place at all, so 0.5 fits as .50 and 1.0 overflows. Text around the field is
    // copied as it stands.
    const Case cases[] = {
        {"#.#",        0.25f,     "0.3"       }, // 0.25 is exact: the tie goes up
        {"#.#",        -0.25f,    "-.3"       }, // no room left for the zero
        {"##",         7.5f,      "_8"        },
        {"##",         0.0f,      "_0"        },
        {"#",          -1.0f,     "%-1"       },
        {"####.",      12.0f,     "__12."     },
        {".##",        0.5f,      ".50"       },
        {".##",        1.0f,      "%1.00"     },
        {"#####.###",  3.14159f,  "____3.142" },
        {"##.#",       99.96f,    "%100.0"    },
        {"#.##",       123456.0f, "%_.12E+06" },
        {"x=###.## s", 5.82f,     "x=__5.82_s"},
        {"##.## ##",   1.5f,      "_1.50_"    }, // one value: the text ends at the next field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.picture << " " << c.value);
        EXPECT_EQ(formatUsing(c.picture, c.value), spaced(c.text));
    }
}

TEST(FormatUsing, PictureWithoutAFieldIsAnError)
{
    // A field needs at least one "#". A point alone is ordinary text, and "%" has a meaning only
    // in the output.
    for (const char* picture : {"", "abc", ".", "x. y", "%"}) {
        SCOPED_TRACE(picture);
        EXPECT_EQ(raisedError([&] { formatUsing(picture, 1.0f); }),
                  ErrorNumber::IllegalFunctionCall);
    }
}

// Unlike printNumber, a picture is written from the cursor on, even when it doesn't fit in the
// row.
TEST_F(PrintNumberTest, PrintPictureHasNoFitTestAndEndsTheLine)
{
    locate(17, 13);
    printPicture("###.##", 40.75f);
    EXPECT_EQ(cellsText(17, 13, 18), " 40.75");
    EXPECT_EQ(textScreen().cursorRow, 18);
    EXPECT_EQ(textScreen().cursorColumn, 1);

    // Six characters start at column 77: four fill the row to column 80 and "82" continues on row
    // 4. The line end is counted from there, so the cursor lands on row 5, not row 4.
    locate(3, 77);
    printPicture("###.##", 5.82f);
    EXPECT_EQ(cellsText(3, 77, 80), "  5.");
    EXPECT_EQ(cellsText(4, 1, 2), "82");
    EXPECT_EQ(textScreen().cursorRow, 5);
    EXPECT_EQ(textScreen().cursorColumn, 1);
}

TEST(TextToNumber, ReadsTheNumberAtTheStart)
{
    struct Case {
        const char* text;
        double value;
    };
    // Reading stops at the first character that can't continue the number, and what came before
    // counts: "12:34" gives 12, "1.2.3" gives 1.2. Blanks are skipped even between digits, so " 1
    // 2 . 5 " is 12.5. An exponent letter without digits adds nothing, and a text with no digits
    // before the exponent gives 0 rather than an error. A value too small for a double, such as
    // 1e-400, also becomes 0 quietly.
    const Case cases[] = {
        {"09",                                      9                     },
        {"00",                                      0                     },
        {"23",                                      23                    },
        {"",                                        0                     },
        {"abc",                                     0                     },
        {"+",                                       0                     },
        {".",                                       0                     },
        {"-.5",                                     -0.5                  },
        {"+.5",                                     0.5                   },
        {"5.",                                      5                     },
        {" 1 2 . 5 ",                               12.5                  },
        {"\t\n\r8",                                 8                     },
        {"- 7",                                     -7                    },
        {"-3.5E2",                                  -350                  },
        {"1d3",                                     1000                  },
        {"1D+3",                                    1000                  },
        {"25e-1",                                   2.5                   },
        {"2.5e-1x",                                 0.25                  },
        {"1 E - 2",                                 0.01                  },
        {"1.2.3",                                   1.2                   },
        {"12:34",                                   12                    },
        {"1E",                                      1                     },
        {"1e+",                                     1                     },
        {"E5",                                      0                     },
        {"0.1",                                     0.1                   },
        {"1e-400",                                  0                     },
        {"000000000000000000000000000000000000012", 12                    },
        {"1.7976931348623157e308",                  1.7976931348623157e308},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The doubles are compared exactly, so the conversion must round to the same double as the
        // compiler does for the literal; being close isn't enough for 0.1 or the largest value.
        EXPECT_EQ(textToNumber(c.text), c.value);
    }
}

TEST(TextToNumber, BeyondTheDoubleRangeIsOverflow)
{
    // The twelve-digit exponent is more than a 32-bit integer holds, so it must not wrap round
    // into a small one while being read. 1.8e308 lies just above the largest double, about
    // 1.797e308.
    for (const char* text : {"1e400", "-2D999999999999", "1.8e308"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(raisedError([&] { textToNumber(text); }), ErrorNumber::Overflow);
    }
}

TEST(TextParts, LeftAndRight)
{
    struct Case {
        const char* text;
        std::int16_t n;
        const char* left;
        const char* right;
    };
    // A count beyond the length gives the whole text, with no padding. The last two rows differ by
    // one character: " 9:41 am " has 9 and is returned whole, " 12:05 am " has 10, so the left
    // part loses the closing space and the right part the opening one.
    const Case cases[] = {
        {"09:41",      2,     "09",        "41"       },
        {"09:41",      3,     "09:",       ":41"      },
        {"09:41",      0,     "",          ""         },
        {"09:41",      5,     "09:41",     "09:41"    },
        {"09:41",      6,     "09:41",     "09:41"    },
        {"09:41",      32767, "09:41",     "09:41"    },
        {"",           1,     "",          ""         },
        {" 9:41 am ",  9,     " 9:41 am ", " 9:41 am "},
        {" 12:05 am ", 9,     " 12:05 am", "12:05 am "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" " << c.n);
        EXPECT_EQ(leftText(c.text, c.n), c.left);
        EXPECT_EQ(rightText(c.text, c.n), c.right);
    }
    // Too large a count is cut down to the length, but a negative one is an error and isn't
    // treated as 0.
    EXPECT_EQ(raisedError([] { leftText("abc", -1); }), ErrorNumber::IllegalFunctionCall);
    EXPECT_EQ(raisedError([] { rightText("abc", -1); }), ErrorNumber::IllegalFunctionCall);
}

TEST(TextParts, JoiningStopsAt32767Characters)
{
    EXPECT_EQ(joinTexts(" 9", ":41"), " 9:41");
    EXPECT_EQ(joinTexts("", ""), "");
    // The two lengths add up to exactly 32767, the longest text allowed; joining two halves of
    // 16384 gives 32768, one too many. The limit is on the sum, so a full text can't take even one
    // more character.
    const std::string half(16384, 'a');
    const std::string rest(16383, 'b');
    EXPECT_EQ(joinTexts(half, rest).size(), 32767u);
    EXPECT_EQ(raisedError([&] { joinTexts(half, half); }), ErrorNumber::IllegalFunctionCall);
    EXPECT_EQ(raisedError([&] { joinTexts(std::string(32767, 'c'), "d"); }),
              ErrorNumber::IllegalFunctionCall);
}

TEST(ClockTexts, TimeRoundsToTheNearestSecond)
{
    struct Case {
        int hours, minutes, seconds, hundredths;
        const char* text;
    };
    // The hundredths decide: 50 goes up, 49 is dropped. The extra second has to carry through
    // minutes and hours, so 9:41:59.50 becomes 09:42:00 and 12:59:59.99 becomes 13:00:00. Hours
    // run from 00 to 23.
    const Case cases[] = {
        {9,  41, 59, 50, "09:42:00"},
        {9,  41, 59, 49, "09:41:59"},
        {23, 59, 59, 49, "23:59:59"},
        {23, 59, 59, 50, "00:00:00"}, // the rounding wraps to the day just beginning
        {0,  0,  0,  0,  "00:00:00"},
        {12, 59, 59, 99, "13:00:00"},
        {13, 7,  5,  0,  "13:07:05"},
        {10, 5,  7,  51, "10:05:08"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        host::WallClock clock;
        clock.hours = c.hours;
        clock.minutes = c.minutes;
        clock.seconds = c.seconds;
        clock.hundredths = c.hundredths;
        EXPECT_EQ(timeText(clock), c.text);
    }
}

TEST(ClockTexts, DateIsMonthDayAndFourDigitYear)
{
    struct Case {
        int year, month, day;
        const char* text;
    };
    // The columns here are year, month, day, while the text puts the month first and the year
    // last. Month and day are filled to two digits, so month 1 and day 5 give "01-05".
    const Case cases[] = {
        {1999, 12, 25, "12-25-1999"},
        {2026, 1,  5,  "01-05-2026"},
        {1980, 1,  1,  "01-01-1980"},
        {2100, 3,  1,  "03-01-2100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        host::WallClock clock;
        clock.year = c.year;
        clock.month = c.month;
        clock.day = c.day;
        EXPECT_EQ(dateText(clock), c.text);
    }
}

}  // namespace

/*
 * Builds the main and information screens cell by cell as a test expects them, and compares them
 * with what a terminal session shows. A screen starts blank and is painted in layers by put, each
 * call overwriting what lies beneath, so the order of the calls matters: background, frames, then
 * texts. screenDifferences describes the cells that differ and returns an empty string when there
 * are none, which waitForMainScreen polls for.
 */
#include "tests/support_lib/screens.h"

#include <sstream>

#define TEXT(x) #x
// The extra level lets the argument expand before it is quoted: with __GNUC__ defined as 13 this
// gives "13", where TEXT alone would give "__GNUC__".
#define NUMBER_TEXT(x) TEXT(x)
#define COMPILER_VERSION NUMBER_TEXT(__GNUC__) "." NUMBER_TEXT(__GNUC_MINOR__)

namespace e2e {

namespace {

// Character codes of code page 437: dark shade, light shade, and the single vertical and double
// horizontal frame lines.
constexpr std::uint8_t fill = 178;
constexpr std::uint8_t light = 176;
constexpr std::uint8_t bar = 179;
constexpr std::uint8_t dbl = 205;

std::string cat(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (const auto part : parts) text += part;
    return text;
}

std::string code(std::uint8_t c) { return std::string(1, static_cast<char>(c)); }

}  // namespace

// Blanks in colour 7 on 0: a cell that no put reaches is still compared, colours included.
ExpectedScreen::ExpectedScreen() { cells.fill(Cell{32, 7, 0, false}); }

// Rows and columns count from 1. The text runs on along its row without wrapping, so the caller
// has to keep it within the 80 columns.
void ExpectedScreen::put(int row, int column, std::string_view text, std::uint8_t foreground,
                         std::uint8_t background, bool blink)
{
    // A plain char may be signed, so a frame code such as 205 can arrive negative; the cast
    // restores it.
    for (const char c : text)
        at(row, column++) = Cell{static_cast<std::uint8_t>(c), foreground, background, blink};
}

std::string run(std::uint8_t c, int count)
{
    return std::string(static_cast<std::size_t>(count), static_cast<char>(c));
}

// Row 25 is left as the constructor made it; the background pattern covers rows 1 to 24 only.
ExpectedScreen mainScreen()
{
    ExpectedScreen s;
    for (int row = 1; row <= 24; ++row) s.put(row, 1, run(fill, 80), 7);

    // The pieces start in column 1, so each begins with 4 cells of background. The box then takes
    // columns 5 to 75 (1 + 69 + 1), and its shadow lies two columns to the right and one row down:
    // columns 76 and 77 beside it, 7 to 77 below. The top row has no shadow.
    const auto top = cat({run(fill, 4), code(213), run(dbl, 69), code(184)});
    const auto bottom = cat({run(fill, 4), code(212), run(dbl, 69), code(190), run(light, 2)});
    const auto shadow = cat({run(fill, 6), run(light, 71)});
    const auto inside = cat({run(fill, 4), code(bar), run(' ', 69), code(bar), run(light, 2)});
    // The inside adds up to 69 columns only with labels of six characters: 2 + 6 + 28 + 6 + 27.
    // Another length would shift the right bar and the shadow.
    auto testLine = [&](std::string_view left, std::string_view right) {
        return cat({run(fill, 4), code(bar), "  ", left, run(' ', 28), right, run(' ', 27),
                    code(bar), run(light, 2)});
    };
    // The scale starts in column 7 and has a mark every 11 columns, at 18, 29, 40, 51 and 62, with
    // its end at 73; one blank on either side fills the 69 columns.
    std::string ticks = cat({run(fill, 4), code(bar), " ", code(195)});
    for (int i = 0; i < 5; ++i) ticks += cat({run(196, 10), code(194)});
    ticks += cat({run(196, 10), code(180), " ", code(bar), run(light, 2)});

    s.put(1, 21, " F(1) BEGIN    F(2) INFO    F(10) QUIT ", 15);
    s.put(4, 1, top, 7);
    s.put(5, 1, testLine("Test 1", "Test 3"), 7);
    s.put(6, 1, testLine("Test 2", "Test 4"), 7);
    s.put(7, 1, bottom, 7);
    s.put(8, 1, shadow, 7);
    s.put(10, 1, top, 7);
    s.put(11, 1, inside, 7);
    s.put(12, 1, ticks, 7);
    s.put(13, 1, inside, 7);
    s.put(14, 1, bottom, 7);
    s.put(15, 1, shadow, 7);

    // The small boxes are 31 columns wide and hold no leading background, since they are put at
    // their own column: 5 to 35 on the left, 45 to 75 on the right, each with two columns of
    // shadow.
    const auto smallTop = cat({code(213), run(dbl, 29), code(184)});
    const auto smallSide = cat({code(bar), run(' ', 29), code(bar), run(light, 2)});
    const auto smallBottom = cat({code(212), run(dbl, 29), code(190), run(light, 2)});
    const auto smallShadow = cat({run(fill, 2), run(light, 31)});
    s.put(19, 5, smallTop, 7);
    s.put(20, 5, smallSide, 7);
    s.put(21, 5, smallSide, 7);
    s.put(22, 5, smallBottom, 7);
    s.put(23, 5, smallShadow, 7);
    s.put(17, 45, smallTop, 7);
    for (int row = 18; row <= 21; ++row) s.put(row, 45, smallSide, 7);
    s.put(22, 45, smallBottom, 7);
    s.put(23, 45, smallShadow, 7);

    s.put(20, 10, "Quorivane Version " QUORIVN_VERSION, 14);
    s.put(21, 7, "Supports 8087 287 387 i486", 11);
    s.put(18, 53, "Quorivane Bench", 15);
    s.put(19, 53, "Written for the", 15);
    s.put(20, 53, "Linux terminals", 15);
    s.put(21, 63, "2026.", 15);
    s.put(24, 33, " 80-bit x87 test", 0, 7);
    return s;
}

ExpectedScreen infoScreen(std::uint8_t clearedForeground)
{
    ExpectedScreen s;
    for (auto& cell : s.cells) cell.foreground = clearedForeground;
    // Rows 1 to 23 get colour 7 up to column 75, so clearedForeground survives only to the right
    // of that and in the rows below. It can't be seen on a blank, but it is compared.
    for (int row = 1; row <= 23; ++row) s.put(row, 1, run(' ', 75), 7);
    auto frame = [&](int row) {
        s.put(row, 5, code(bar), 7);
        s.put(row, 75, code(bar), 7);
    };
    s.put(1, 5, cat({code(218), run(196, 69), code(191)}), 7);
    for (int row = 2; row <= 22; ++row) frame(row);
    s.put(23, 5, cat({code(192), run(196, 69), code(217)}), 7);
    struct Line {
        int row;
        int from;
        const char* text;
    };
    const Line lines[] = {
        {2,  11, "Quorivane Version " QUORIVN_VERSION "  was  designed to  test the  mathematical"},
        {3,  7,  "capability of a computer system. The program code directly supports"            },
        {4,  7,  "a math  coprocessor such as the INTEL  8087, 80287, and 80387.  The"            },
        {5,  7,  "program will also support the INTEL i486 microprocessor,  which has"            },
        {6,  7,  "an internal floating point unit superior to the 80387!"                         },
        {8,  11, "You can force the program to ignore the math coprocessor by use"                },
        {9,  7,  "of an environment variable. This will  show you  how  efficient the"            },
        {10, 7,  "coprocessor can be under ideal situations.  At the  DOS prompt type"            },
        {11, 7,  "SET NO87=OFF  and hit ENTER. Run QUORIVN.EXE  and the  program will"            },
        {12, 7,  "execute without the help of the coprocessor. Note the times!"                   },
        {14, 11, "To use the coprocessor again, at the DOS prompt type  SET NO87="                },
        {15, 7,  "and hit ENTER. Please note that there is NOTHING after the `equals'"            },
        {16, 7,  "sign. Now run  QUORIVN.EXE again. There will be a  very significant"            },
        {17, 7,  "difference between  the two if you  DO have the  math coprocessor!!"            },
 // The tools of this build, as the GNU compiler and short names lay them out.
        {18, 7,
         "Quorivane " QUORIVN_VERSION
         "  was compiled  with the GNU C++ compiler, g++ " COMPILER_VERSION ","                   },
        {19, 7,
         "built by " EXPECTED_CMAKE " and " EXPECTED_BUILD_TOOL " from a design first written"    },
        {20, 7,  "by hand on Saturday April 7, 1990 at 5:00 pm."                                  },
    };
    // The texts go over the finished frame. One that starts in column 7 has 68 columns before it
    // overwrites the right bar in column 75, which a longer version or tool name could reach.
    for (const auto& line : lines) s.put(line.row, line.from, line.text, 7);
    s.put(20, 59, cat({code(218), run(193, 12), code(191)}), 7);
    s.put(21, 59, cat({code(bar), "   8087-2   ", code(bar)}), 7);
    s.put(22, 59, cat({code(192), run(194, 12), code(217)}), 7);
    s.put(22, 12, "***  Hit The SPACE BAR To Continue  ***", 14);
    // Recolours the label already drawn in the row of the chip: column 59 holds the bar and 60 to
    // 62 are blank, so the same six characters begin at 63.
    s.put(21, 63, "8087-2", 14);
    return s;
}

std::string screenDifferences(TerminalSession& session, const ExpectedScreen& expected, Clock clock,
                              int firstRow, int lastRow)
{
    std::ostringstream out;
    int shown = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 1; column <= 80; ++column) {
            // The clock's cells change while the test runs, so both ends of row 1 can be left out.
            if (clock == Clock::Skip && row == 1 && (column <= 9 || column >= 70)) continue;
            const auto got = session.cell(row, column);
            const auto& want = expected.at(row, column);
            if (got.code == want.code && got.foreground == want.foreground &&
                got.background == want.background && got.blink == want.blink)
                continue;
            // Twelve cells are described and the rest only counted: 13 differences give twelve
            // lines and "... 13 cells differ".
            if (shown++ < 12)
                out << "(" << row << "," << column << ") got code " << int(got.code) << " fg "
                    << int(got.foreground) << " bg " << int(got.background) << " blink "
                    << got.blink << ", want code " << int(want.code) << " fg "
                    << int(want.foreground) << " bg " << int(want.background) << " blink "
                    << want.blink << "\n";
        }
    }
    if (shown > 12) out << "... " << shown << " cells differ\n";
    return out.str();
}

bool waitForMainScreen(TerminalSession& session, std::chrono::milliseconds timeout)
{
    const auto expected = mainScreen();
    return session.waitUntil(
        [&](TerminalSession& s) {
            // The comparison skips the clock, so it can't tell whether the clock has been drawn
            // yet. These two cells can: a colon in column 3, and no background pattern left in
            // column 80.
            return s.cell(1, 3).code == ':' && s.cell(1, 80).code != 178 &&
                   screenDifferences(s, expected, Clock::Skip).empty();
        },
        timeout);
}

}  // namespace e2e

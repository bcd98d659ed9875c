#include "host/screen_renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <sstream>

#include "tests/host/display_scenarios.h"
#include "tests/support_lib/naive_display.h"

// The renderer's bytes, fed to an emulator in this process: it must show what the plainest
// renderer shows after every draw, while writing only what changed.
namespace {

using display_scenarios::indexOf;
using display_scenarios::Screen;

class Emulator {
public:
    Emulator(int rows, int columns) : vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns)
    {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    void resize(int rows, int columns)
    {
        rows_ = rows;
        columns_ = columns;
        vterm_set_size(vt_, rows, columns);
    }

    VTermScreenCell cell(int row, int column) const
    {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
        if (c.chars[0] == 0) c.chars[0] = ' ';
        return c;
    }

    // The first cell of the program's grid that differs from the other emulator's, or "".
    // (Beyond the grid, what a resize left there depends on where each cursor stood.)
    std::string difference(const Emulator& other) const
    {
        for (int row = 0; row < std::min(rows_, host::displayRows); ++row) {
            for (int column = 0; column < std::min(columns_, host::displayColumns); ++column) {
                VTermScreenCell a = cell(row, column);
                VTermScreenCell b = other.cell(row, column);
                if (a.chars[0] != b.chars[0] || !vterm_color_is_equal(&a.fg, &b.fg) ||
                    !vterm_color_is_equal(&a.bg, &b.bg) || a.attrs.blink != b.attrs.blink) {
                    std::ostringstream what;
                    what << "row " << row + 1 << " column " << column + 1 << ": U+" << std::hex
                         << a.chars[0] << " against U+" << b.chars[0];
                    return what.str();
                }
            }
        }
        return "";
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
    int rows_, columns_;
};

struct Size {
    int rows, columns;
};

// Random console-like draws, with the terminal resized now and then (and redrawn, as on
// SIGWINCH), on the renderer and on the plain one side by side: 40 seeds, in four tests of ten
// that run side by side.
class ScreenRendererSeeds : public ::testing::TestWithParam<unsigned> {};

TEST_P(ScreenRendererSeeds, ShowsWhatThePlainRendererShowsAfterEveryDraw)
{
    const Size sizes[] = {
        {25, 80 },
        {24, 80 },
        {25, 79 },
        {30, 100},
        {8,  30 },
        {26, 81 },
        {1,  1  }
    };
    const unsigned firstSeed = GetParam();
    for (unsigned seed = firstSeed; seed < firstSeed + 10; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        Size size = sizes[seed % std::size(sizes)];
        host::ScreenRenderer renderer(host::GlyphSet::Unicode, host::ColourDepth::Sixteen);
        renderer.setTerminalSize(size.rows, size.columns);
        Emulator drawn(size.rows, size.columns);
        Emulator plain(size.rows, size.columns);
        Screen screen = display_scenarios::patternScreen();
        for (int step = 0; step < 400; ++step) {
            std::string bytes;
            std::string plainBytes;
            if (step % 97 == 96) {
                size = sizes[random() % std::size(sizes)];
                drawn.resize(size.rows, size.columns);
                plain.resize(size.rows, size.columns);
                renderer.setTerminalSize(size.rows, size.columns);
                renderer.redraw(bytes);
                naive_display::draw(screen.data(), 0, screen.size() - 1, size.rows, size.columns,
                                    plainBytes);
            } else {
                const auto range = step == 0 ? display_scenarios::Range{0, 1999}
                                             : display_scenarios::randomStep(random, screen);
                renderer.draw(screen.data(), range.first, range.last, bytes);
                naive_display::draw(screen.data(), range.first, range.last, size.rows, size.columns,
                                    plainBytes);
            }
            drawn.feed(bytes);
            plain.feed(plainBytes);
            const std::string difference = drawn.difference(plain);
            ASSERT_EQ(difference, "")
                << "step " << step << " on " << size.rows << "x" << size.columns;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FromSeed, ScreenRendererSeeds, ::testing::Values(1u, 11u, 21u, 31u));

TEST(ScreenRenderer, WritesNothingForCellsTheTerminalShowsAlready)
{
    host::ScreenRenderer renderer(host::GlyphSet::Unicode, host::ColourDepth::Sixteen);
    Screen screen = display_scenarios::patternScreen();
    std::string bytes;
    renderer.draw(screen.data(), 0, 1999, bytes);
    bytes.clear();
    renderer.draw(screen.data(), 0, 1999, bytes);
    renderer.draw(screen.data(), 400, 420, bytes);
    EXPECT_EQ(bytes, "");
    // One changed cell in the middle of a print: a move, a colour change and its glyph, and
    // nothing for the 20 others.
    screen[indexOf(5, 30)].code = 'X';
    renderer.draw(screen.data(), indexOf(5, 20), indexOf(5, 40), bytes);
    EXPECT_NE(bytes.find('X'), std::string::npos);
    EXPECT_LE(bytes.size(), 16u) << bytes;
}

TEST(ScreenRenderer, FillsCellAfterCellWithTheGlyphAlone)
{
    // The main screen's background: one cell per draw, row after row, all in one colour.
    host::ScreenRenderer renderer(host::GlyphSet::Unicode, host::ColourDepth::Sixteen);
    Screen screen{};
    screen.fill({' ', 7});
    std::string bytes;
    renderer.draw(screen.data(), 0, 1999, bytes);
    std::size_t firstOfRow = 0;
    std::size_t longest = 0;
    for (int index = 0; index < 1920; ++index) {
        screen[index] = {176, 0x07};
        bytes.clear();
        renderer.draw(screen.data(), index, index, bytes);
        if (index % 80 == 0)
            firstOfRow = std::max(firstOfRow, bytes.size());
        else
            longest = std::max(longest, bytes.size());
    }
    EXPECT_EQ(longest, 3u) << "the three bytes of the shade's UTF-8 form";
    EXPECT_LE(firstOfRow, 3u + 5u) << "plus a move to the start of the row";
}

TEST(ScreenRenderer, KeepsTheCellsBeyondASmallTerminalForTheRedraw)
{
    host::ScreenRenderer renderer(host::GlyphSet::Unicode, host::ColourDepth::Sixteen);
    renderer.setTerminalSize(24, 80);
    EXPECT_EQ(renderer.visibleRows(), 24);
    const Screen screen = display_scenarios::patternScreen();
    std::string bytes;
    renderer.draw(screen.data(), 0, 1999, bytes);
    Emulator emulator(25, 80);
    emulator.feed(bytes);
    // Nothing reached row 25 of a terminal that has it once it grows.
    for (int column = 0; column < 80; ++column) EXPECT_EQ(emulator.cell(24, column).chars[0], ' ');
    renderer.setTerminalSize(25, 80);
    bytes.clear();
    renderer.redraw(bytes);
    emulator.feed(bytes);
    Emulator plain(25, 80);
    std::string plainBytes;
    naive_display::draw(screen.data(), 0, 1999, 25, 80, plainBytes);
    plain.feed(plainBytes);
    EXPECT_EQ(emulator.difference(plain), "");
}

// Text that was on a larger terminal before (or came in beside the grid) is cleared by every
// drawing of the whole screen and by the redraw after a resize; a partial drawing leaves it.
TEST(ScreenRenderer, ClearsALargerTerminalOutsideTheGridWhenDrawingTheWholeScreen)
{
    struct Case {
        const char* what;
        int rows, columns;
    };
    const Case cases[] = {
        {"wider",         25, 120},
        {"taller",        40, 80 },
        {"both",          40, 120},
        {"one more each", 26, 81 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::ScreenRenderer renderer(host::GlyphSet::Unicode, host::ColourDepth::Sixteen);
        renderer.setTerminalSize(c.rows, c.columns);
        Emulator emulator(c.rows, c.columns);
        const std::string earlier(c.rows * c.columns - 1, 'x');
        const auto filled = [&] {
            // Where the cursor stands and the pen stay as the renderer left them.
            emulator.feed(
                "\x1b"
                "7\x1b[H" +
                earlier +
                "\x1b"
                "8");
            return emulator.cell(c.rows - 1, c.columns - 2).chars[0] == 'x';
        };
        const auto outsideIsClear = [&] {
            for (int row = 0; row < c.rows; ++row)
                for (int column = row < 25 ? 80 : 0; column < c.columns; ++column)
                    if (emulator.cell(row, column).chars[0] != ' ') return false;
            return true;
        };
        Screen screen = display_scenarios::patternScreen();
        std::string bytes;
        ASSERT_TRUE(filled());
        renderer.draw(screen.data(), 0, 1999, bytes);
        emulator.feed(bytes);
        EXPECT_TRUE(outsideIsClear()) << "first drawing";

        ASSERT_TRUE(filled());
        bytes.clear();
        renderer.draw(screen.data(), 0, 1999, bytes);
        emulator.feed(bytes);
        EXPECT_TRUE(outsideIsClear()) << "drawing the same screen again";

        ASSERT_TRUE(filled());
        bytes.clear();
        renderer.draw(screen.data(), 100, 300, bytes);
        emulator.feed(bytes);
        EXPECT_EQ(emulator.cell(c.rows - 1, c.columns - 2).chars[0], 'x') << "a part only";

        bytes.clear();
        renderer.setTerminalSize(25, 80);
        renderer.setTerminalSize(c.rows, c.columns);
        renderer.redraw(bytes);
        emulator.feed(bytes);
        EXPECT_TRUE(outsideIsClear()) << "redraw";
        Emulator plain(c.rows, c.columns);
        std::string plainBytes;
        naive_display::draw(screen.data(), 0, 1999, c.rows, c.columns, plainBytes);
        plain.feed(plainBytes);
        EXPECT_EQ(emulator.difference(plain), "");
    }
}

// Outside UTF-8, the set's own characters between switches into it and out again, and every
// drawing back in the ordinary set at its end.
TEST(ScreenRenderer, DrawsThroughTheAlternateSetAndLeavesItAtTheEnd)
{
    const auto set = host::alternateCharsetOf({"aaqqxxll``", "<in>", "<out>", "<enable>"});
    ASSERT_TRUE(set);
    host::ScreenRenderer renderer(host::GlyphSet::Ascii, host::ColourDepth::Sixteen, set);
    Screen screen{};
    screen.fill({' ', 7});
    const std::uint8_t line[] = {'A', 196, 205, 'B', 178, 176, 219, 213, 'C'};
    for (int i = 0; i < 9; ++i) screen[i].code = line[i];
    std::string bytes;
    renderer.draw(screen.data(), 0, 1999, bytes);
    EXPECT_EQ(bytes.find("<enable>"), 6u) << "after hiding the cursor";
    const std::size_t start = bytes.find('A');
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(bytes.substr(start, 36), "A<in>qq<out>B<in>a<out>:@<in>l<out>C");
    EXPECT_EQ(bytes.rfind("<in>"), start + 25);
    // Changing cells: the drawing's bytes end outside the set.
    screen[0].code = 196;
    bytes.clear();
    renderer.draw(screen.data(), 0, 0, bytes);
    EXPECT_EQ(bytes.substr(bytes.size() - 10), "<in>q<out>") << bytes;
    EXPECT_EQ(bytes.find("<enable>"), std::string::npos) << "once";
    // A set without a way in or out, or with nothing in it, is none.
    EXPECT_FALSE(host::alternateCharsetOf({"aaqq", "", "<out>", ""}));
    EXPECT_FALSE(host::alternateCharsetOf({"", "<in>", "<out>", ""}));
    // Characters that would not be one column are not sent.
    const auto odd = host::alternateCharsetOf({"q\x80x ", "<in>", "<out>", ""});
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->characterOfCode[196], 0);
    EXPECT_EQ(odd->characterOfCode[179], 0);
}

TEST(ScreenRenderer, DecidesTrueColourFromTheEnvironment)
{
    struct Case {
        const char* term;
        const char* colorTerm;
        const char* tmux;
        host::ColourDepth depth;
    };
    using enum host::ColourDepth;
    const Case cases[] = {
        {"xterm-256color",  nullptr,     nullptr,                   Sixteen   },
        {"xterm-256color",  "truecolor", nullptr,                   TrueColour},
        {"xterm-256color",  "24bit",     nullptr,                   TrueColour},
        {"xterm-256color",  "TRUECOLOR", nullptr,                   Sixteen   },
        {"screen",          "truecolor", nullptr,                   Sixteen   },
        {"screen-256color", "truecolor", "/tmp/tmux-0/default,1,0", TrueColour},
        {nullptr,           "truecolor", nullptr,                   TrueColour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.term ? c.term : "(no TERM)") << " "
                                          << (c.colorTerm ? c.colorTerm : "(no COLORTERM)"));
        EXPECT_EQ(host::colourDepthOf(c.term, c.colorTerm, c.tmux), c.depth);
    }
}

}  // namespace

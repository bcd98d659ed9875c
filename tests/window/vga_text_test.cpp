#include "host/window/vga_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using host::DisplayCell;

const host::VgaFont& font()
{
    static const host::VgaFont loaded = [] {
        std::string whyNot;
        auto f = host::loadVgaFont(host::defaultVgaFontPath, whyNot);
        if (!f) throw std::runtime_error(whyNot);
        return *f;
    }();
    return loaded;
}

struct Render {
    std::array<DisplayCell, 2000> cells{};
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(720 * 400);

    void draw(host::VgaBlink blink = {}, host::VgaCursor cursor = {})
    {
        host::renderVgaText(cells.data(), font(), blink, cursor, pixels.data());
    }
    std::uint32_t at(int cell, int x, int line) const
    {
        const int y = cell / 80 * 16 + line;
        const int column = cell % 80 * 9 + x;
        return pixels[static_cast<std::size_t>(y) * 720 + static_cast<std::size_t>(column)];
    }
};

// The glyph's rows as the console font holds them, from the file's own order.
TEST(VgaFont, HoldsTheCodePageInOrder)
{
    const auto& f = font();
    // 'A' has ink in its middle rows, the space none, the full block all eight columns.
    int inkOfA = 0;
    for (const auto row : f.glyphs['A']) inkOfA += row != 0;
    EXPECT_GT(inkOfA, 5);
    for (const auto row : f.glyphs[' ']) EXPECT_EQ(row, 0);
    for (const auto row : f.glyphs[219]) EXPECT_EQ(row, 0xFF);
    // The dark shade is not the medium one, nor the light one.
    EXPECT_NE(f.glyphs[178], f.glyphs[177]);
    EXPECT_NE(f.glyphs[177], f.glyphs[176]);
}

TEST(VgaFont, ReportsAFileThatIsNoFont)
{
    std::string whyNot;
    EXPECT_FALSE(host::loadVgaFont("/dev/null", whyNot));
    EXPECT_NE(whyNot.find("not a PC screen font"), std::string::npos) << whyNot;
    EXPECT_FALSE(host::loadVgaFont("/nonexistent/font.psf", whyNot));
    EXPECT_NE(whyNot.find("cannot read"), std::string::npos) << whyNot;
}

// The ninth column: background, except for C0h-DFh, which repeat the eighth.
struct NinthColumnCase {
    std::uint8_t code;
    bool repeatsEighth;
};
constexpr NinthColumnCase ninthColumnCases[] = {
    {219, true }, // full block
    {196, true }, // horizontal line
    {205, true }, // double horizontal line
    {192, true }, // first of the range
    {223, true }, // last of the range: the upper half block
    {191, false}, // a corner that ends at the right: just below the range
    {178, false}, // the dark shade
    {224, false}, // just above the range
    {'_', false},
};

TEST(VgaText, NinthColumnRepeatsTheEighthOnlyForLineCharacters)
{
    Render r;
    for (std::size_t i = 0; i < std::size(ninthColumnCases); ++i)
        r.cells[i] = {ninthColumnCases[i].code, 0x1E};  // yellow on blue
    r.draw();
    for (std::size_t i = 0; i < std::size(ninthColumnCases); ++i) {
        const auto& c = ninthColumnCases[i];
        SCOPED_TRACE(static_cast<int>(c.code));
        const auto& glyph = font().glyphs[c.code];
        for (int line = 0; line < 16; ++line) {
            const bool eighth = glyph[static_cast<std::size_t>(line)] & 1;
            const bool ninth = c.repeatsEighth && eighth;
            EXPECT_EQ(r.at(static_cast<int>(i), 8, line), ninth ? 0xFFFF55u : 0x0000AAu)
                << "line " << line;
            EXPECT_EQ(r.at(static_cast<int>(i), 7, line), eighth ? 0xFFFF55u : 0x0000AAu);
        }
    }
}

// Every foreground on every background, as the PC's palette gives them; bit 7 blinks rather
// than brightening the background.
TEST(VgaText, PaletteAndBlink)
{
    constexpr std::uint32_t pc[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    Render r;
    for (std::size_t a = 0; a < 256; ++a) {
        r.cells[a] = {219, static_cast<std::uint8_t>(a)};
        r.cells[256 + a] = {' ', static_cast<std::uint8_t>(a)};
    }
    for (const bool shown : {true, false}) {
        r.draw({shown, true});
        for (int a = 0; a < 256; ++a) {
            SCOPED_TRACE(a);
            const bool blinks = a & 0x80;
            const std::uint32_t background = pc[(a >> 4) & 7];
            EXPECT_EQ(r.at(a, 3, 5), blinks && !shown ? background : pc[a & 15]);
            EXPECT_EQ(r.at(256 + a, 3, 5), background);
        }
    }
}

TEST(VgaText, CursorOnItsTwoLinesInTheCellsForeground)
{
    Render r;
    r.cells[3 * 80 + 79] = {' ', 0x4E};
    r.draw({true, true}, {true, 3, 80});  // one past the last column shows on the last
    for (int line = 0; line < 16; ++line)
        EXPECT_EQ(r.at(3 * 80 + 79, 4, line), line == 13 || line == 14 ? 0xFFFF55u : 0xAA0000u);
    r.draw({true, false}, {true, 3, 80});
    EXPECT_EQ(r.at(3 * 80 + 79, 4, 13), 0xAA0000u) << "in its off phase";
}

// The VGA's 70 Hz: characters change every 16 frames, the cursor every 8.
TEST(VgaText, BlinksAtTheVgaRate)
{
    const double frame = 1 / host::vgaRefreshHz;
    EXPECT_NEAR(host::vgaRefreshHz, 70.086, 0.001);
    EXPECT_TRUE(host::vgaBlinkAt(15.5 * frame).charactersShown);
    EXPECT_FALSE(host::vgaBlinkAt(16.5 * frame).charactersShown);
    EXPECT_FALSE(host::vgaBlinkAt(31.5 * frame).charactersShown);
    EXPECT_TRUE(host::vgaBlinkAt(32.5 * frame).charactersShown);
    EXPECT_TRUE(host::vgaBlinkAt(7.5 * frame).cursorShown);
    EXPECT_FALSE(host::vgaBlinkAt(8.5 * frame).cursorShown);
}

}  // namespace

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/display_cell.h"

// VGA text mode as the adapter draws it from display memory: 80 x 25 cells of 9 x 16 pixels,
// 8 x 16 glyphs of code page 437, the PC palette, blink and the cursor. Pure: cells in, pixels
// out, so that the window and its tests draw the same picture.
namespace host {

inline constexpr int vgaCellWidth = 9;
inline constexpr int vgaCellHeight = 16;
inline constexpr int vgaTextWidth = 80 * vgaCellWidth;    // 720
inline constexpr int vgaTextHeight = 25 * vgaCellHeight;  // 400

// The VGA's 720 x 400 mode refreshes at 25.175 MHz / (800 x 449 clocks) = 70.086 Hz. Its
// attribute controller turns blinking characters on and off every 16 frames (0.228 s each) and
// the cursor every 8.
inline constexpr double vgaRefreshHz = 25'175'000.0 / (800.0 * 449.0);
inline constexpr int framesPerCharacterBlink = 16;
inline constexpr int framesPerCursorBlink = 8;

// The font of the console package, 256 glyphs in code page order with a Unicode table.
inline constexpr const char* defaultVgaFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

// The 16 rows of 8 pixels (bit 7 leftmost) of each code page 437 code's glyph.
struct VgaFont {
    std::array<std::array<std::uint8_t, vgaCellHeight>, 256> glyphs{};
};

// Reads an 8 x 16 PC screen font (version 1 or 2, gzip-compressed or not) and orders its glyphs
// by code page 437 through the font's Unicode table; a font without one is taken to be in code
// page order. nullopt, with the reason in whyNot, when the file is not such a font.
std::optional<VgaFont> loadVgaFont(const std::string& path, std::string& whyNot);

// Where the program left the cursor visible, if it did: 0-based row and column, the column
// 80 (one past the last) shown on the last.
struct VgaCursor {
    bool visible = false;
    int row = 0;
    int column = 0;
};

// What blinks is in which phase: blinking characters shown or not, the cursor drawn or not.
struct VgaBlink {
    bool charactersShown = true;
    bool cursorShown = true;
};

// The phases at a time since the display started.
VgaBlink vgaBlinkAt(double seconds);

// Draws the 2,000 cells into 720 x 400 pixels of 0xRRGGBB, row after row. Attribute bit 7 is
// blink (the background takes bits 4-6 only); the ninth column of each cell is background,
// except for codes C0h-DFh, whose eighth column it repeats so that lines and blocks join. The
// cursor is the cell's foreground on lines 13 and 14, where the BIOS puts it in this mode.
void renderVgaText(const DisplayCell* cells, const VgaFont& font, VgaBlink blink, VgaCursor cursor,
                   std::uint32_t* pixels);

// The 0xRRGGBB of PC colour 0-15.
std::uint32_t vgaColour(int pcColour);

}  // namespace host

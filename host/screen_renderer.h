#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/terminal.h"
#include "host/terminfo.h"

// The bytes that bring the program's cells onto a terminal: only the cells that differ from what
// the terminal shows, with the fewest cursor moves and colour changes. It writes nothing itself,
// so that the display, the tests and the benchmarks can all look at its output.
namespace host {

enum class GlyphSet { Unicode, Ascii };
enum class ColourDepth { Sixteen, TrueColour };

// UTF-8 glyphs where the locale's character set is UTF-8, ASCII stand-ins otherwise.
GlyphSet glyphSetOfLocale();

// The exact PC palette as 24-bit colour where COLORTERM promises it (truecolor or 24bit), except
// under GNU screen (TERM screen* outside tmux), which passes COLORTERM on from the terminal it
// runs in but does not itself pass 24-bit colour through. Arguments may be null (unset).
ColourDepth colourDepthOf(const char* term, const char* colorTerm, const char* tmux);
ColourDepth colourDepthOfEnvironment();

// Lines, corners, shades and the block through the terminal's alternate character set, for
// terminals that do not draw UTF-8.
struct AlternateCharset {
    std::string enter, leave, enable;
    std::array<char, 256> characterOfCode{};  // what to send in the set; 0: not in the set
};

// The codes the entry's set can draw; nullopt when it has no set or no way in and out of it.
std::optional<AlternateCharset> alternateCharsetOf(const TerminfoCharset& entry);
// The set of the terminal that TERM names.
std::optional<AlternateCharset> alternateCharsetOfEnvironment();

class ScreenRenderer {
public:
    // With ASCII glyphs, the codes the alternate set has are drawn through it.
    ScreenRenderer(GlyphSet glyphs, ColourDepth colours,
                   std::optional<AlternateCharset> alternate = std::nullopt);

    // The terminal's size. After a change, what it shows is unknown until the next paint, which
    // draws every visible cell again.
    void setTerminalSize(int rows, int columns);
    int visibleRows() const { return visibleRows_; }

    // Appends the bytes that show cells firstIndex to lastIndex (row-major, inclusive) of the
    // 2,000 given, and keeps them for redraw. Cells beyond the terminal's edges are kept but
    // never written. The first call also hides the cursor. Drawing all 2,000 cells also clears
    // what a larger terminal shows right of and below them. The bytes always end in the
    // terminal's ordinary character set.
    void draw(const DisplayCell* cells, int firstIndex, int lastIndex, std::string& out);

    // Appends the bytes that draw every visible cell again, whatever the terminal shows now,
    // and clear the rest of a larger terminal.
    void redraw(std::string& out);

    // Something else wrote to the terminal: nothing it shows is known any more.
    void forget();

    // Appends the bytes that show the cursor at a grid position (column 81 as 80), in the
    // terminal's default colours.
    void showCursorAt(int row, int column, std::string& out);

    // The bytes that select the terminal's ordinary character set again when the alternate one
    // may be in use (a frame cut short); empty when the alternate set is never used.
    std::string leaveCharsetBytes() const { return alternate_ ? alternate_->leave : std::string(); }

private:
    static constexpr int cellCount = displayRows * displayColumns;
    static constexpr std::uint16_t unknown = 0xFFFF;  // what the terminal shows is not known

    void paint(int index, std::string& out);
    void paintAll(std::string& out);
    void clearOutside(std::string& out);
    void moveTo(int row, int column, std::string& out);
    void setAttribute(std::uint8_t attribute, std::string& out);
    void appendGlyph(std::uint8_t code, std::string& out);
    int glyphLength(std::uint8_t code) const;
    bool drawnAlternate(std::uint8_t code) const;
    void leaveAlternate(std::string& out);
    void appendColour(int pcColour, bool foreground, std::string& out) const;

    GlyphSet glyphs_;
    ColourDepth colours_;
    std::optional<AlternateCharset> alternate_;
    bool alternateOn_ = false;  // the terminal draws from the alternate set now
    bool alternateEnabled_ = false;
    int terminalRows_ = displayRows;
    int terminalColumns_ = displayColumns;
    int visibleRows_ = displayRows;
    int visibleColumns_ = displayColumns;
    bool repaintAll_ = false;

    std::array<DisplayCell, cellCount> model_{};
    std::array<bool, cellCount> given_{};
    std::array<std::uint16_t, cellCount> shown_;  // code | attribute << 8, or unknown

    int cursorRow_ = -1;  // 0-based, -1 when not known (also while a wrap is pending)
    int cursorColumn_ = -1;
    int attribute_ = -1;  // the attribute the terminal's pen draws, -1 when not known
    bool cursorHidden_ = false;
    bool cursorShown_ = false;  // shown by showCursorAt, at shownRow_, shownColumn_
    int shownRow_ = 0;
    int shownColumn_ = 0;
};

}  // namespace host

#include "host/screen_renderer.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "host/cp437.h"
#include "host/pc_palette.h"

namespace host {

namespace {

// The ANSI colour index of each PC colour 0-7: the two orders differ (PC blue is 1, ANSI red is).
constexpr int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendNumber(std::string& out, int n)
{
    char digits[12];
    auto* const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

int digitCount(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; }

// CSI n command, with n left out where it is 1.
void appendCsi(std::string& out, int n, char command)
{
    out += "\x1b[";
    if (n != 1) appendNumber(out, n);
    out += command;
}

int csiLength(int n) { return n == 1 ? 3 : 3 + digitCount(n); }

int cupLength(int row, int column)
{
    if (column == 0) return row == 0 ? 3 : 3 + digitCount(row + 1);
    return 4 + digitCount(row + 1) + digitCount(column + 1);
}

void appendCup(std::string& out, int row, int column)
{
    out += "\x1b[";
    if (row != 0 || column != 0) appendNumber(out, row + 1);
    if (column != 0) {
        out += ';';
        appendNumber(out, column + 1);
    }
    out += 'H';
}

bool namesUtf8(const char* value)
{
    return value && (strcasestr(value, "UTF-8") || strcasestr(value, "utf8"));
}

}  // namespace

GlyphSet glyphSetOfLocale()
{
    // A locale object of our own: the process's global locale stays as the program set it.
    if (const locale_t own = newlocale(LC_CTYPE_MASK, "", nullptr)) {
        const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, own), "UTF-8") == 0;
        freelocale(own);
        return utf8 ? GlyphSet::Unicode : GlyphSet::Ascii;
    }
    // A locale that is not installed still says what the terminal speaks.
    const char* name = std::getenv("LC_ALL");
    if (!name || !*name) name = std::getenv("LC_CTYPE");
    if (!name || !*name) name = std::getenv("LANG");
    return namesUtf8(name) ? GlyphSet::Unicode : GlyphSet::Ascii;
}

ColourDepth colourDepthOf(const char* term, const char* colorTerm, const char* tmux)
{
    const bool promised = colorTerm && (std::strcmp(colorTerm, "truecolor") == 0 ||
                                        std::strcmp(colorTerm, "24bit") == 0);
    const bool gnuScreen = term && std::strncmp(term, "screen", 6) == 0 && !tmux;
    return promised && !gnuScreen ? ColourDepth::TrueColour : ColourDepth::Sixteen;
}

ColourDepth colourDepthOfEnvironment()
{
    return colourDepthOf(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("TMUX"));
}

std::optional<AlternateCharset> alternateCharsetOf(const TerminfoCharset& entry)
{
    if (entry.pairs.empty() || entry.enter.empty() || entry.leave.empty()) return std::nullopt;
    AlternateCharset set{entry.enter, entry.leave, entry.enable, {}};
    for (const auto& glyph : cp437Alternate) {
        for (std::size_t at = 0; at + 1 < entry.pairs.size(); at += 2) {
            const char sent = entry.pairs[at + 1];
            // A character outside printable ASCII would not be one column on every terminal.
            if (entry.pairs[at] == glyph.letter && sent > ' ' && sent < 127) {
                set.characterOfCode[glyph.code] = sent;
                break;
            }
        }
    }
    return set;
}

std::optional<AlternateCharset> alternateCharsetOfEnvironment()
{
    const char* term = std::getenv("TERM");
    if (!term) return std::nullopt;
    const auto entry = loadTerminfoCharset(term);
    return entry ? alternateCharsetOf(*entry) : std::nullopt;
}

ScreenRenderer::ScreenRenderer(GlyphSet glyphs, ColourDepth colours,
                               std::optional<AlternateCharset> alternate)
    : glyphs_(glyphs), colours_(colours)
{
    if (glyphs == GlyphSet::Ascii) alternate_ = std::move(alternate);
    shown_.fill(unknown);
}

void ScreenRenderer::setTerminalSize(int rows, int columns)
{
    // A terminal that reports no size (0 x 0) is taken to be the PC's.
    if (rows <= 0 || columns <= 0) {
        rows = displayRows;
        columns = displayColumns;
    }
    if (rows == terminalRows_ && columns == terminalColumns_) return;
    terminalRows_ = rows;
    terminalColumns_ = columns;
    visibleRows_ = std::min(rows, displayRows);
    visibleColumns_ = std::min(columns, displayColumns);
    // The terminal may have moved, cut or reflowed its contents and the cursor.
    shown_.fill(unknown);
    cursorRow_ = cursorColumn_ = -1;
    repaintAll_ = true;
}

void ScreenRenderer::draw(const DisplayCell* cells, int firstIndex, int lastIndex, std::string& out)
{
    firstIndex = std::max(firstIndex, 0);
    lastIndex = std::min(lastIndex, cellCount - 1);
    if (firstIndex > lastIndex) return;
    std::copy(cells + firstIndex, cells + lastIndex + 1, model_.begin() + firstIndex);
    std::fill(given_.begin() + firstIndex, given_.begin() + lastIndex + 1, true);
    if (!cursorHidden_) {
        out += "\x1b[?25l";
        cursorHidden_ = true;
        cursorShown_ = false;
    }
    if (alternate_ && !alternateEnabled_) {
        out += alternate_->enable;
        alternateEnabled_ = true;
    }
    if (repaintAll_) {
        paintAll(out);
        return;
    }
    if (firstIndex == 0 && lastIndex == cellCount - 1) clearOutside(out);
    for (int index = firstIndex; index <= lastIndex; ++index) {
        if (index / displayColumns >= visibleRows_) break;
        if (index % displayColumns >= visibleColumns_) continue;
        paint(index, out);
    }
    leaveAlternate(out);
}

void ScreenRenderer::redraw(std::string& out)
{
    shown_.fill(unknown);
    cursorRow_ = cursorColumn_ = -1;
    if (std::find(given_.begin(), given_.end(), true) == given_.end()) return;
    if (!cursorShown_) {
        paintAll(out);
        return;
    }
    // After the end the cursor stands where the program left it: hide it while painting.
    out += "\x1b[?25l";
    paintAll(out);
    out += "\x1b[0m";
    attribute_ = -1;
    moveTo(std::min(shownRow_, visibleRows_ - 1), std::min(shownColumn_, visibleColumns_ - 1), out);
    out += "\x1b[?25h";
}

void ScreenRenderer::forget()
{
    shown_.fill(unknown);
    cursorRow_ = cursorColumn_ = -1;
    attribute_ = -1;
}

void ScreenRenderer::showCursorAt(int row, int column, std::string& out)
{
    shownRow_ = std::clamp(row, 1, displayRows) - 1;
    shownColumn_ = std::clamp(column, 1, displayColumns) - 1;
    out += "\x1b[0m";
    attribute_ = -1;
    moveTo(std::min(shownRow_, visibleRows_ - 1), std::min(shownColumn_, visibleColumns_ - 1), out);
    out += "\x1b[?25h";
    cursorHidden_ = false;
    cursorShown_ = true;
}

void ScreenRenderer::paintAll(std::string& out)
{
    repaintAll_ = false;
    clearOutside(out);
    for (int row = 0; row < visibleRows_; ++row) {
        for (int column = 0; column < visibleColumns_; ++column) {
            const int index = row * displayColumns + column;
            if (given_[index]) paint(index, out);
        }
    }
    leaveAlternate(out);
}

// A terminal larger than the grid still shows there what was on it before the program:
// clear it in the cleared screen's black, right of the grid on its rows, then every row below.
void ScreenRenderer::clearOutside(std::string& out)
{
    if (terminalColumns_ <= displayColumns && terminalRows_ <= displayRows) return;
    setAttribute(0x07, out);
    if (terminalColumns_ > displayColumns) {
        for (int row = 0; row < visibleRows_; ++row) {
            moveTo(row, displayColumns, out);
            out += "\x1b[K";
        }
    }
    if (terminalRows_ > displayRows) {
        moveTo(displayRows, 0, out);
        out += "\x1b[J";
    }
}

void ScreenRenderer::paint(int index, std::string& out)
{
    const DisplayCell cell = model_[index];
    const std::uint16_t packed = cell.code | cell.attribute << 8;
    if (shown_[index] == packed) return;
    const int row = index / displayColumns;
    const int column = index % displayColumns;
    moveTo(row, column, out);
    setAttribute(cell.attribute, out);
    appendGlyph(cell.code, out);
    shown_[index] = packed;
    cursorRow_ = row;
    cursorColumn_ = column + 1;
    // In the terminal's last column the cursor waits for a wrap that differs between terminals
    // (and would scroll on the last row): the next cell is reached by an absolute move.
    if (cursorColumn_ >= terminalColumns_) cursorRow_ = cursorColumn_ = -1;
}

void ScreenRenderer::moveTo(int row, int column, std::string& out)
{
    const bool known = cursorRow_ >= 0;
    if (known && row == cursorRow_ && column == cursorColumn_) return;

    enum class Move { Absolute, Forward, Back, Down, Up, Rewrite } best = Move::Absolute;
    int bestLength = cupLength(row, column);
    const auto consider = [&](Move move, int length) {
        if (length < bestLength) {
            best = move;
            bestLength = length;
        }
    };
    if (known && row == cursorRow_) {
        if (column > cursorColumn_) {
            consider(Move::Forward, csiLength(column - cursorColumn_));
            // Writing the few cells in between again, as they are, can be shorter than a move
            // when they are in the pen's colours already.
            int length = 0;
            for (int c = cursorColumn_; c < column && length < bestLength; ++c) {
                const std::uint16_t shown = shown_[row * displayColumns + c];
                if (shown == unknown || (shown >> 8) != attribute_ ||
                    drawnAlternate(shown & 0xFF) != alternateOn_) {
                    length = bestLength;
                    break;
                }
                length += glyphLength(shown & 0xFF);
            }
            consider(Move::Rewrite, length);
        } else {
            consider(Move::Back, csiLength(cursorColumn_ - column));
        }
    } else if (known && column == cursorColumn_) {
        if (row > cursorRow_)
            consider(Move::Down, csiLength(row - cursorRow_));
        else
            consider(Move::Up, csiLength(cursorRow_ - row));
    }

    switch (best) {
        case Move::Absolute:
            appendCup(out, row, column);
            break;
        case Move::Forward:
            appendCsi(out, column - cursorColumn_, 'C');
            break;
        case Move::Back:
            appendCsi(out, cursorColumn_ - column, 'D');
            break;
        case Move::Down:
            appendCsi(out, row - cursorRow_, 'B');
            break;
        case Move::Up:
            appendCsi(out, cursorRow_ - row, 'A');
            break;
        case Move::Rewrite:
            for (int c = cursorColumn_; c < column; ++c)
                appendGlyph(shown_[row * displayColumns + c] & 0xFF, out);
            break;
    }
    cursorRow_ = row;
    cursorColumn_ = column;
}

void ScreenRenderer::setAttribute(std::uint8_t attribute, std::string& out)
{
    if (attribute_ == attribute) return;
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    const bool blink = attribute & 0x80;
    out += "\x1b[";
    if (attribute_ < 0) {
        // Nothing is known of the pen: start from the terminal's plain one.
        out += blink ? "0;5;" : "0;";
        appendColour(foreground, true, out);
        out += ';';
        appendColour(background, false, out);
    } else {
        bool first = true;
        const auto separate = [&] {
            if (!first) out += ';';
            first = false;
        };
        if (blink != bool(attribute_ & 0x80)) {
            separate();
            out += blink ? "5" : "25";
        }
        if (foreground != (attribute_ & 0x0F)) {
            separate();
            appendColour(foreground, true, out);
        }
        if (background != ((attribute_ >> 4) & 0x07)) {
            separate();
            appendColour(background, false, out);
        }
    }
    out += 'm';
    attribute_ = attribute;
}

void ScreenRenderer::appendColour(int pcColour, bool foreground, std::string& out) const
{
    if (colours_ == ColourDepth::TrueColour) {
        out += foreground ? "38;2;" : "48;2;";
        const auto& rgb = pcPalette[pcColour];
        appendNumber(out, rgb[0]);
        out += ';';
        appendNumber(out, rgb[1]);
        out += ';';
        appendNumber(out, rgb[2]);
        return;
    }
    // Bright foregrounds as 90-97 rather than bold, which some terminals draw as a heavier
    // face instead of a brighter colour.
    const int ansi = ansiOfPc[pcColour & 7];
    if (!foreground)
        appendNumber(out, 40 + ansi);
    else
        appendNumber(out, (pcColour < 8 ? 30 : 90) + ansi);
}

void ScreenRenderer::appendGlyph(std::uint8_t code, std::string& out)
{
    if (glyphs_ == GlyphSet::Unicode) {
        appendUtf8(out, cp437Unicode[code]);
        return;
    }
    const bool alternate = drawnAlternate(code);
    if (alternate != alternateOn_) {
        out += alternate ? alternate_->enter : alternate_->leave;
        alternateOn_ = alternate;
    }
    out += alternate ? alternate_->characterOfCode[code] : cp437Ascii[code];
}

bool ScreenRenderer::drawnAlternate(std::uint8_t code) const
{
    return alternate_ && alternate_->characterOfCode[code] != 0;
}

// Whatever writes to the terminal after us (a report, the shell) expects the ordinary set.
void ScreenRenderer::leaveAlternate(std::string& out)
{
    if (!alternateOn_) return;
    out += alternate_->leave;
    alternateOn_ = false;
}

int ScreenRenderer::glyphLength(std::uint8_t code) const
{
    if (glyphs_ == GlyphSet::Ascii) return 1;
    const char32_t c = cp437Unicode[code];
    return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
}

}  // namespace host

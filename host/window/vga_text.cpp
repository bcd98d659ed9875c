/*
 * Loads a PC screen font and turns cells of text into pixels. Loading reads the file into memory,
 * finds the glyph data and the optional Unicode table, and copies a glyph into place for each code
 * page 437 code that has one. Drawing takes that font, the blink phases worked out from the
 * elapsed time and the cursor, and writes a full picture on each call. Nothing is kept between
 * calls, so the caller holds the font and the pixel buffer.
 */
#include "host/window/vga_text.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host/cp437.h"
#include "host/pc_palette.h"

namespace host {

namespace {

constexpr int cellCount = 80 * 25;

std::optional<std::vector<std::uint8_t>> readWhole(const std::string& path)
{
    // gzread passes an uncompressed file through as it is.
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[16384];
    int got = 0;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    // gzread gives 0 at the end and a negative value on an error, and both end the loop. A file
    // that fails midway is refused rather than parsed from its first part.
    const bool failed = got < 0;
    gzclose(file);
    if (failed) return std::nullopt;
    return bytes;
}

std::uint32_t littleEndian32(const std::uint8_t* p)
{
    // The top byte is widened first: as an int, 0x86 shifted by 24 would run into the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The glyph of each Unicode character the table names; the first glyph wins.
struct Parsed {
    std::size_t glyphCount = 0;
    std::size_t glyphsAt = 0;
    std::size_t bytesPerGlyph = 0;
    // Pairs of character and glyph index in table order. Empty when the font names no characters,
    // which loadVgaFont takes as code page order.
    std::vector<std::pair<char32_t, std::size_t>> unicode;
};

// One UTF-8 character at p (within end); 0xFFFFFFFF when malformed, and p moved past it.
char32_t readUtf8(const std::uint8_t*& p, const std::uint8_t* end)
{
    const std::uint8_t lead = *p++;
    // The lead byte tells how many bytes follow, and 0x3F >> more keeps its payload bits. For E2
    // 95 90, more is 2 and the lead gives 2; the next bytes make it 0x95 and then 0x2550.
    int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0) return 0xFFFFFFFF;
    char32_t c = more == 0 ? lead : lead & (0x3F >> more);
    for (; more > 0; --more) {
        // The byte that breaks the character is left unread, so that the caller still meets an FF
        // that ends the glyph's entry.
        if (p == end || (*p & 0xC0) != 0x80) return 0xFFFFFFFF;
        c = (c << 6) | (*p++ & 0x3F);
    }
    return c;
}

std::optional<Parsed> parsePsf(const std::vector<std::uint8_t>& b, std::string& whyNot)
{
    Parsed parsed;
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        const std::uint8_t mode = b[2];
        if (b[3] != vgaCellHeight) {
            whyNot = "the font's glyphs are not 16 lines high";
            return std::nullopt;
        }
        parsed.glyphCount = (mode & 1) ? 512 : 256;
        parsed.glyphsAt = 4;
        parsed.bytesPerGlyph = vgaCellHeight;
        // With 256 glyphs the table starts at 4 + 256 x 16 = 4100, with 512 at 8196.
        const std::size_t tableAt = parsed.glyphsAt + parsed.glyphCount * parsed.bytesPerGlyph;
        if (b.size() < tableAt) {
            whyNot = "the font file is cut short";
            return std::nullopt;
        }
        if (mode & 6) {
            std::size_t glyph = 0;
            bool inSequence = false;
            // Each entry is a 16-bit value, low byte first. FFFF moves on to the next glyph; FFFE
            // opens sequences of combined characters, skipped up to the next FFFF because a cell
            // shows a single code. A lone last byte is not read.
            for (std::size_t at = tableAt; at + 1 < b.size() && glyph < parsed.glyphCount;
                 at += 2) {
                const unsigned value = b[at] | (b[at + 1] << 8);
                if (value == 0xFFFF) {
                    ++glyph;
                    inSequence = false;
                } else if (value == 0xFFFE) {
                    inSequence = true;
                } else if (!inSequence) {
                    parsed.unicode.emplace_back(value, glyph);
                }
            }
        }
        return parsed;
    }
    if (b.size() >= 32 && littleEndian32(b.data()) == 0x864AB572) {
        const std::uint32_t headerSize = littleEndian32(&b[8]);
        const std::uint32_t flags = littleEndian32(&b[12]);
        const std::uint32_t count = littleEndian32(&b[16]);
        const std::uint32_t charSize = littleEndian32(&b[20]);
        const std::uint32_t height = littleEndian32(&b[24]);
        const std::uint32_t width = littleEndian32(&b[28]);
        // A width of 8 makes each row one byte, which the copying in loadVgaFont and the drawing
        // rely on.
        if (width != 8 || height != vgaCellHeight || charSize != vgaCellHeight) {
            whyNot = "the font's glyphs are not 8 x 16";
            return std::nullopt;
        }
        parsed.glyphCount = count;
        parsed.glyphsAt = headerSize;
        parsed.bytesPerGlyph = charSize;
        const std::size_t tableAt =
            static_cast<std::size_t>(headerSize) + std::size_t{count} * charSize;
        if (count == 0 || count > 65536 || b.size() < tableAt) {
            whyNot = "the font file is cut short";
            return std::nullopt;
        }
        if (flags & 1) {
            std::size_t glyph = 0;
            bool inSequence = false;
            const std::uint8_t* p = b.data() + tableAt;
            const std::uint8_t* const end = b.data() + b.size();
            // The same scheme as in version 1, but in UTF-8 with single-byte marks. FF and FE
            // never occur in UTF-8 text, so they are tested before a character is decoded.
            while (p < end && glyph < count) {
                if (*p == 0xFF) {
                    ++p;
                    ++glyph;
                    inSequence = false;
                } else if (*p == 0xFE) {
                    ++p;
                    inSequence = true;
                } else {
                    const char32_t c = readUtf8(p, end);
                    if (!inSequence && c != 0xFFFFFFFF) parsed.unicode.emplace_back(c, glyph);
                }
            }
        }
        return parsed;
    }
    whyNot = "not a PC screen font";
    return std::nullopt;
}

}  // namespace

std::optional<VgaFont> loadVgaFont(const std::string& path, std::string& whyNot)
{
    const auto bytes = readWhole(path);
    if (!bytes) {
        whyNot = "cannot read the font " + path;
        return std::nullopt;
    }
    const auto parsed = parsePsf(*bytes, whyNot);
    if (!parsed) {
        // parsePsf sets a fresh reason on each failure, so the path is appended to that and not to
        // an older text.
        whyNot += " (" + path + ")";
        return std::nullopt;
    }
    VgaFont font;
    for (int code = 0; code < 256; ++code) {
        std::size_t glyph = static_cast<std::size_t>(code);
        if (!parsed->unicode.empty()) {
            glyph = parsed->glyphCount;  // none: a blank cell
            for (const auto& [c, index] : parsed->unicode) {
                if (c == cp437Unicode[code]) {
                    glyph = index;
                    break;
                }
            }
        }
        // The glyphs start zeroed, so a code that is skipped here draws as background.
        if (glyph >= parsed->glyphCount) continue;
        std::memcpy(font.glyphs[static_cast<std::size_t>(code)].data(),
                    bytes->data() + parsed->glyphsAt + glyph * parsed->bytesPerGlyph,
                    vgaCellHeight);
    }
    return font;
}

VgaBlink vgaBlinkAt(double seconds)
{
    // At 0.3 s the frame is 21: 21 / 16 = 1 is odd, so blinking characters are hidden, while 21 /
    // 8 = 2 is even, so the cursor is drawn.
    const auto frame = static_cast<long long>(std::floor(seconds * vgaRefreshHz));
    return {(frame / framesPerCharacterBlink) % 2 == 0, (frame / framesPerCursorBlink) % 2 == 0};
}

std::uint32_t vgaColour(int pcColour)
{
    const auto& rgb = pcPalette[pcColour & 15];
    return (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
}

void renderVgaText(const DisplayCell* cells, const VgaFont& font, VgaBlink blink, VgaCursor cursor,
                   std::uint32_t* pixels)
{
    const int cursorColumn = cursor.column >= 80 ? 79 : cursor.column;
    for (int index = 0; index < cellCount; ++index) {
        const DisplayCell cell = cells[index];
        const int row = index / 80;
        const int column = index % 80;
        const std::uint32_t foreground = vgaColour(cell.attribute & 15);
        // Attribute 9Eh gives foreground 14, background 1 and, by bit 7, blink.
        const std::uint32_t background = vgaColour((cell.attribute >> 4) & 7);
        const bool hidden = (cell.attribute & 0x80) != 0 && !blink.charactersShown;
        const bool lineCharacter = cell.code >= 0xC0 && cell.code <= 0xDF;
        const bool hasCursor =
            cursor.visible && blink.cursorShown && cursor.row == row && cursorColumn == column;
        const auto& glyph = font.glyphs[cell.code];
        // The cell's top left pixel: cell 85 is row 1, column 5, so 1 x 16 x 720 + 5 x 9 = 11565.
        // Each line then moves on by a full picture width.
        std::uint32_t* out = pixels + row * vgaCellHeight * vgaTextWidth + column * vgaCellWidth;
        for (int line = 0; line < vgaCellHeight; ++line, out += vgaTextWidth) {
            unsigned bits = hidden ? 0 : glyph[static_cast<std::size_t>(line)];
            // After the shift, bit 8 is the leftmost pixel and bit 0 the ninth. A row of FFh
            // becomes 1FFh for a line character and 1FEh for another.
            bits = (bits << 1) | (lineCharacter ? (bits & 1) : 0);  // the ninth column
            // Set after the blink has blanked the row, so the cursor shows on a hidden character
            // too.
            if (hasCursor && (line == 13 || line == 14)) bits = 0x1FF;
            for (int x = 0; x < vgaCellWidth; ++x)
                out[x] = (bits & (0x100 >> x)) ? foreground : background;
        }
    }
}

}  // namespace host

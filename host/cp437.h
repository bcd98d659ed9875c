#pragma once

#include <cstdint>
#include <string>

// The glyphs of code page 437: as Unicode for terminals that draw UTF-8, and as one-column ASCII
// stand-ins for the others.
namespace host {

// The Unicode character of each code's glyph, including the display glyphs of the control codes
// 1-31 and 127. Code 0 shows as a space.
inline constexpr char32_t cp437Unicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 32
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 48
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 64
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 80
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 96
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 112
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// One printable ASCII character per code, so that every cell stays one column wide on a
// terminal that does not draw UTF-8: letters lose their accents, Greek letters become their
// nearest Latin ones, box drawing becomes + - | and =, the light, medium and dark shades and the
// full block become : % # and @ (the screens set shadows and markers on shaded ground, so the
// four must differ), the half blocks #, and the symbols of the control codes a look-alike.
inline constexpr char cp437Ascii[257] =
    // 0-31: blank, faces, suits, bullets, signs, notes, arrows and triangles
    " oO****.oo0%+dd*><|!PS=|^v><L-^v"
    // 32-127: ASCII itself; 127 (a house) as ^
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"
    // 128-175: accented letters, currency, punctuation
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>"
    // 176-223: shades, box drawing, blocks
    ":%#|++++++|+++++++++-++++++++=+++++++++++++@####"
    // 224-255: Greek letters and mathematical signs; 255 (no-break space) as a space
    "aBGpSsutOOOd8oen=+><||/~o..vn2# ";

static_assert(sizeof(cp437Ascii) == 257, "one ASCII stand-in per code");

// The codes that a terminal's alternate character set can draw, by the set's line-drawing
// letters (the VT100's, which terminfo's acsc names). The set has single lines only, so double
// lines are drawn single. Its checkerboard, which nearly every set has, draws the medium and dark
// shades, its board of squares the light one and its solid block the block, where it has them;
// a code the set lacks keeps its ASCII stand-in.
struct AlternateGlyph {
    std::uint8_t code;
    char letter;
};
inline constexpr AlternateGlyph cp437Alternate[] = {
    {176, 'h'},
    {177, 'a'},
    {178, 'a'},
    {219, '0'},
    {179, 'x'},
    {186, 'x'},
    {196, 'q'},
    {205, 'q'},
    {218, 'l'},
    {213, 'l'},
    {214, 'l'},
    {201, 'l'},
    {191, 'k'},
    {184, 'k'},
    {183, 'k'},
    {187, 'k'},
    {192, 'm'},
    {212, 'm'},
    {211, 'm'},
    {200, 'm'},
    {217, 'j'},
    {190, 'j'},
    {189, 'j'},
    {188, 'j'},
    {195, 't'},
    {198, 't'},
    {199, 't'},
    {204, 't'},
    {180, 'u'},
    {181, 'u'},
    {182, 'u'},
    {185, 'u'},
    {193, 'v'},
    {207, 'v'},
    {208, 'v'},
    {202, 'v'},
    {194, 'w'},
    {209, 'w'},
    {210, 'w'},
    {203, 'w'},
    {197, 'n'},
    {216, 'n'},
    {215, 'n'},
    {206, 'n'},
};

// Appends the UTF-8 form of a Unicode character.
inline void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace host

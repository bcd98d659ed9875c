#include "host/key_decoder.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "host/cp437.h"

namespace host {

namespace {

constexpr std::uint8_t escape = 0x1b;
constexpr std::size_t longestSequence = 40;  // a longer escape sequence is garbage
constexpr int parameterLimit = 8;

// ---------------------------------------------------------------------------------------------
// PC codes

// The PC's codes of a key without a character: plain, with Shift, with Ctrl, with Alt.
struct ScanCodes {
    std::uint8_t plain, shift, ctrl, alt;
};

// By KeyName, from F1: the function keys, then the cursor and editing keys.
// clang-format off
constexpr ScanCodes namedKeyCodes[] = {
    {59,  84,  94,  104}, {60,  85,  95,  105}, {61,  86,  96,  106},  // F1 F2 F3
    {62,  87,  97,  107}, {63,  88,  98,  108}, {64,  89,  99,  109},  // F4 F5 F6
    {65,  90,  100, 110}, {66,  91,  101, 111}, {67,  92,  102, 112},  // F7 F8 F9
    {68,  93,  103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},  // F10 F11 F12
    {72,  72,  141, 152}, {80,  80,  145, 160},                        // Up Down
    {75,  75,  115, 155}, {77,  77,  116, 157},                        // Left Right
    {71,  71,  119, 151}, {79,  79,  117, 159},                        // Home End
    {73,  73,  132, 153}, {81,  81,  118, 161},                        // PageUp PageDown
    {82,  82,  146, 162}, {83,  83,  147, 163},                        // Insert Delete
    {76,  76,  143, 76 }, {15,  15,  148, 165},                        // Center BackTab
};
// clang-format on
static_assert(std::size(namedKeyCodes) == static_cast<std::size_t>(KeyName::BackTab));

constexpr KeyCode character(std::uint8_t code)
{
    KeyCode key{};
    key.bytes[0] = code;
    key.length = 1;
    return key;
}

constexpr KeyCode extended(std::uint8_t scanCode)
{
    KeyCode key{};
    key.bytes[1] = scanCode;
    key.length = 2;
    return key;
}

// The BIOS looks at Alt first, then Ctrl, then Shift.
KeyCode namedKeyCode(KeyName key, std::uint8_t modifiers)
{
    const auto& codes = namedKeyCodes[static_cast<int>(key) - static_cast<int>(KeyName::F1)];
    if (modifiers & altKey) return extended(codes.alt);
    if (modifiers & ctrlKey) return extended(codes.ctrl);
    if (modifiers & shiftKey) return extended(codes.shift);
    return extended(codes.plain);
}

// The US layout: each printable character's key and the character Shift gives on that key.
constexpr std::string_view unshiftedKeys = "1234567890-=[]\\;',./`";
constexpr std::string_view shiftedKeys = "!@#$%^&*()_+{}|:\"<>?~";

char unshifted(char c)
{
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    const auto at = shiftedKeys.find(c);
    return at == std::string_view::npos ? c : unshiftedKeys[at];
}

char shifted(char c)
{
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    const auto at = unshiftedKeys.find(c);
    return at == std::string_view::npos ? c : shiftedKeys[at];
}

// The scan code that Alt with a character key gives (0 for none).
std::uint8_t altScanCode(char c)
{
    // The keys of the PC keyboard's rows by scan code, from 2 (the 1 key) on; spaces for the
    // keys without a character.
    constexpr std::string_view rows = "1234567890-=  qwertyuiop[]  asdfghjkl;'` \\zxcvbnm,./";
    c = unshifted(c);
    if (c == ' ') return 0;
    const auto at = rows.find(c);
    if (at == std::string_view::npos) return 0;
    // Alt with the digit row gives codes of its own, 120 on.
    if (at < 12) return static_cast<std::uint8_t>(120 + at);
    return static_cast<std::uint8_t>(2 + at);
}

// The code page 437 code of a Unicode character; 0 when it has none.
std::uint8_t cp437Code(char32_t c)
{
    if (c < 0x80) return static_cast<std::uint8_t>(c);
    for (int code = 128; code < 256; ++code)
        if (cp437Unicode[code] == c) return static_cast<std::uint8_t>(code);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Keys as the terminal names them, before they become PC codes

// A key with its modifiers: a named key, or a character (control characters stand for their
// keys: 13 Enter, 9 Tab, 8 and 127 Backspace, 27 Escape, 1-26 Ctrl with a letter).
struct Parsed {
    DecodeStatus status;
    std::size_t length;
    bool named;
    KeyName key;
    std::uint8_t modifiers;
    char32_t c;
};

Parsed need() { return {DecodeStatus::NeedMore, 0, false, KeyName::Character, 0, 0}; }

Parsed skip(std::size_t length)
{
    return {DecodeStatus::Skip, length, false, KeyName::Character, 0, 0};
}

Parsed named(std::size_t length, KeyName key, std::uint8_t modifiers)
{
    return {DecodeStatus::Key, length, true, key, modifiers, 0};
}

Parsed typed(std::size_t length, char32_t c, std::uint8_t modifiers = 0)
{
    return {DecodeStatus::Key, length, false, KeyName::Character, modifiers, c};
}

KeyName functionKeyName(int n)
{
    return static_cast<KeyName>(static_cast<int>(KeyName::F1) + n - 1);
}

// Ctrl with the keys that give a control code besides the letters.
std::optional<KeyCode> ctrlCode(char key)
{
    constexpr std::string_view keys = "[\\]6-";  // 27 to 31
    if (key >= 'a' && key <= 'z') return character(static_cast<std::uint8_t>(key - 'a' + 1));
    if (key == '2') return extended(3);
    if (const auto at = keys.find(key); at != std::string_view::npos)
        return character(static_cast<std::uint8_t>(27 + at));
    return std::nullopt;
}

// The PC code of a character key with modifiers; none when the PC has none.
std::optional<KeyCode> characterCode(char32_t c, std::uint8_t modifiers)
{
    const bool enter = c == 13;
    const bool backspace = c == 8 || c == 127;
    const bool ascii = c < 0x80;
    if (modifiers & altKey) {
        if (enter) return extended(28);
        if (backspace) return extended(14);
        if (c == 9) return extended(165);
        if (c == 27) return extended(1);
        if (c >= 1 && c <= 26) c = c - 1 + 'a';  // Ctrl+Alt+letter: the BIOS gives Alt's code
        if (ascii) {
            if (const auto scan = altScanCode(static_cast<char>(c))) return extended(scan);
        }
    } else if (modifiers & ctrlKey) {
        if (enter) return character(10);
        if (backspace) return character(127);
        if (c == 9) return extended(148);
        if (ascii) {
            if (const auto code = ctrlCode(unshifted(static_cast<char>(c)))) return code;
        }
    } else if (modifiers & shiftKey) {
        if (c == 9) return extended(15);
        if (c >= 0x20 && c < 0x7f) c = static_cast<unsigned char>(shifted(static_cast<char>(c)));
    }
    if (backspace) return character(8);
    if (c == 0) return extended(3);  // NUL: Ctrl+@, the PC's Ctrl+2
    if (ascii) return character(static_cast<std::uint8_t>(c));
    if (const auto code = cp437Code(c)) return character(code);
    return std::nullopt;
}

DecodeResult finish(const Parsed& parsed)
{
    if (parsed.status != DecodeStatus::Key) return {parsed.status, parsed.length, {}};
    if (parsed.named) {
        const int n = static_cast<int>(parsed.key) - static_cast<int>(KeyName::F1) + 1;
        const int functionKey = n >= 1 && n <= functionKeyCount ? n : 0;
        const DecodedKey key{functionKey, namedKeyCode(parsed.key, parsed.modifiers)};
        return {DecodeStatus::Key, parsed.length, key};
    }
    const auto code = characterCode(parsed.c, parsed.modifiers);
    if (!code) return {DecodeStatus::Skip, parsed.length, {}};
    const DecodedKey key{0, *code};
    return {DecodeStatus::Key, parsed.length, key};
}

// ---------------------------------------------------------------------------------------------
// Escape sequences

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8 (taken as Alt).
std::uint8_t modifiersOfParameter(int parameter)
{
    if (parameter < 2) return 0;
    const int bits = parameter - 1;
    std::uint8_t modifiers = 0;
    if (bits & 1) modifiers |= shiftKey;
    if (bits & (2 | 8)) modifiers |= altKey;
    if (bits & 4) modifiers |= ctrlKey;
    return modifiers;
}

struct Numbered {
    bool known;
    KeyName key;
    std::uint8_t modifiers;
};

// The keys of ESC [ n ~: the VT220's editing and function keys, with rxvt's Home and End.
// Past F12 the numbers are the shifted F3 to F10 of rxvt and the Linux console, the only
// terminals on PC keyboards that send them.
Numbered tildeKey(int n, KeyNumbering numbering)
{
    const bool byTen = numbering == KeyNumbering::ShiftAddsTen;
    switch (n) {
        case 1:
        case 7:
            return {true, KeyName::Home, 0};
        case 2:
            return {true, KeyName::Insert, 0};
        case 3:
            return {true, KeyName::Delete, 0};
        case 4:
        case 8:
            return {true, KeyName::End, 0};
        case 5:
            return {true, KeyName::PageUp, 0};
        case 6:
            return {true, KeyName::PageDown, 0};
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return {true, functionKeyName(n - 10), 0};
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return {true, functionKeyName(n - 11), 0};
        case 23:
            return byTen ? Numbered{true, KeyName::F1, shiftKey} : Numbered{true, KeyName::F11, 0};
        case 24:
            return byTen ? Numbered{true, KeyName::F2, shiftKey} : Numbered{true, KeyName::F12, 0};
        case 25:
        case 26:
            return {true, functionKeyName(n - 22), shiftKey};
        case 28:
        case 29:
            return {true, functionKeyName(n - 23), shiftKey};
        case 31:
        case 32:
        case 33:
        case 34:
            return {true, functionKeyName(n - 24), shiftKey};
        default:
            return {false, KeyName::Character, 0};
    }
}

// The keys named by a final letter, in CSI (ESC [) and SS3 (ESC O) sequences alike.
Numbered letterKey(std::uint8_t final)
{
    switch (final) {
        case 'A':
            return {true, KeyName::Up, 0};
        case 'B':
            return {true, KeyName::Down, 0};
        case 'C':
            return {true, KeyName::Right, 0};
        case 'D':
            return {true, KeyName::Left, 0};
        case 'H':
            return {true, KeyName::Home, 0};
        case 'F':
            return {true, KeyName::End, 0};
        case 'E':
            return {true, KeyName::Center, 0};
        case 'P':
            return {true, KeyName::F1, 0};
        case 'Q':
            return {true, KeyName::F2, 0};
        case 'R':
            return {true, KeyName::F3, 0};
        case 'S':
            return {true, KeyName::F4, 0};
        case 'Z':
            return {true, KeyName::BackTab, 0};
        default:
            return {false, KeyName::Character, 0};
    }
}

struct Parameters {
    int values[parameterLimit] = {};
    int count = 0;
    int eventType = 1;  // kitty's press 1, repeat 2, release 3, after the modifiers
    bool privateMarker = false;
};

// Reads "1;5", or "97;5:3" with a sub-parameter after a colon.
Parameters readParameters(std::span<const std::uint8_t> bytes)
{
    Parameters parameters;
    if (bytes.empty()) return parameters;
    parameters.count = 1;
    int subField = 0;
    int eventType = 0;
    for (const auto b : bytes) {
        if (b == ';') {
            if (parameters.count < parameterLimit) ++parameters.count;
            subField = 0;
        } else if (b == ':') {
            ++subField;
        } else if (b >= '0' && b <= '9') {
            const int digit = b - '0';
            if (subField == 0) {
                int& value = parameters.values[parameters.count - 1];
                value = std::min(value * 10 + digit, 1 << 21);
            } else if (subField == 1 && parameters.count == 2) {
                eventType = std::min(eventType * 10 + digit, 9);
            }
        } else {
            parameters.privateMarker = true;  // < = > ?
        }
    }
    if (eventType != 0) parameters.eventType = eventType;
    return parameters;
}

// ESC [ ... : parameters, then one final byte; rxvt ends with ^ (Ctrl), $ (Shift) or
// @ (Ctrl+Shift) instead of ~.
Parsed decodeCsi(std::span<const std::uint8_t> input, const KeyTable& table, MoreInput more)
{
    // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
    if (input.size() > 2 && input[2] == '[') {
        if (input.size() == 3) return more == MoreInput::MayFollow ? need() : skip(3);
        const auto b = input[3];
        if (b >= 'A' && b <= 'E') return named(4, functionKeyName(b - 'A' + 1), 0);
        return b >= 0x20 && b < 0x7f ? skip(4) : skip(3);
    }
    std::size_t at = 2;
    while (at < input.size() && at < longestSequence && input[at] >= 0x30 && input[at] <= 0x3f)
        ++at;
    const auto parameterEnd = at;
    while (at < input.size() && at < longestSequence && input[at] >= 0x20 && input[at] <= 0x2f &&
           input[at] != '$')
        ++at;
    if (at >= longestSequence) return skip(at);
    if (at == input.size()) {
        if (more == MoreInput::MayFollow) return need();
        if (input.size() == 2) return typed(2, '[', altKey);  // Alt+[ typed alone
        return skip(at);
    }
    const auto final = input[at];
    if (final != '$' && (final < 0x40 || final > 0x7e)) return skip(at);  // broken off
    const std::size_t length = at + 1;
    if (at != parameterEnd) return skip(length);  // intermediate bytes: none of our keys

    const auto parameters = readParameters(input.subspan(2, parameterEnd - 2));
    if (parameters.privateMarker || parameters.eventType == 3) return skip(length);
    const int first = parameters.count > 0 ? parameters.values[0] : 0;
    std::uint8_t modifiers = modifiersOfParameter(parameters.count > 1 ? parameters.values[1] : 1);

    switch (final) {
        case '~':
        case '^':
        case '$':
        case '@': {
            if (first == 27 && parameters.count == 3 && final == '~')  // xterm's modifyOtherKeys
                return typed(length, static_cast<char32_t>(parameters.values[2]), modifiers);
            if (final == '^') modifiers |= ctrlKey;
            if (final == '$') modifiers |= shiftKey;
            if (final == '@') modifiers |= ctrlKey | shiftKey;
            auto numbered = tildeKey(first, table.numbering);
            // Only rxvt ends with ^, $ or @: its numbering holds, whatever the terminal type says.
            if (final != '~') {
                numbered = tildeKey(first, KeyNumbering::ShiftAddsTen);
                // rxvt's Shift with its F11 and F12 keys
                if (final == '$' && (first == 23 || first == 24))
                    numbered = {true, first == 23 ? KeyName::F11 : KeyName::F12, 0};
            }
            if (!numbered.known) return skip(length);
            modifiers |= numbered.modifiers;
            return named(length, numbered.key, modifiers);
        }
        case 'u':  // CSI u: the character's code, then the modifiers
            if (parameters.count == 0) return skip(length);
            return typed(length, static_cast<char32_t>(first), modifiers);
        case 'a':
        case 'b':
        case 'c':
        case 'd': {  // rxvt's Shift with the arrows
            constexpr KeyName arrows[] = {KeyName::Up, KeyName::Down, KeyName::Right,
                                          KeyName::Left};
            return named(length, arrows[final - 'a'], shiftKey);
        }
        case 'G':  // the Linux console's keypad 5
            return named(length, KeyName::Center, modifiers);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            // Only with parameters: ESC [P alone is the Linux console's Pause.
            if (parameters.count == 0) return skip(length);
            [[fallthrough]];
        default: {
            const auto lettered = letterKey(final);
            if (!lettered.known) return skip(length);
            return named(length, lettered.key, modifiers);
        }
    }
}

// ESC O x, or ESC O 5 x with a modifier: the application-mode cursor and keypad keys, F1-F4.
Parsed decodeSs3(std::span<const std::uint8_t> input, MoreInput more)
{
    std::size_t at = 2;
    while (at < input.size() && at < 6 && input[at] >= '0' && input[at] <= '9') ++at;
    if (at == input.size()) {
        if (more == MoreInput::MayFollow) return need();
        if (input.size() == 2) return typed(2, 'O', altKey);  // Alt+O typed alone
        return skip(at);
    }
    const auto final = input[at];
    if (final < 0x40 || final > 0x7e) return skip(at);  // broken off
    const std::size_t length = at + 1;
    int parameter = 0;
    for (std::size_t i = 2; i < at; ++i) parameter = parameter * 10 + (input[i] - '0');
    const auto modifiers = modifiersOfParameter(parameter);
    if (final >= 'a' && final <= 'd') {  // rxvt's Ctrl with the arrows
        constexpr KeyName arrows[] = {KeyName::Up, KeyName::Down, KeyName::Right, KeyName::Left};
        return named(length, arrows[final - 'a'], ctrlKey);
    }
    // The application keypad names its keys by their digits and signs, as on a VT100.
    if (final >= 'j' && final <= 'y') {
        constexpr std::string_view keypad = "*+,-./0123456789";
        return typed(length, static_cast<unsigned char>(keypad[final - 'j']), modifiers);
    }
    if (final == 'M') return typed(length, 13, modifiers);
    if (final == 'X') return typed(length, '=', modifiers);
    const auto lettered = letterKey(final);
    if (!lettered.known) return skip(length);
    return named(length, lettered.key, modifiers);
}

// The longest sequence of the terminal's terminfo entry that the input starts with; isPrefix
// tells that the input is the start of a longer one.
Parsed matchTable(std::span<const std::uint8_t> input, const KeyTable& table, bool& isPrefix)
{
    const KeyTable::Entry* best = nullptr;
    isPrefix = false;
    for (const auto& entry : table.entries) {
        const auto& bytes = entry.bytes;
        const auto common = std::min(bytes.size(), input.size());
        bool same = true;
        for (std::size_t i = 0; i < common && same; ++i)
            same = static_cast<std::uint8_t>(bytes[i]) == input[i];
        if (!same) continue;
        if (bytes.size() > input.size())
            isPrefix = true;
        else if (best == nullptr || bytes.size() > best->bytes.size())
            best = &entry;
    }
    if (best == nullptr) return skip(0);
    return named(best->bytes.size(), best->key, best->modifiers);
}

Parsed decodeEscape(std::span<const std::uint8_t> input, const KeyTable& table, MoreInput more,
                    bool altPrefixed);

// ESC before a key is Alt with it (rxvt, screen, xterm's metaSendsEscape).
Parsed decodeAltPrefixed(std::span<const std::uint8_t> input, const KeyTable& table, MoreInput more)
{
    auto inner = decodeEscape(input.subspan(1), table, more, true);
    if (inner.status == DecodeStatus::NeedMore) return inner;
    if (inner.status == DecodeStatus::Skip) return skip(inner.length + 1);
    if (inner.length == 1) return typed(1, 27);  // two Escapes typed
    inner.length += 1;
    inner.modifiers |= altKey;
    return inner;
}

Parsed decodeEscape(std::span<const std::uint8_t> input, const KeyTable& table, MoreInput more,
                    bool altPrefixed)
{
    if (input.size() == 1) return more == MoreInput::MayFollow ? need() : typed(1, 27);
    bool isPrefix = false;
    const auto listed = matchTable(input, table, isPrefix);
    // A sequence that also starts a longer one waits for it, as the whole read would give it.
    if (isPrefix && more == MoreInput::MayFollow) return need();
    if (listed.status == DecodeStatus::Key) return listed;

    const auto second = input[1];
    if (second == '[') return decodeCsi(input, table, more);
    if (second == 'O') return decodeSs3(input, more);
    // A third Escape starts a key of its own: this one is Escape alone.
    if (second == escape) return altPrefixed ? typed(1, 27) : decodeAltPrefixed(input, table, more);
    if ((second >= 0x20 && second < 0x7f) || (second >= 1 && second <= 26) || second == 127)
        return typed(2, second, altKey);
    return typed(1, 27);  // Escape, then a byte that makes a key of its own
}

// UTF-8; a byte that does not start a character of it is taken as Latin-1.
Parsed decodeNonAscii(std::span<const std::uint8_t> input, MoreInput more)
{
    const auto lead = input[0];
    const auto singleByte = typed(1, lead);
    int followers = 0;
    char32_t c = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        followers = 1;
        c = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        followers = 2;
        c = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        followers = 3;
        c = lead & 0x07;
    } else {
        return singleByte;
    }
    for (int i = 1; i <= followers; ++i) {
        if (static_cast<std::size_t>(i) >= input.size())
            return more == MoreInput::MayFollow ? need() : singleByte;
        const auto b = input[i];
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xbf;
        if (i == 1 && lead == 0xe0) low = 0xa0;   // overlong
        if (i == 1 && lead == 0xed) high = 0x9f;  // surrogates
        if (i == 1 && lead == 0xf0) low = 0x90;   // overlong
        if (i == 1 && lead == 0xf4) high = 0x8f;  // past U+10FFFF
        if (b < low || b > high) return singleByte;
        c = (c << 6) | (b & 0x3f);
    }
    return typed(static_cast<std::size_t>(followers) + 1, c);
}

// Whether a terminal type numbers its shifted function keys from F11.
bool shiftAddsTenByName(std::string_view type)
{
    constexpr std::string_view families[] = {"linux", "rxvt",  "urxvt", "Eterm",
                                             "putty", "mrxvt", "aterm"};
    for (const auto family : families)
        if (type.starts_with(family)) return true;
    return false;
}

// A function key's number in the terminal's terminfo, as the key and modifiers it stands for.
bool functionKeyOfNumber(int n, KeyNumbering numbering, KeyName& key, std::uint8_t& modifiers)
{
    if (numbering == KeyNumbering::ShiftAddsTen) {
        struct Band {
            int first, last, key;
            std::uint8_t modifiers;
        };
        constexpr Band bands[] = {
            {1,  10, 1,  0                 },
            {11, 20, 1,  shiftKey          },
            {21, 22, 11, shiftKey          },
            {23, 32, 1,  ctrlKey           },
            {33, 42, 1,  ctrlKey | shiftKey},
            {43, 44, 11, ctrlKey | shiftKey},
        };
        for (const auto& band : bands) {
            if (n < band.first || n > band.last) continue;
            key = functionKeyName(band.key + n - band.first);
            modifiers = band.modifiers;
            return true;
        }
        return false;
    }
    // xterm: twelve keys per modifier state.
    constexpr std::uint8_t states[] = {0,      shiftKey,         ctrlKey, ctrlKey | shiftKey,
                                       altKey, altKey | shiftKey};
    if (n < 1 || n > 63) return false;
    key = functionKeyName((n - 1) % 12 + 1);
    modifiers = states[(n - 1) / 12];
    return true;
}

}  // namespace

KeyTable makeKeyTable(std::string_view terminalType, const TerminfoKeys* terminfo)
{
    KeyTable table;
    const bool byTen = terminfo != nullptr ? terminfo->numbersShiftedKeysByTen ||
                                                 (terminfo->functionKeys[13].empty() &&
                                                  shiftAddsTenByName(terminalType))
                                           : shiftAddsTenByName(terminalType);
    table.numbering = byTen ? KeyNumbering::ShiftAddsTen : KeyNumbering::Xterm;
    if (terminfo == nullptr) return table;

    // Only escape sequences: single bytes (Backspace as ^? or ^H, ^Z) are the same everywhere.
    auto add = [&](const std::string& bytes, KeyName key, std::uint8_t modifiers) {
        if (bytes.size() < 2 || bytes.size() > 16 || bytes[0] != '\x1b') return;
        table.entries.push_back({bytes, key, modifiers});
    };
    for (int n = 1; n < 64; ++n) {
        KeyName key;
        std::uint8_t modifiers;
        if (functionKeyOfNumber(n, table.numbering, key, modifiers))
            add(terminfo->functionKeys[n], key, modifiers);
    }
    add(terminfo->up, KeyName::Up, 0);
    add(terminfo->down, KeyName::Down, 0);
    add(terminfo->left, KeyName::Left, 0);
    add(terminfo->right, KeyName::Right, 0);
    add(terminfo->home, KeyName::Home, 0);
    add(terminfo->end, KeyName::End, 0);
    add(terminfo->insert, KeyName::Insert, 0);
    add(terminfo->deleteKey, KeyName::Delete, 0);
    add(terminfo->pageUp, KeyName::PageUp, 0);
    add(terminfo->pageDown, KeyName::PageDown, 0);
    add(terminfo->backTab, KeyName::BackTab, 0);
    add(terminfo->center, KeyName::Center, 0);
    add(terminfo->scrollUp, KeyName::Up, shiftKey);
    add(terminfo->scrollDown, KeyName::Down, shiftKey);
    add(terminfo->find, KeyName::Home, 0);
    add(terminfo->select, KeyName::End, 0);
    return table;
}

DecodeResult namedKeyPress(KeyName key, std::uint8_t modifiers)
{
    if (key == KeyName::Character) return {DecodeStatus::Skip, 0, {}};
    return finish(named(0, key, modifiers));
}

DecodeResult characterKeyPress(char32_t character, std::uint8_t modifiers)
{
    return finish(typed(0, character, modifiers));
}

DecodeResult decodeKey(std::span<const std::uint8_t> input, const KeyTable& table, MoreInput more)
{
    if (input.empty()) return {DecodeStatus::Skip, 0, {}};
    const auto b = input[0];
    if (b == escape) return finish(decodeEscape(input, table, more, false));
    if (b < 0x80) return finish(typed(1, b));
    return finish(decodeNonAscii(input, more));
}

}  // namespace host

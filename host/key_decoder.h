#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/keyboard.h"
#include "host/terminfo.h"

// Terminal input bytes to PC keys: a pure decoder that takes the bytes read so far and returns
// one key, or asks for more. It knows the sequences of xterm and its kin, the Linux console,
// rxvt, screen and tmux, with Shift, Ctrl and Alt, and the terminal's own terminfo strings.
namespace host {

// How a terminal numbers its shifted function keys, which decides what ESC [23~ and ESC [24~
// are: F11 and F12 (xterm and its kin, screen, tmux), or Shift+F1 and Shift+F2 (rxvt and the
// Linux console, whose Shift adds ten to the key's number).
enum class KeyNumbering : std::uint8_t { Xterm, ShiftAddsTen };

// clang-format off
enum class KeyName : std::uint8_t {
    Character,  // a character code: see DecodedKey::character
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
    Center,   // the keypad's middle key without Num Lock
    BackTab,  // Shift+Tab
};
// clang-format on

// Modifier bits, as a terminal reports them.
enum Modifier : std::uint8_t { shiftKey = 1, altKey = 2, ctrlKey = 4 };

// The key sequences a terminal type sends, beyond the built-in grammar: its terminfo strings,
// read in the terminal's own numbering of function keys.
struct KeyTable {
    struct Entry {
        std::string bytes;
        KeyName key;
        std::uint8_t modifiers;
    };
    KeyNumbering numbering = KeyNumbering::Xterm;
    std::vector<Entry> entries;
};

// The table for a terminal type, from its terminfo entry when there is one (nullptr: built-in
// sequences only). The numbering is the entry's own when it shows one, else the type's name
// decides.
KeyTable makeKeyTable(std::string_view terminalType, const TerminfoKeys* terminfo);

// One decoded key press.
struct DecodedKey {
    int functionKey;  // 1-10 for F1 to F10 with any modifiers held, else 0
    KeyCode code;     // what the keyboard queue gets when the press is not taken
};

enum class DecodeStatus : std::uint8_t {
    Key,       // a key: length bytes make it
    NeedMore,  // the bytes so far begin a sequence: wait for more, or for the pause
    Skip,      // length bytes make nothing the keyboard has (unknown sequences, releases)
};

struct DecodeResult {
    DecodeStatus status;
    std::size_t length;
    DecodedKey key;
};

// The key of a keyboard that reports keys rather than bytes (the window's): a named key, or a
// character (13 Enter, 9 Tab, 8 Backspace, 27 Escape), each with its modifiers, as the terminal's
// bytes for the same key decode. Status Skip when the PC has no code for it.
DecodeResult namedKeyPress(KeyName key, std::uint8_t modifiers);
DecodeResult characterKeyPress(char32_t character, std::uint8_t modifiers);

// Whether more bytes may still come for the sequence begun; after the pause that tells a lone
// Escape from a sequence, none will, and every incomplete start is resolved.
enum class MoreInput : std::uint8_t { MayFollow, None };

// Decodes the key at the start of input (which is not empty). With MoreInput::None it never
// asks for more.
DecodeResult decodeKey(std::span<const std::uint8_t> input, const KeyTable& table, MoreInput more);

// The pause after an incomplete sequence that makes it final: a lone Escape becomes code 27.
inline constexpr int escapePauseMs = 35;

// Bytes in, keys out, across reads that split sequences anywhere: keeps the incomplete rest.
class KeyStream {
public:
    explicit KeyStream(KeyTable table) : table_(std::move(table)) {}

    // Decodes every complete key of the bytes held and the new ones.
    template <typename Sink>
    void feed(std::span<const std::uint8_t> bytes, Sink&& sink)
    {
        held_.insert(held_.end(), bytes.begin(), bytes.end());
        drain(MoreInput::MayFollow, sink);
    }

    // The input paused: resolves the incomplete rest.
    template <typename Sink>
    void flush(Sink&& sink)
    {
        drain(MoreInput::None, sink);
    }

    // Whether an incomplete sequence waits for more bytes or the pause.
    bool pending() const { return !held_.empty(); }

private:
    template <typename Sink>
    void drain(MoreInput more, Sink& sink)
    {
        std::size_t start = 0;
        while (start < held_.size()) {
            const auto result = decodeKey(std::span(held_).subspan(start), table_, more);
            if (result.status == DecodeStatus::NeedMore) break;
            if (result.status == DecodeStatus::Key) sink(result.key);
            start += result.length;
        }
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(start));
    }

    KeyTable table_;
    std::vector<std::uint8_t> held_;
};

}  // namespace host

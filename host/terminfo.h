#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The key strings and the line-drawing set of a terminal's compiled terminfo entry. We read the
// compiled file ourselves: the format is a short header and four tables, and this keeps the decoder
// free of the global terminal state (and the tty size queries) that the terminfo library's set-up
// carries.
namespace host {

struct TerminfoKeys {
    std::string functionKeys[64];  // kf0 to kf63 by number; empty when absent
    std::string up, down, left, right;
    std::string home, end, insert, deleteKey, pageUp, pageDown;
    std::string backTab;                   // kcbt
    std::string center;                    // kb2, the keypad's middle key
    std::string scrollUp;                  // kri, sent by some for Shift+Up
    std::string scrollDown;                // kind, Shift+Down
    std::string find;                      // kfnd, where some have Home
    std::string select;                    // kslt, where some have End
    bool numbersShiftedKeysByTen = false;  // kf13 is ESC [25~: Shift+F1 is kf11
};

// The alternate character set: the line-drawing characters a terminal has and how to reach them.
struct TerminfoCharset {
    std::string pairs;   // acsc: a line-drawing letter, then the character that draws it
    std::string enter;   // smacs
    std::string leave;   // rmacs
    std::string enable;  // enacs, sent once before the set is first used; often absent
};

// Reads a compiled entry (legacy or 32-bit number format); nullopt when it is not one.
std::optional<TerminfoKeys> parseTerminfo(std::span<const std::uint8_t> compiled);
std::optional<TerminfoCharset> parseTerminfoCharset(std::span<const std::uint8_t> compiled);

// The directories searched for compiled entries, in order: $TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS, then the system's.
std::vector<std::string> terminfoDirectories();

// Reads the entry of a terminal type once and keeps it for the loads below: opening a file can
// wait (a FIFO in a terminfo folder), which the program does before it blocks any signal.
void preloadTerminfo(std::string_view terminalType);

// Finds and reads the entry of a terminal type (the one preloaded, if it is that type); nullopt
// when there is none.
std::optional<TerminfoKeys> loadTerminfo(std::string_view terminalType);
std::optional<TerminfoCharset> loadTerminfoCharset(std::string_view terminalType);

}  // namespace host

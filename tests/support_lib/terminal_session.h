#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// End-to-end test driver: runs a program on a fresh pseudo-terminal of its own (as its
// controlling terminal), feeds the terminal's output to libvterm, and reads the screen back as
// cells with their code page 437 codes and PC colours.
namespace e2e {

using namespace std::chrono_literals;

// SilentPipe: a pipe that stays open and never carries a byte. Unread: a pipe whose other end
// is held open and never read, so that it fills.
enum class StandardInput { Terminal, File, Null, SilentPipe };
enum class StandardOutput { Terminal, Capture, Unread };

struct SessionOptions {
    std::vector<std::string> command;      // empty: the built quorivn
    std::vector<std::string> environment;  // extra NAME=VALUE strings, after the base ones
    std::string term = "xterm-256color";
    std::string colorTerm;  // COLORTERM, unset when empty
    int rows = 25;
    int columns = 80;
    // When set, the program runs under libfaketime with this FAKETIME value and
    // FAKETIME_DONT_FAKE_MONOTONIC=1 (for example "@2026-12-20 09:41:00" or "@... x10"): the
    // program's own timing stays on the real monotonic clock.
    std::string fakeTime;
    StandardInput input = StandardInput::Terminal;
    std::string inputPath;  // with StandardInput::File
    StandardOutput output = StandardOutput::Terminal;
    // What the terminal shows before the program starts, as bytes a shell would have written.
    std::string earlierOutput;
};

// One cell as the emulator shows it, mapped back to the program's terms.
struct Cell {
    std::uint8_t code;        // code page 437 code of the glyph (0 for an unmapped one)
    std::uint8_t foreground;  // PC colour 0-15
    std::uint8_t background;  // PC colour 0-7 (0-15 if the terminal was asked for more)
    bool blink;
};

class TerminalSession {
public:
    explicit TerminalSession(SessionOptions options = {});
    ~TerminalSession();  // kills the program if it still runs
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Types bytes as the terminal would send them.
    void send(std::string_view bytes);

    // The screen as it stands now (after taking in all output so far).
    Cell cell(int row, int column);
    // The cell as the terminal shows it without taking in more output, such as what
    // earlierOutput left before the program's first bytes.
    Cell cellShown(int row, int column);
    std::string rowText(int row);  // the row's 80 codes as bytes
    int cursorRow();               // 1-based
    int cursorColumn();
    bool cursorVisible();

    // Takes in output until the condition holds or the timeout passes; false on timeout.
    bool waitUntil(const std::function<bool(TerminalSession&)>& condition,
                   std::chrono::milliseconds timeout = 10s);
    // Waits until row shows the code page 437 text from column on.
    bool waitForText(int row, int column, std::string_view text,
                     std::chrono::milliseconds timeout = 10s);

    // The bytes on the program's side of the terminal that it has not read yet (the terminal
    // hands sent keys on there a moment after they are sent), and a wait until the program has
    // read every key sent: with the keys taken, a key sent next is handled after them.
    int unreadInput();
    bool waitUntilInputTaken(std::chrono::milliseconds timeout = 10s);

    // Waits for the program to end: its exit code, or 128 + signal; nullopt on timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = 10s);

    // What the program wrote to standard output (StandardOutput::Capture).
    std::string standardOutput();
    // Every byte the program wrote to the terminal so far.
    const std::string& terminalBytes();

    // The terminal's modes as the program left them, and as they were set before it started.
    termios terminalModes();
    const termios& initialModes() const;

    int pid() const;

    // Resizes the terminal as a window would: the program gets SIGWINCH.
    void resize(int rows, int columns);

    // Holds the program's output to the terminal back, as flow control or a suspended window
    // does: its writes find no room. Released again with false.
    void holdOutput(bool held);
    // Closes this side of the pseudo-terminal, as a closed window or a lost connection does: the
    // program's side is hung up.
    void hangUp();
    // Closes the reading end of the captured standard output, as a reader that has had enough.
    void closeStandardOutput();
    // Whether the unread standard output (StandardOutput::Unread) takes nothing more: a write to
    // it that is not yet done waits for room.
    bool standardOutputFull();
    // The modes of the program's side of the terminal set from outside, as a shell does for a
    // stopped job, and text written on the screen as the shell writes it.
    void setModesFromOutside(const termios& modes);
    void writeFromOutside(std::string_view bytes);
    // The screen as UTF-8 text, one line per row, for failure messages.
    std::string screenDump();

private:
    struct State;
    State* state_;
};

// The program run when SessionOptions::command is empty: the first of the environment variable
// QUORIVN_BINARY, the path given here (e2e tests give their build's quorivn, below), quorivn next
// to or one folder above the running test program, and build/quorivn.
void setDefaultBinary(std::string path);

// Whether two sets of terminal modes agree in every flag and control character.
bool sameModes(const termios& a, const termios& b);

#ifdef QUORIVN_BINARY
namespace detail {
inline const bool defaultBinaryGiven = (setDefaultBinary(QUORIVN_BINARY), true);
}
#endif

// Byte sequences of keys as xterm sends them.
namespace keys {
inline constexpr std::string_view f1 = "\x1bOP";
inline constexpr std::string_view f2 = "\x1bOQ";
inline constexpr std::string_view f10 = "\x1b[21~";
inline constexpr std::string_view shiftF1 = "\x1b[1;2P";
inline constexpr std::string_view ctrlF10 = "\x1b[21;5~";
inline constexpr std::string_view altF10 = "\x1b[21;3~";
inline constexpr std::string_view space = " ";
inline constexpr std::string_view enter = "\r";
inline constexpr std::string_view escape = "\x1b";
inline constexpr std::string_view ctrlC = "\x03";
}  // namespace keys

}  // namespace e2e

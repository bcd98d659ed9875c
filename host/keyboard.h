#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// Keyboard interception: a reader thread takes every byte from the terminal, decodes keys, takes
// the presses of trapped function keys and hands every other key to a bounded keyboard queue as
// PC codes.
namespace host {

inline constexpr int functionKeyCount = 10;  // F1 to F10, numbered 1 to 10

// Raised whenever the trap poll may have something to do (a press was taken, a signal arrived);
// the program's thread lowers it. A poll that finds it lowered costs one relaxed load. The
// reader sets a press mark and then raises the flag, both sequentially consistent: lowered by
// a sequentially consistent store before the marks are taken, no press is lost.
extern std::atomic<bool> pollFlag;

// Reads and clears the press mark of function key 1-10 in one atomic exchange.
bool takePressMark(int key);

// Records a taken press of function key 1-10 as the reader does: sets its press mark, then
// raises pollFlag.
void markPress(int key);

// Whether presses of function key 1-10 are taken (its trap is on or suspended) or go to the
// keyboard queue like any other key.
void setKeyTaken(int key, bool taken);

// One key of the keyboard queue: its character code, or 0 and its PC scan code.
struct KeyCode {
    std::uint8_t bytes[2];
    std::uint8_t length;  // 1 or 2
};

// Hands a key press of a keyboard other than the terminal's (the window's, from its own thread)
// on as the reader hands on a decoded one: a taken function key's press is marked, any other
// key is queued. functionKey 1-10, or 0 for any other key.
void deliverKeyPress(int functionKey, const KeyCode& code);

// The display went away (its window closed, its server gone): the program ends as when the
// terminal hangs up, by SIGHUP. Callable from any thread whose end signals are blocked.
void reportDisplayLost();

// Keys the keyboard queue holds, as on the PC; a key beyond them is dropped.
inline constexpr int keyQueueCapacity = 15;

// Blocks fourteen signals in the calling thread, so that they are taken only by the reader
// (through a signalfd) and never interrupt a write to the terminal: the eleven end signals
// (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
// SIGPWR), SIGWINCH, SIGTSTP and SIGCONT. Threads inherit the mask: call it from the main thread
// before any other thread starts. prepareKeyboard calls it too; they stay blocked after
// stopKeyboard.
void blockEndSignals();

// Makes the descriptors the reader needs (its signalfd and eventfds, and the end's), so that
// the program can refuse to start before it takes the terminal; also blocks the signals. False,
// with a reason in whyNot, when one cannot be made.
bool prepareKeyboard(std::string& whyNot);

// Starts the reader thread on the terminal (terminalFd(), keys of $TERM); it also takes the
// signals above. Call it before other threads start, or call blockEndSignals first. False, with
// a reason in whyNot, when a descriptor or the thread cannot be made.
bool startKeyboard(std::string& whyNot);
// The same on any file descriptor and terminal type (a pty in tests).
bool startKeyboardOn(int fd, std::string_view terminalType, std::string& whyNot);
void startKeyboardOn(int fd, std::string_view terminalType);
// Stops it (the interception is removed), waiting for it half a second at most. Press marks,
// the queue and a pending end stay.
void stopKeyboard();

// Takes the oldest key of the queue without waiting; false when it is empty.
bool takeKey(KeyCode& key);
// Empties the queue.
void emptyKeyQueue();
// Waits for one key and takes it; false if the program is to end instead (a terminating
// signal or the terminal lost).
bool waitForKey(KeyCode& key);

// Gives up the processor until the poll flag is raised, a key is queued, or about maxMs
// milliseconds (measured on the monotonic clock) have passed. Only keys queued since the queue
// was last looked at (takeKey, emptyKeyQueue or the end of a wait) end it, so that keys left
// waiting do not turn the wait into a busy loop.
void waitForEvent(int maxMs);

// The end signal that arrived (one of the eleven above), or a hang-up of the terminal reported
// as SIGHUP; 0 when none. If the program has not ended about two seconds
// after it, the reader restores the terminal and ends the process by the signal.
int pendingEndSignal();

}  // namespace host

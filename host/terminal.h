#pragma once

#include <cstdint>
#include <string>

#include "host/display_cell.h"

// The display: the program's 80 x 25 cells drawn on the controlling terminal (/dev/tty), so that
// standard output carries only the program's own lines even when it is redirected.
namespace host {

inline constexpr int displayRows = 25;
inline constexpr int displayColumns = 80;

// Opens /dev/tty read-write (close-on-exec, without taking it as controlling terminal) and
// changes nothing on it yet, so that what needs its descriptor can be made before the terminal
// is taken. False, with a reason in whyNot and errno set, when there is no terminal or no
// descriptor left for it (EMFILE, ENFILE).
bool findTerminal(std::string& whyNot);

// Finds the terminal if that is not done yet, saves its modes and puts it in raw mode. False,
// with a reason in whyNot, when there is no terminal.
bool openTerminal(std::string& whyNot);

// The same on a terminal the caller has opened already (tests and benchmarks use a pty of their
// own); the display keeps the descriptor.
bool openTerminalOn(int terminal, std::string& whyNot);

// The terminal's file descriptor, -1 before findTerminal or openTerminal.
int terminalFd();

// Shows cells firstIndex to lastIndex (row-major, inclusive) of the 2,000 given: one write that
// carries only the cells that differ from what the terminal shows. The first call also hides
// the cursor.
void drawCells(const DisplayCell* cells, int firstIndex, int lastIndex);

// Draws the whole visible screen again from the last cells given (after a resize).
void redrawDisplay();

// For the reader thread, which must never wait for the program's thread nor long for the
// terminal. Busy: nothing done, a draw is under way; Partly: the terminal took only part, the
// rest waits for tryFlushDisplay. Either way the caller tries again later.
enum class DrawResult { Busy, Partly, Done };
DrawResult tryRedrawDisplay();
DrawResult tryFlushDisplay();

// Shows the cursor at a position of the grid (column 81 shows as 80), in the default colours.
void showCursorAt(int row, int column);

// Standard output went to the terminal too: where the cursor stands and what the cells show are
// no longer known, so later draws write their cells in full and place the cursor afresh.
void terminalWrittenElsewhere();

// Hands the terminal back: saved modes, default colours, cursor visible. Runs once; safe to call
// again, and async-signal-safe, so that crash and signal paths can use it. Never blocks on a
// terminal that reads nothing: its write gives up after a moment, the modes are set anyway.
void restoreTerminal();

// Stop and continue: the terminal in its saved modes with the cursor shown while the program is
// stopped, then the program's modes again and the whole screen drawn anew.
void suspendTerminal();
DrawResult resumeTerminal();

// The program is ending: from now on nothing waits long for the terminal or for standard input
// and output. Writes to a terminal that takes nothing give up after a moment, and waits for
// standard input return. Async-signal-safe; only the first call counts.
void announceEnd();
bool endAnnounced();
// Readable once the end is announced, so that a wait can watch it with poll.
int endAnnouncementFd();

// Writes all of it to a descriptor of ours, waiting for room as long as the program is not
// ending; once it is, for a moment at most. False if not all of it went.
bool writeWithinEnd(int descriptor, const char* data, std::size_t length);

}  // namespace host

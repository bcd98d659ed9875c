#pragma once

#include <cstdint>
#include <string>

// The display: the program's 80 x 25 cells drawn on the controlling terminal (/dev/tty), so that
// standard output carries only the program's own lines even when it is redirected.
namespace host {

// One cell as the console holds it: a code page 437 code and a PC attribute byte.
struct DisplayCell {
    std::uint8_t code;
    std::uint8_t attribute;
};
inline constexpr int displayRows = 25;
inline constexpr int displayColumns = 80;

// Opens /dev/tty read-write (close-on-exec, without taking it as controlling terminal), saves
// its modes and puts it in raw mode. False, with a reason in whyNot, when there is no terminal.
bool openTerminal(std::string& whyNot);

// The same on a terminal the caller has opened already (tests and benchmarks use a pty of their
// own); the display keeps the descriptor.
bool openTerminalOn(int terminal, std::string& whyNot);

// The terminal's file descriptor, -1 before openTerminal.
int terminalFd();

// Shows cells firstIndex to lastIndex (row-major, inclusive) of the 2,000 given: one write that
// carries only the cells that differ from what the terminal shows. The first call also hides
// the cursor.
void drawCells(const DisplayCell* cells, int firstIndex, int lastIndex);

// Draws the whole visible screen again from the last cells given (after a resize).
void redrawDisplay();

// Shows the cursor at a position of the grid (column 81 shows as 80), in the default colours.
void showCursorAt(int row, int column);

// Moves the terminal's cursor (still hidden) to a grid position and resets the colours, so that
// what is written to standard output next on the same terminal appears there.
void placeCursorForOutput(int row, int column);

// Standard output went to the terminal too: where the cursor stands and what the cells show are
// no longer known, so later draws write their cells in full and place the cursor afresh.
void terminalWrittenElsewhere();

// Hands the terminal back: saved modes, default colours, cursor visible. Runs once; safe to call
// again, and async-signal-safe, so that crash and signal paths can use it.
void restoreTerminal();

}  // namespace host

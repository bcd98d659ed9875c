#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support_lib/terminal_session.h"

// Expected screens for the end-to-end tests, built from the screens' layout tables, cell by
// cell, independently of the program's own texts.
namespace e2e {

struct ExpectedScreen {
    std::array<Cell, 25 * 80> cells;

    ExpectedScreen();  // every cell a space in 7 on 0
    Cell& at(int row, int column) { return cells[(row - 1) * 80 + column - 1]; }
    const Cell& at(int row, int column) const { return cells[(row - 1) * 80 + column - 1]; }
    // Puts code page 437 text from a position, in a colour.
    void put(int row, int column, std::string_view text, std::uint8_t foreground,
             std::uint8_t background = 0, bool blink = false);
};

// Code page 437 text: a run of count copies of one code.
std::string run(std::uint8_t code, int count);

// The main screen as drawn, before the clock writes row 1.
ExpectedScreen mainScreen();

// The information page. It is cleared in the colours current when it is entered: yellow when
// F2 is taken in the idle loop, white when it is taken right after a new drawing.
ExpectedScreen infoScreen(std::uint8_t clearedForeground = 14);

// The differences between the session's screen and the expected one, as readable lines ("" when
// they agree), looking only at rows first to last and skipping the clock's cells when asked.
enum class Clock { Compare, Skip };
std::string screenDifferences(TerminalSession& session, const ExpectedScreen& expected,
                              Clock clock = Clock::Compare, int firstRow = 1, int lastRow = 25);

// Waits until the main screen is complete and the clock has been written once.
bool waitForMainScreen(TerminalSession& session, std::chrono::milliseconds timeout = 20s);

}  // namespace e2e

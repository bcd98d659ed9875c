#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/display_cell.h"

// The program's display memory: 25 rows of 80 cells, the cursor and the current colours.
// Positions count from 1 at the top left; column 81 means "just wrote column 80, line advance
// pending".
struct TextScreen {
    static constexpr int rowCount = 25;
    static constexpr int columnCount = 80;
    static constexpr int lastScrollRow = 24;  // rows 1 to 24 scroll; row 25 never does
    static constexpr int cellCount = rowCount * columnCount;

    std::array<host::DisplayCell, cellCount> cells{};
    std::int16_t cursorRow = 1;
    std::int16_t cursorColumn = 1;
    std::int16_t foreground = 7;
    std::int16_t background = 0;
    std::uint8_t attribute = 7;

    static constexpr int indexOf(int row, int column)
    {
        return (row - 1) * columnCount + column - 1;
    }
    host::DisplayCell& at(int row, int column) { return cells[indexOf(row, column)]; }
    const host::DisplayCell& at(int row, int column) const { return cells[indexOf(row, column)]; }
};

// Told of every console operation's effect as the operation ends, so that a display can show
// it at once. The console knows nothing of what is behind it.
//
// An observer that needs to look at the screen only now and then, not after every operation,
// keeps a log instead: while it has one, the console writes the range of every operation that
// changed cells into it, inline, and calls the observer only when the log reaches its mark. The
// observer owns the log and keeps mark after next within it; the console only moves next on.
class ScreenObserver {
public:
    virtual ~ScreenObserver() = default;
    // Cells with indexes firstIndex to lastIndex (inclusive, row-major) may have changed; told
    // of each operation while the observer keeps no log.
    virtual void cellsChanged(const TextScreen& screen, int firstIndex, int lastIndex) = 0;
    // The program has ended: show the cursor again at screen.cursorRow, screen.cursorColumn.
    virtual void consoleRestored(const TextScreen& screen) = 0;

    // Cells firstIndex to lastIndex (inclusive, row-major) in one log entry.
    static constexpr std::uint32_t packedRange(int firstIndex, int lastIndex)
    {
        return std::uint32_t(firstIndex) << 16 | std::uint32_t(lastIndex);
    }
    static constexpr int firstOf(std::uint32_t range) { return int(range >> 16); }
    static constexpr int lastOf(std::uint32_t range) { return int(range & 0xFFFF); }

    // What the console does after each operation that changed cells.
    void operationEnded(const TextScreen& screen, int firstIndex, int lastIndex)
    {
        if (next_ == nullptr) {
            cellsChanged(screen, firstIndex, lastIndex);
            return;
        }
        record(screen, packedRange(firstIndex, lastIndex));
    }

    // One entry into the log, which the observer keeps.
    void record(const TextScreen& screen, std::uint32_t range)
    {
        *next_++ = range;
        if (next_ == mark_) [[unlikely]]
            markReached(screen);
    }

protected:
    // The log has reached the mark: the screen shows every operation logged so far. Sets the
    // mark further on (and next back, if the log is full).
    virtual void markReached(const TextScreen&) {}

    std::uint32_t* next_ = nullptr;  // no log while null
    std::uint32_t* mark_ = nullptr;
};

// Sets the observer (nullptr for none). Not owned.
void setScreenObserver(ScreenObserver* observer);

// The one screen of the program, read-only.
const TextScreen& textScreen();

enum class LineEnd : bool { No, Yes };

// Clears all 25 rows in the current attribute and puts the cursor at row 1, column 1.
void clearScreen();

// Moves the cursor; a missing argument keeps its value. A row outside 1-25 or a column outside
// 1-80 raises "Illegal function call" and changes nothing.
void locate(std::optional<std::int16_t> row, std::optional<std::int16_t> column);

// Sets the foreground (0-31, 16 and up blink) and optionally the background (0-15) and
// recomputes the current attribute. Out of range, or no argument at all: "Illegal function call".
void setColor(std::optional<std::int16_t> foreground,
              std::optional<std::int16_t> background = std::nullopt);

// Writes the text at the cursor after the fit test, then a line advance if lineEnd says so.
void printText(std::string_view text, LineEnd lineEnd);

// Writes the text character by character without the fit test (the picture's print), then a
// line advance if lineEnd says so, reported to the observer as one operation.
void writeText(std::string_view text, LineEnd lineEnd);

// The PC's teletype output, the way standard output reaches the display: at the cursor, a
// carriage return goes to column 1 and a line feed one row down, the whole screen scrolling up
// from row 25 (the new row blank in the attribute under the cursor); a backspace goes one
// column back and a bell writes nothing. Any other code goes into its cell, which keeps its
// attribute, and the cursor moves on, to the next row after column 80.
void writeTeletype(std::string_view bytes);

// The one-character text of a code 0-255; any other code raises "Illegal function call".
std::string charText(std::int16_t code);

// The console's last step at program end: the cells stay, the cursor is shown again.
void restoreConsole();

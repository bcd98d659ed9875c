/*
 * Keeps an 80 by 25 text screen in memory and changes it through cursor, colour and output
 * operations that all work on the shared consoleScreen. Output comes in two styles: printText and
 * writeText go through writeCharacters, which scrolls rows 1 to 24 and delays the wrap after
 * column 80, while writeTeletype wraps at once and scrolls all 25 rows. Each writing operation
 * gathers its touched cells in a ChangedCells and reports them once, after cells and cursor have
 * their final values. Moving the cursor or setting colours reports nothing, so an observer reads
 * those from the screen it is handed.
 */
#include "console/text_screen.h"

#include <algorithm>

#include "console/screen_state.h"
#include "support/runtime_error.h"

TextScreen consoleScreen;

namespace {

ScreenObserver* observer = nullptr;

constexpr int pendingColumn = TextScreen::columnCount + 1;  // just wrote column 80
constexpr int scrollRegionLastIndex = TextScreen::lastScrollRow * TextScreen::columnCount - 1;

// The cells one operation has touched, so that the observer hears of them once, at the end.
class ChangedCells {
public:
    void addRange(int first, int last)
    {
        first_ = std::min(first_, first);
        last_ = std::max(last_, last);
    }
    void report() const
    {
        // The starting values form an empty range (2000 > -1), so an operation that touched no
        // cell, such as printing an empty text without a line end, stays silent.
        if (first_ > last_) return;
        if (observer != nullptr) observer->operationEnded(consoleScreen, first_, last_);
    }

private:
    int first_ = TextScreen::cellCount;
    int last_ = -1;
};

void scrollRegionUp(ChangedCells& changed)
{
    auto& cells = consoleScreen.cells;
    const auto rowStart = [&](int row) { return cells.begin() + TextScreen::indexOf(row, 1); };
    // Copying forward is sound although the ranges overlap, because each row moves to a lower
    // index. The source ends where row 25 begins, so that row stays as it is.
    std::copy(rowStart(2), rowStart(TextScreen::lastScrollRow + 1), rowStart(1));
    std::fill(rowStart(TextScreen::lastScrollRow), rowStart(TextScreen::lastScrollRow + 1),
              host::DisplayCell{32, consoleScreen.attribute});
    changed.addRange(0, scrollRegionLastIndex);
}

// Row 25 lies outside the scroll region: an advance from it scrolls rows 1 to 24 just as an
// advance from row 24 does.
void advanceLine(ChangedCells& changed)
{
    // Also clears a pending wrap: a text that ends in column 80 and has a line end advances once,
    // leaving no blank row.
    consoleScreen.cursorColumn = 1;
    if (consoleScreen.cursorRow >= TextScreen::lastScrollRow) {
        scrollRegionUp(changed);
        consoleScreen.cursorRow = TextScreen::lastScrollRow;
    } else {
        ++consoleScreen.cursorRow;
    }
}

// Writes the characters one by one, a line's worth at a time. The wrap after column 80 waits
// for the next character, so filling the bottom-right cell of the scroll region never scrolls
// by itself.
void writeCharacters(std::string_view text, ChangedCells& changed)
{
    std::size_t done = 0;
    while (done < text.size()) {
        if (consoleScreen.cursorColumn == pendingColumn) advanceLine(changed);
        // At least 1 here, since a pending wrap has just been carried out, so each pass makes
        // progress. 100 characters from column 61 go out as 20, leaving column 81, then an advance
        // and the remaining 80.
        const auto room = static_cast<std::size_t>(pendingColumn - consoleScreen.cursorColumn);
        const auto run = std::min(room, text.size() - done);
        const int index = TextScreen::indexOf(consoleScreen.cursorRow, consoleScreen.cursorColumn);
        host::DisplayCell* cell = &consoleScreen.cells[index];
        for (std::size_t i = 0; i < run; ++i)
            cell[i] = {static_cast<std::uint8_t>(text[done + i]), consoleScreen.attribute};
        changed.addRange(index, index + static_cast<int>(run) - 1);
        consoleScreen.cursorColumn = static_cast<std::int16_t>(consoleScreen.cursorColumn + run);
        done += run;
    }
}

void teletypeLineFeed(ChangedCells& changed)
{
    if (consoleScreen.cursorRow < TextScreen::rowCount) {
        ++consoleScreen.cursorRow;
        return;
    }
    // A pending column 81 would index the first cell of the next row, and from row 25 index 2000,
    // one past the array.
    const int column = std::min<int>(consoleScreen.cursorColumn, TextScreen::columnCount);
    // Held by value and taken before the copy, which overwrites the cell under the cursor.
    const host::DisplayCell blank{32, consoleScreen.at(consoleScreen.cursorRow, column).attribute};
    auto& cells = consoleScreen.cells;
    std::copy(cells.begin() + TextScreen::columnCount, cells.end(), cells.begin());
    std::fill(cells.end() - TextScreen::columnCount, cells.end(), blank);
    changed.addRange(0, TextScreen::cellCount - 1);
}

bool inRange(std::int16_t value, int low, int high) { return value >= low && value <= high; }

}  // namespace

void setScreenObserver(ScreenObserver* newObserver) { observer = newObserver; }

const TextScreen& textScreen() { return consoleScreen; }

void clearScreen()
{
    consoleScreen.cells.fill(host::DisplayCell{32, consoleScreen.attribute});
    consoleScreen.cursorRow = 1;
    consoleScreen.cursorColumn = 1;
    ChangedCells changed;
    changed.addRange(0, TextScreen::cellCount - 1);
    changed.report();
}

void locate(std::optional<std::int16_t> row, std::optional<std::int16_t> column)
{
    // Both arguments are checked before either is stored, so an error leaves the cursor untouched.
    // Column 81 can't be set here, but moving only the row keeps a pending wrap.
    if ((row && !inRange(*row, 1, TextScreen::rowCount)) ||
        (column && !inRange(*column, 1, TextScreen::columnCount)))
        raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    if (row) consoleScreen.cursorRow = *row;
    if (column) consoleScreen.cursorColumn = *column;
}

void setColor(std::optional<std::int16_t> foreground, std::optional<std::int16_t> background)
{
    if (!foreground || !inRange(*foreground, 0, 31) || (background && !inRange(*background, 0, 15)))
        raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    consoleScreen.foreground = *foreground;
    if (background) consoleScreen.background = *background;
    const int blink = consoleScreen.foreground >= 16 ? 128 : 0;
    // Background 8 to 15 is accepted but shows as 0 to 7, as bit 7 holds the blink. Foreground 30
    // on background 1 gives 16 + 14 + 128 = 158; the largest result, 255, still fits the byte.
    consoleScreen.attribute = static_cast<std::uint8_t>((consoleScreen.background % 8) * 16 +
                                                        consoleScreen.foreground % 16 + blink);
}

void printText(std::string_view text, LineEnd lineEnd)
{
    ChangedCells changed;
    // From column 75 the room is 6, so a text of seven characters moves to the next row. With a
    // wrap pending the room is 0 and any text but an empty one advances.
    const auto room = static_cast<std::size_t>(pendingColumn - consoleScreen.cursorColumn);
    // A text that does not fit on the rest of the line starts on the next one, unless the line
    // is empty anyway.
    if (text.size() > room && consoleScreen.cursorColumn != 1) advanceLine(changed);
    writeCharacters(text, changed);
    if (lineEnd == LineEnd::Yes) advanceLine(changed);
    changed.report();
}

void writeText(std::string_view text, LineEnd lineEnd)
{
    ChangedCells changed;
    writeCharacters(text, changed);
    if (lineEnd == LineEnd::Yes) advanceLine(changed);
    changed.report();
}

void writeTeletype(std::string_view bytes)
{
    constexpr char bell = 7, backspace = 8, lineFeed = 10, carriageReturn = 13;
    ChangedCells changed;
    for (const char byte : bytes) {
        switch (byte) {
            case carriageReturn:
                consoleScreen.cursorColumn = 1;
                break;
            case lineFeed:
                teletypeLineFeed(changed);
                break;
            case backspace:
                // From the pending column 81 this lands on column 80; at column 1 the cursor stays
                // put.
                consoleScreen.cursorColumn = static_cast<std::int16_t>(
                    std::clamp<int>(consoleScreen.cursorColumn - 1, 1, TextScreen::columnCount));
                break;
            case bell:
                break;
            default: {
                // Only a cursor left at column 81 by printText or writeText gets here; this
                // routine's own wrap below never leaves it there.
                if (consoleScreen.cursorColumn == pendingColumn) {
                    consoleScreen.cursorColumn = 1;
                    teletypeLineFeed(changed);
                }
                const int index =
                    TextScreen::indexOf(consoleScreen.cursorRow, consoleScreen.cursorColumn);
                consoleScreen.cells[index].code = static_cast<std::uint8_t>(byte);
                changed.addRange(index, index);
                if (++consoleScreen.cursorColumn > TextScreen::columnCount) {
                    consoleScreen.cursorColumn = 1;
                    teletypeLineFeed(changed);
                }
            }
        }
    }
    changed.report();
}

std::string charText(std::int16_t code)
{
    if (!inRange(code, 0, 255)) raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    // Code 0 gives a text of length 1 holding a zero character, not an empty one.
    return std::string(1, static_cast<char>(code));
}

void restoreConsole()
{
    if (observer != nullptr) observer->consoleRestored(consoleScreen);
}

#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "host/terminal.h"

namespace fakes {

// A display that keeps what is drawn on it: the cells as the terminal would show them, how many
// draws there were, and where the cursor was last shown.
class RecordingDisplay final {
public:
    RecordingDisplay();
    RecordingDisplay(const RecordingDisplay&) = delete;
    RecordingDisplay& operator=(const RecordingDisplay&) = delete;

    void drawCells(const host::DisplayCell* cells, int firstIndex, int lastIndex);
    void showCursorAt(int row, int column);

    // Row and column from 1; blank cells (a space in 7 on 0) where nothing was drawn.
    const host::DisplayCell& cell(int row, int column) const;
    // The row's 80 codes, or columns from to to of it.
    std::string rowText(int row, int from = 1, int to = host::displayColumns) const;

    int draws() const { return draws_; }
    // Called before each draw takes effect, with the range it draws. May throw to end the
    // routine that draws.
    std::function<void(int firstIndex, int lastIndex)> beforeDraw;

    std::optional<std::pair<int, int>> shownCursor() const { return cursor_; }
    // Called as the cursor is shown.
    std::function<void(int row, int column)> onShowCursor;

private:
    std::array<host::DisplayCell, host::displayRows * host::displayColumns> cells_;
    int draws_ = 0;
    std::optional<std::pair<int, int>> cursor_;
};

}  // namespace fakes

/*
 * Stores drawn cells in a flat, row-major array that starts out blank.
 */
#include "tests/fakes/fake_display.h"

namespace fakes {

RecordingDisplay::RecordingDisplay() { cells_.fill({32, 7}); }

void RecordingDisplay::drawCells(const host::DisplayCell* cells, int firstIndex, int lastIndex)
{
    if (beforeDraw) beforeDraw(firstIndex, lastIndex);
    // The source is indexed like the stored screen, so it must point at the screen's first cell;
    // lastIndex is included.
    for (int i = firstIndex; i <= lastIndex; ++i) cells_[i] = cells[i];
    ++draws_;
}

void RecordingDisplay::showCursorAt(int row, int column)
{
    cursor_ = {row, column};
    if (onShowCursor) onShowCursor(row, column);
}

const host::DisplayCell& RecordingDisplay::cell(int row, int column) const
{
    // Row 2, column 1 gives index 80; at() throws beyond the array.
    return cells_.at((row - 1) * host::displayColumns + column - 1);
}

std::string RecordingDisplay::rowText(int row, int from, int to) const
{
    std::string text;
    for (int column = from; column <= to; ++column)
        text += static_cast<char>(cell(row, column).code);
    return text;
}

}  // namespace fakes

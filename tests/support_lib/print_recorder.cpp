/*
 * Turns each change of the screen's cells into a Print with one-based row and column, and ends a
 * recording by throwing.
 */
#include "tests/support_lib/print_recorder.h"

std::ostream& operator<<(std::ostream& out, const Print& print)
{
    return out << "(" << print.row << ", " << print.column << ") \"" << print.text
               << "\" attribute " << int(print.attribute);
}

void PrintRecorder::cellsChanged(const TextScreen& screen, int firstIndex, int lastIndex)
{
    // Tested before anything is stored, so the print that ends the recording is not in prints.
    if (endsAt_(firstIndex)) throw RecordingEnded{};
    std::string text;
    for (int index = firstIndex; index <= lastIndex; ++index)
        text += static_cast<char>(screen.cells[index].code);
    prints.push_back({firstIndex / TextScreen::columnCount + 1,
                      firstIndex % TextScreen::columnCount + 1, text,
                      screen.cells[firstIndex].attribute});
}

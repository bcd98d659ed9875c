#pragma once

#include <string>

#include "host/cp437.h"
#include "host/terminal.h"

// The plainest way to show cells: every cell of a range with its own cursor position and its
// full colours. The yardstick for what the display's renderer saves, and an oracle for what it
// must show.
namespace naive_display {

inline void draw(const host::DisplayCell* cells, int firstIndex, int lastIndex, int rows,
                 int columns, std::string& out)
{
    static constexpr int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int index = firstIndex; index <= lastIndex; ++index) {
        const int row = index / host::displayColumns;
        const int column = index % host::displayColumns;
        if (row >= rows || column >= columns) continue;
        const host::DisplayCell cell = cells[index];
        const int foreground = cell.attribute & 15;
        const int background = (cell.attribute >> 4) & 7;
        out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
        out += (cell.attribute & 0x80) ? "\x1b[0;5;" : "\x1b[0;";
        out += std::to_string((foreground < 8 ? 30 : 90) + ansiOfPc[foreground & 7]) + ";" +
               std::to_string(40 + ansiOfPc[background]) + "m";
        host::appendUtf8(out, host::cp437Unicode[cell.code]);
    }
}

}  // namespace naive_display

#include "tests/fakes/program_fakes.h"

#include <cstdio>

#include "console/display_link.h"
#include "console/number_list.h"
#include "console/text_screen.h"

namespace fakes {

namespace {

void startAfresh()
{
    resetTextScreen();
    resetKeyTraps();
    rewindNumberList();
}

}  // namespace

ProgramFakes::ProgramFakes()
{
    startAfresh();
    showConsoleOnDisplay();
}

ProgramFakes::~ProgramFakes()
{
    setScreenObserver(nullptr);
    startAfresh();
}

bool runUntilStopped(Handler routine)
{
    for (auto next = routine;;) {
        try {
            next();
            return false;
        } catch (const HandlerEntry& entry) {
            next = entry.handler;
        } catch (const StopHere&) {
            return true;
        }
    }
}

std::string screenDifferences(const RecordingDisplay& display, const e2e::ExpectedScreen& expected,
                              int firstRow, int lastRow)
{
    constexpr int linesShown = 8;
    std::string lines;
    int differing = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 1; column <= host::displayColumns; ++column) {
            const auto shown = display.cell(row, column);
            const auto& want = expected.at(row, column);
            const int attribute =
                want.foreground % 16 + (want.background % 8) * 16 + (want.blink ? 128 : 0);
            if (shown.code == want.code && shown.attribute == attribute) continue;
            if (++differing > linesShown) continue;
            char line[96];
            std::snprintf(line, sizeof line,
                          "row %d column %d: code %d attribute %02X, not %d %02X\n", row, column,
                          shown.code, shown.attribute, want.code, attribute);
            lines += line;
        }
    }
    if (differing > linesShown)
        lines += "and " + std::to_string(differing - linesShown) + " cells more\n";
    return lines;
}

}  // namespace fakes

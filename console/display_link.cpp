/*
 * Passes the text screen's change notices on to the host terminal through one stateless observer.
 */
#include "console/display_link.h"

#include "console/text_screen.h"
#include "host/terminal.h"

namespace {

class DisplayLink final : public ScreenObserver {
public:
    void cellsChanged(const TextScreen& screen, int firstIndex, int lastIndex) override
    {
        host::drawCells(screen.cells.data(), firstIndex, lastIndex);
    }
    void consoleRestored(const TextScreen& screen) override
    {
        host::showCursorAt(screen.cursorRow, screen.cursorColumn);
    }
};

// Static storage keeps the pointer handed to setScreenObserver valid after showConsoleOnDisplay
// returns.
DisplayLink link;

}  // namespace

void showConsoleOnDisplay() { setScreenObserver(&link); }

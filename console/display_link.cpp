/*
 * Passes screen events on to the host's display: changed cells as an index range over the screen's
 * own buffer, a restored console as its cursor position.
 */
#include "console/display_link.h"

#include "console/text_screen.h"
#include "host/host_services.h"

namespace {

class DisplayLink final : public ScreenObserver {
public:
    void cellsChanged(const TextScreen& screen, int firstIndex, int lastIndex) override
    {
        host::hostServices().drawCells(screen.cells.data(), firstIndex, lastIndex);
    }
    void consoleRestored(const TextScreen& screen) override
    {
        host::hostServices().showCursorAt(screen.cursorRow, screen.cursorColumn);
    }
};

// Static, because the observer is registered by address and must outlive that call.
DisplayLink displayLink;

}  // namespace

void showConsoleOnDisplay() { setScreenObserver(&displayLink); }

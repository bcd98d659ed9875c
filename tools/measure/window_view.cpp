/*
 * Passes changes of the screen model on to the host's window, cells as they change and the cursor
 * when the console is restored, or, in a build without the window, answers every request with a
 * reason and null.
 */
#include "tools/measure/window_view.h"

#if QUORIVN_WINDOW
#include "host/host_services.h"
#include "host/window/window_display.h"
#endif

namespace measure {

#if QUORIVN_WINDOW
namespace {

class WindowView final : public ScreenObserver {
public:
    void cellsChanged(const TextScreen& screen, int firstIndex, int lastIndex) override
    {
        services_.drawCells(screen.cells.data(), firstIndex, lastIndex);
    }
    void consoleRestored(const TextScreen& screen) override
    {
        services_.showCursorAt(screen.cursorRow, screen.cursorColumn);
    }

private:
    // Fetched when the view is constructed, which openWindowView does only after the window has
    // been opened.
    host::HostServices services_ = host::windowServices();
};

}  // namespace

std::unique_ptr<ScreenObserver> openWindowView(std::string& whyNot)
{
    if (!host::openWindow(whyNot)) return nullptr;
    return std::make_unique<WindowView>();
}
#else
std::unique_ptr<ScreenObserver> openWindowView(std::string& whyNot)
{
    whyNot = "this build has no window display";
    return nullptr;
}
#endif

}  // namespace measure

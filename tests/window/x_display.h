#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support_lib/terminal_session.h"

// Window tests' side of the display server: an Xvfb of their own, the program's window found
// by its title, keys typed through XTest, the window's pixels read back, and the picture the
// window should show rendered here from cells and the console font, apart from the program's
// own renderer. The X11 headers stay inside the source.
namespace xwin {

using namespace std::chrono_literals;

// 720 x 400 pixels of 0xRRGGBB, row after row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    friend bool operator==(const Picture&, const Picture&) = default;
};

// The 2,000 cells the window should show.
using Cells = std::array<e2e::Cell, 25 * 80>;

// The picture of the cells, with blinking characters shown or hidden: glyphs from the PC
// screen font file, taken in code page order, the ninth column blank but for C0h-DFh.
Picture renderCells(const Cells& cells, bool blinkShown);

// Which cells to compare: all but the clock's when asked, as the terminal tests skip them.
enum class ClockCells { Compare, Skip };

// The cells where two pictures differ, as readable lines, "" when they agree.
std::string pictureDifferences(const Picture& expected, const Picture& shown,
                               ClockCells clock = ClockCells::Skip);

// Whether the picture shows cells first to last column of a row (1-based) as the cells give
// them, blinking characters shown.
bool cellsShown(const Picture& picture, const Cells& cells, int row, int firstColumn,
                int lastColumn);

// The cells of a terminal session's screen.
Cells cellsOf(e2e::TerminalSession& session);

// Writes a picture as a PPM file, for a failure's evidence.
void savePicture(const Picture& picture, const std::string& path);

class XServer {
public:
    // A fresh Xvfb on a free display number, with a screen of the given size; the test fails
    // (throws) when none starts.
    explicit XServer(int width = 1024, int height = 768);
    ~XServer();  // ends the server by its pid
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    std::string name() const;  // ":N", for DISPLAY
    int pid() const { return pid_; }
    // Ends the server now, as a display server that goes away.
    void kill();

    // Waits for a mapped top-level window of that title and puts the pointer, and so the
    // keyboard, in it; 0 on timeout.
    unsigned long waitForWindow(std::string_view title, std::chrono::milliseconds timeout = 20s);
    // The window's size and its pixels now.
    Picture capture(unsigned long window);
    // Waits until the window shows what the check accepts; the last capture in last.
    bool waitForPicture(unsigned long window, const std::function<bool(const Picture&)>& check,
                        Picture& last, std::chrono::milliseconds timeout = 20s);
    // Presses and releases the key named (an X keysym
    // name: "F1", "space", "Return", "c") with the modifier keys named held.
    void pressKey(std::string_view key, std::vector<std::string_view> modifiers = {});
    // Asks the window to close as a window manager does (WM_DELETE_WINDOW).
    void closeWindow(unsigned long window);
    // The title of the window.
    std::string title(unsigned long window);

private:
    int pid_ = -1;
    int number_ = -1;
    void* display_ = nullptr;
};

}  // namespace xwin

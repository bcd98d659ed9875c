/*
 * Sets up a pseudo-terminal with a thread that empties it, then passes screen changes and cursor
 * moves on to the host's drawing functions. open has to succeed before the first change arrives.
 */
#include "tools/measure/pty_display.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/terminal.h"

namespace measure {

bool PtyDisplay::open(std::string& whyNot)
{
    winsize size{};
    size.ws_row = host::displayRows;
    size.ws_col = host::displayColumns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        whyNot = std::string("no pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    // A child process that inherited the slave side would hold it open, and the drainer's read
    // would not end.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    const int master = master_;
    // Without a reader the terminal's buffer would fill and block the writes being measured.
    drainer_ = std::thread([master] {
        char buffer[65536];
        while (read(master, buffer, sizeof buffer) > 0) {
        }
    });
    return host::openTerminalOn(slave_, whyNot);
}

PtyDisplay::~PtyDisplay()
{
    if (slave_ < 0) return;
    host::restoreTerminal();
    // The drainer's read ends once no one holds the other side.
    close(slave_);
    // The master is closed after the join, as the drainer reads from it until then.
    if (drainer_.joinable()) drainer_.join();
    close(master_);
}

void PtyDisplay::cellsChanged(const TextScreen& screen, int firstIndex, int lastIndex)
{
    host::drawCells(screen.cells.data(), firstIndex, lastIndex);
}

void PtyDisplay::consoleRestored(const TextScreen& screen)
{
    host::showCursorAt(screen.cursorRow, screen.cursorColumn);
}

}  // namespace measure

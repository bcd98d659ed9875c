#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "host/screen_renderer.h"

namespace host {

namespace {

int fd = -1;
termios savedModes{};
// Set while the saved modes are still to be handed back; the first restore clears it.
std::atomic<bool> restorePending{false};

// The reader thread redraws after a resize while the program's thread draws: each operation
// builds and writes its bytes under this lock, so the two never interleave.
std::mutex drawing;
std::optional<ScreenRenderer> renderer;
std::string pending;

// Made once, so that the crash paths only write.
constexpr char restoreBytes[] = "\x1b[0m\x1b[?25h";

// Writes all of it; a terminal that has gone away takes nothing more.
void writeAll(const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // Someone made the descriptor non-blocking: wait for room.
            pollfd room{fd, POLLOUT, 0};
            poll(&room, 1, 100);
        } else {
            return;
        }
    }
}

void flushPending()
{
    if (!pending.empty()) writeAll(pending.data(), pending.size());
    pending.clear();
}

void takeTerminalSize()
{
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) size = {};
    renderer->setTerminalSize(size.ws_row, size.ws_col);
}

bool takeTerminal(int terminal, std::string& whyNot)
{
    termios modes{};
    if (tcgetattr(terminal, &modes) != 0) {
        whyNot = std::string("the terminal's modes cannot be read: ") + std::strerror(errno);
        return false;
    }
    savedModes = modes;
    // Raw input: keys arrive byte for byte and unechoed, Ctrl+C as code 3 and Ctrl+Z as 26
    // rather than as signals, Ctrl+S and Ctrl+Q as keys. Output processing stays, except that a
    // line feed is no longer made a carriage return too: the program writes both itself, and
    // its reports reach the terminal byte for byte.
    modes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    modes.c_oflag &= ~ONLCR;
    modes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cflag = (modes.c_cflag & ~(CSIZE | PARENB)) | CS8;
    // The keyboard reader blocks until at least one byte is there.
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    if (tcsetattr(terminal, TCSANOW, &modes) != 0) {
        whyNot = std::string("the terminal's modes cannot be set: ") + std::strerror(errno);
        return false;
    }
    fd = terminal;
    restorePending.store(true);
    std::lock_guard lock(drawing);
    renderer.emplace(glyphSetOfLocale(), colourDepthOfEnvironment(),
                     alternateCharsetOfEnvironment());
    takeTerminalSize();
    return true;
}

}  // namespace

bool openTerminal(std::string& whyNot)
{
    if (fd >= 0) return true;
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        whyNot = std::string("no terminal to draw on (/dev/tty: ") + std::strerror(errno) + ")";
        return false;
    }
    if (!takeTerminal(terminal, whyNot)) {
        close(terminal);
        return false;
    }
    return true;
}

bool openTerminalOn(int terminal, std::string& whyNot)
{
    if (fd >= 0) return true;
    return takeTerminal(terminal, whyNot);
}

int terminalFd() { return fd; }

void drawCells(const DisplayCell* cells, int firstIndex, int lastIndex)
{
    if (fd < 0) return;
    std::lock_guard lock(drawing);
    // The size is taken at start and again by the redraw that follows every resize, not here:
    // this runs for every console operation, in the benchmark's timed loop too.
    renderer->draw(cells, firstIndex, lastIndex, pending);
    flushPending();
}

void redrawDisplay()
{
    if (fd < 0) return;
    std::lock_guard lock(drawing);
    takeTerminalSize();
    renderer->redraw(pending);
    flushPending();
}

void showCursorAt(int row, int column)
{
    if (fd < 0) return;
    std::lock_guard lock(drawing);
    renderer->showCursorAt(row, column, pending);
    flushPending();
}

void placeCursorForOutput(int row, int column)
{
    if (fd < 0) return;
    std::lock_guard lock(drawing);
    char bytes[32];
    const int length = std::snprintf(bytes, sizeof bytes, "\x1b[%d;%dH\x1b[0m", row,
                                     column > displayColumns ? displayColumns : column);
    writeAll(bytes, static_cast<std::size_t>(length));
    renderer->forget();
}

void terminalWrittenElsewhere()
{
    if (fd < 0) return;
    std::lock_guard lock(drawing);
    renderer->forget();
}

void restoreTerminal()
{
    // Only write and tcsetattr: this runs in signal handlers too, perhaps while another
    // thread holds the drawing lock.
    if (!restorePending.exchange(false)) return;
    std::size_t left = sizeof restoreBytes - 1;
    const char* data = restoreBytes;
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n > 0) {
            data += n;
            left -= n;
        } else if (!(n < 0 && errno == EINTR)) {
            break;
        }
    }
    tcsetattr(fd, TCSANOW, &savedModes);
}

}  // namespace host

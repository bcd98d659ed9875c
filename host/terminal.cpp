#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "host/clock.h"
#include "host/screen_renderer.h"

namespace host {

namespace {

int fd = -1;      // the terminal once taken
int opened = -1;  // opened by findTerminal, not taken yet
termios savedModes{};
termios programModes{};
int savedFlags = 0;
// Set while the saved modes are still to be handed back; the first restore clears it.
std::atomic<bool> restorePending{false};

// The end: once announced, waits for room on the terminal or on standard output are short, and
// after one of them gave up, the terminal is taken to read nothing and later writes do not wait.
std::atomic<bool> ending{false};
std::atomic<bool> stalledAtEnd{false};
std::atomic<int> endFd{-1};

// The reader thread redraws after a resize while the program's thread draws: each operation
// builds and writes its bytes under this lock, so the two never interleave. Bytes a write could
// not get rid of stay in pending, ahead of the next ones.
std::mutex drawing;
std::optional<ScreenRenderer> renderer;
std::string pending;

// Made once, when the terminal is taken, so that the crash paths only write: attributes reset,
// the standard character set, the cursor shown.
constexpr char plainRestore[] = "\x1b[0m\x1b[?25h";
char restoreBytes[96] = "\x1b[0m\x1b[?25h";
std::size_t restoreLength = sizeof plainRestore - 1;
constexpr char hideCursor[] = "\x1b[?25l";

constexpr std::int64_t endPatienceNs = 250'000'000;    // for a write once the end is announced
constexpr std::int64_t briefPatienceNs = 100'000'000;  // for the reader thread's writes

// How long a write may wait for room: the program's thread as long as the program runs; the
// reader thread, which must stay free for signals and the backstop, only briefly.
enum class Patience { UntilEnd, Brief };

// Waits until the descriptor has room, or the patience is used up (false). Async-signal-safe.
bool waitForRoom(int descriptor, Patience patience, std::int64_t& giveUpAt)
{
    for (;;) {
        const bool ended = ending.load();
        if (ended && stalledAtEnd.load()) return false;
        if (giveUpAt < 0 && (ended || patience == Patience::Brief))
            giveUpAt = monotonicNanoseconds() + (ended ? endPatienceNs : briefPatienceNs);
        int timeout = -1;
        if (giveUpAt >= 0) {
            const std::int64_t left = giveUpAt - monotonicNanoseconds();
            if (left <= 0) {
                if (ended) stalledAtEnd.store(true);
                return false;
            }
            timeout = static_cast<int>((left + 999'999) / 1'000'000);
        }
        // Until the end is announced its descriptor wakes the wait; after, it is always ready.
        pollfd fds[2] = {
            {descriptor,                POLLOUT, 0},
            {ended ? -1 : endFd.load(), POLLIN,  0}
        };
        const int ready = poll(fds, 2, timeout);
        if (ready > 0 && fds[0].revents != 0) return true;  // room, or an error the write sees
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Writes what it can of the bytes, waiting for room as the patience allows; the count written.
std::size_t writeSome(int descriptor, const char* data, std::size_t length, Patience patience)
{
    std::size_t written = 0;
    std::int64_t giveUpAt = -1;
    while (written < length) {
        const ssize_t n = write(descriptor, data + written, length - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!waitForRoom(descriptor, patience, giveUpAt)) break;
        } else {
            break;  // the terminal has gone away
        }
    }
    return written;
}

void flushPending(Patience patience = Patience::UntilEnd)
{
    if (pending.empty()) return;
    const std::size_t written = writeSome(fd, pending.data(), pending.size(), patience);
    pending.erase(0, written);
}

// Takes the drawing lock within a moment, for the reader's work that cannot be put off; false
// when the program's thread holds it that long (the terminal reads nothing).
bool lockDrawingBriefly()
{
    const std::int64_t giveUpAt = monotonicNanoseconds() + briefPatienceNs * 3;
    while (!drawing.try_lock()) {
        if (monotonicNanoseconds() >= giveUpAt) return false;
        timespec pause{0, 2'000'000};
        nanosleep(&pause, nullptr);
    }
    return true;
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
    if (endAnnouncementFd() < 0) {
        whyNot = std::string("no descriptor for the end: ") + std::strerror(errno);
        return false;
    }
    // The reader may run already: it sees the terminal only once the renderer is there.
    std::lock_guard lock(drawing);
    renderer.emplace(glyphSetOfLocale(), colourDepthOfEnvironment(),
                     alternateCharsetOfEnvironment());
    const std::string leaveCharset = renderer->leaveCharsetBytes();
    if (leaveCharset.size() + sizeof plainRestore <= sizeof restoreBytes) {
        const std::string bytes = "\x1b[0m" + leaveCharset + "\x1b[?25h";
        std::memcpy(restoreBytes, bytes.c_str(), bytes.size() + 1);
        restoreLength = bytes.size();
    }
    if (tcsetattr(terminal, TCSANOW, &modes) != 0) {
        whyNot = std::string("the terminal's modes cannot be set: ") + std::strerror(errno);
        renderer.reset();
        return false;
    }
    programModes = modes;
    fd = terminal;
    // Never blocked in a write: a terminal that reads nothing must not hold the program past
    // its end.
    savedFlags = fcntl(terminal, F_GETFL);
    if (savedFlags >= 0) fcntl(terminal, F_SETFL, savedFlags | O_NONBLOCK);
    restorePending.store(true);
    takeTerminalSize();
    return true;
}

}  // namespace

bool findTerminal(std::string& whyNot)
{
    if (fd >= 0 || opened >= 0) return true;
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) {
        const int error = errno;
        // Out of descriptors is no want of a terminal.
        const bool noDescriptor = error == EMFILE || error == ENFILE;
        whyNot =
            std::string(noDescriptor ? "the terminal cannot be opened" : "no terminal to draw on") +
            " (/dev/tty: " + std::strerror(error) + ")";
        errno = error;
        return false;
    }
    opened = terminal;
    return true;
}

bool openTerminal(std::string& whyNot)
{
    if (fd >= 0) return true;
    if (!findTerminal(whyNot)) return false;
    if (!takeTerminal(opened, whyNot)) {
        close(opened);
        opened = -1;
        return false;
    }
    return true;
}

bool openTerminalOn(int terminal, std::string& whyNot)
{
    if (fd >= 0) return true;
    return takeTerminal(terminal, whyNot);
}

int terminalFd() { return fd >= 0 ? fd : opened; }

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

DrawResult tryRedrawDisplay()
{
    std::unique_lock lock(drawing, std::try_to_lock);
    if (!lock.owns_lock()) return DrawResult::Busy;
    if (fd < 0 || !renderer) return DrawResult::Done;
    takeTerminalSize();
    renderer->redraw(pending);
    flushPending(Patience::Brief);
    return pending.empty() ? DrawResult::Done : DrawResult::Partly;
}

DrawResult tryFlushDisplay()
{
    std::unique_lock lock(drawing, std::try_to_lock);
    if (!lock.owns_lock()) return DrawResult::Busy;
    if (fd < 0 || !renderer) return DrawResult::Done;
    flushPending(Patience::Brief);
    return pending.empty() ? DrawResult::Done : DrawResult::Partly;
}

void showCursorAt(int row, int column)
{
    if (fd < 0) return;
    std::lock_guard lock(drawing);
    renderer->showCursorAt(row, column, pending);
    flushPending();
}

void terminalWrittenElsewhere()
{
    if (fd < 0) return;
    std::lock_guard lock(drawing);
    renderer->forget();
}

void restoreTerminal()
{
    // Only write, poll and tcsetattr: this runs in signal handlers too, perhaps while another
    // thread holds the drawing lock.
    if (!restorePending.exchange(false)) return;
    announceEnd();
    if (writeSome(fd, restoreBytes, restoreLength, Patience::UntilEnd) < restoreLength) {
        // The terminal reads nothing: what is still queued for it (a frame cut anywhere, in the
        // line-drawing set, with the cursor hidden) is dropped, so that the restore bytes are
        // the last it gets once it reads again.
        tcflush(fd, TCOFLUSH);
        writeSome(fd, restoreBytes, restoreLength, Patience::UntilEnd);
    }
    tcsetattr(fd, TCSANOW, &savedModes);
    if (savedFlags >= 0) fcntl(fd, F_SETFL, savedFlags);
}

void suspendTerminal()
{
    if (fd < 0 || !restorePending.load()) return;
    const bool locked = lockDrawingBriefly();
    writeSome(fd, restoreBytes, restoreLength, Patience::Brief);
    tcsetattr(fd, TCSANOW, &savedModes);
    if (locked) drawing.unlock();
}

DrawResult resumeTerminal()
{
    if (fd < 0 || !restorePending.load()) return DrawResult::Done;
    const bool locked = lockDrawingBriefly();
    tcsetattr(fd, TCSANOW, &programModes);
    if (!locked) return DrawResult::Busy;
    // The shell wrote on the screen meanwhile: all of it again, under a hidden cursor.
    takeTerminalSize();
    renderer->forget();  // the pen and the cursor too
    pending += hideCursor;
    renderer->redraw(pending);
    flushPending(Patience::Brief);
    const bool all = pending.empty();
    drawing.unlock();
    return all ? DrawResult::Done : DrawResult::Partly;
}

void announceEnd()
{
    if (ending.exchange(true)) return;
    const int descriptor = endFd.load();
    if (descriptor < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(descriptor, &one, sizeof one);
}

bool endAnnounced() { return ending.load(); }

int endAnnouncementFd()
{
    int descriptor = endFd.load();
    if (descriptor >= 0) return descriptor;
    descriptor = eventfd(ending.load() ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    int none = -1;
    if (!endFd.compare_exchange_strong(none, descriptor)) {
        close(descriptor);
        return none;
    }
    return descriptor;
}

bool writeWithinEnd(int descriptor, const char* data, std::size_t length)
{
    // Standard output may be a blocking pipe shared with others: wait for room first, then write
    // no more than a pipe takes at once without blocking.
    constexpr std::size_t atomicWrite = 512;
    std::int64_t giveUpAt = -1;
    while (length > 0) {
        if (!waitForRoom(descriptor, Patience::UntilEnd, giveUpAt)) return false;
        const ssize_t n = write(descriptor, data, length < atomicWrite ? length : atomicWrite);
        if (n > 0) {
            data += n;
            length -= static_cast<std::size_t>(n);
        } else if (!(n < 0 && (errno == EINTR || errno == EAGAIN))) {
            return false;  // closed (SIGPIPE is ignored), full, or gone
        }
    }
    return true;
}

}  // namespace host

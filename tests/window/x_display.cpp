/*
 * Starts an Xvfb server of its own, plays the user in it through Xlib and XTest, and compares what
 * a window shows with pictures drawn here from text cells. The constructor sets the process and
 * the connection that the other methods share until kill() ends both. waitForWindow comes before
 * pressKey, because it also moves the pointer into the window, and keys follow the pointer.
 * waitForPicture then polls capture until the caller's check accepts a picture, usually by way of
 * pictureDifferences or cellsShown. Pixels are 0xRRGGBB, stored row by row.
 */
#include "tests/window/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace xwin {

namespace {

constexpr const char* fontPath = "/usr/share/consolefonts/default8x16.psf.gz";

// The PC's 16 colours as the VGA's DAC is loaded for text mode.
constexpr std::uint32_t palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The font file's 256 glyphs of 16 bytes, in its own order, which is code page 437's.
const std::vector<std::uint8_t>& fontGlyphs()
{
    // Read once, on first use. If the loading throws, the static stays uninitialised and the next
    // call tries again.
    static const std::vector<std::uint8_t> glyphs = [] {
        gzFile file = gzopen(fontPath, "rb");
        if (file == nullptr) throw std::runtime_error(std::string("cannot read ") + fontPath);
        std::vector<std::uint8_t> header(4);
        std::vector<std::uint8_t> bytes(256 * 16);
        // Both reads advance the same stream, so the header must come first. A file too short for
        // 256 glyphs fails here.
        const bool read =
            gzread(file, header.data(), 4) == 4 && gzread(file, bytes.data(), 256 * 16) == 256 * 16;
        // Closed before the check below, so that its throw leaves no open file.
        gzclose(file);
        // A version 1 font of 16 lines.
        if (!read || header[0] != 0x36 || header[1] != 0x04 || header[3] != 16)
            throw std::runtime_error("not an 8 x 16 font of version 1");
        return bytes;
    }();
    return glyphs;
}

// A window that goes between two requests (one of the server's own, or the program's) is no
// failure of the test: Xlib's default handler would end it.
int ignoreXError(::Display*, XErrorEvent*) { return 0; }

::Display* xOf(void* display) { return static_cast<::Display*>(display); }

// Pixel x, y of a picture that many pixels wide.
std::size_t pixelIndex(int x, int y, int width)
{
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

// The index counts from 0, row and column from 1: index 8 is column 9 and index 69 is column 70,
// both clock cells, while index 80 is already row 2.
bool isClockCell(int index)
{
    const int row = index / 80 + 1;
    const int column = index % 80 + 1;
    return row == 1 && (column <= 9 || column >= 70);
}

}  // namespace

// Draws all 2000 cells at 9 x 16 pixels each, which gives 80 * 9 = 720 by 25 * 16 = 400.
Picture renderCells(const Cells& cells, bool blinkShown)
{
    const auto& glyphs = fontGlyphs();
    Picture picture{720, 400, std::vector<std::uint32_t>(720 * 400)};
    for (int index = 0; index < 2000; ++index) {
        const e2e::Cell& cell = cells[static_cast<std::size_t>(index)];
        const std::uint32_t ink = palette[cell.foreground & 15];
        // Three bits only, so a background of 12 is drawn as colour 4 and never as a bright one.
        const std::uint32_t paper = palette[cell.background & 7];
        for (int line = 0; line < 16; ++line) {
            const std::uint8_t bits = glyphs[cell.code * 16u + static_cast<unsigned>(line)];
            for (int x = 0; x < 9; ++x) {
                bool on = false;
                // Bit 7 is the leftmost pixel. The font has no bit for the ninth column: codes C0h
                // to DFh repeat bit 0 there, so that horizontal lines join across cells, and the
                // others leave it as paper.
                if (x < 8)
                    on = (bits >> (7 - x)) & 1;
                else if (cell.code >= 0xC0 && cell.code <= 0xDF)
                    on = bits & 1;
                // In the hidden phase a blinking cell is paper throughout.
                if (cell.blink && !blinkShown) on = false;
                const int px = index % 80 * 9 + x;
                const int py = index / 80 * 16 + line;
                picture.pixels[pixelIndex(px, py, 720)] = on ? ink : paper;
            }
        }
    }
    return picture;
}

// An empty result means that the pictures agree, which is what polling callers test for. The
// expected picture must be 720 x 400, since the loops below index by that size once the two sizes
// are known to match.
std::string pictureDifferences(const Picture& expected, const Picture& shown, ClockCells clock)
{
    if (shown.width != expected.width || shown.height != expected.height) {
        return "the window is " + std::to_string(shown.width) + " x " +
               std::to_string(shown.height) + ", not " + std::to_string(expected.width) + " x " +
               std::to_string(expected.height) + "\n";
    }
    std::ostringstream out;
    int differing = 0;
    for (int index = 0; index < 2000; ++index) {
        if (clock == ClockCells::Skip && isClockCell(index)) continue;
        for (int p = 0; p < 9 * 16; ++p) {
            const int px = index % 80 * 9 + p % 9;
            const int py = index / 80 * 16 + p / 9;
            const auto at = pixelIndex(px, py, 720);
            if (expected.pixels[at] != shown.pixels[at]) {
                // Counting goes on after the tenth line of text, so 12 differing cells give ten
                // lines and "... 12 cells in all".
                if (++differing <= 10) {
                    char line[120];
                    std::snprintf(line, sizeof line,
                                  "row %d column %d: pixel (%d, %d) is %06X, expected %06X\n",
                                  index / 80 + 1, index % 80 + 1, p % 9, p / 9, shown.pixels[at],
                                  expected.pixels[at]);
                    out << line;
                }
                break;
            }
        }
    }
    if (differing > 10) out << "... " << differing << " cells in all\n";
    return out.str();
}

// Row and columns count from 1, and lastColumn is included. Blinking cells are drawn in their
// shown phase, so they match only during that phase. The empty picture of a failed capture is
// simply not a match.
bool cellsShown(const Picture& picture, const Cells& cells, int row, int firstColumn,
                int lastColumn)
{
    if (picture.width != 720 || picture.height != 400) return false;
    const Picture expected = renderCells(cells, true);
    for (int column = firstColumn; column <= lastColumn; ++column) {
        for (int p = 0; p < 9 * 16; ++p) {
            const auto at = pixelIndex((column - 1) * 9 + p % 9, (row - 1) * 16 + p / 9, 720);
            if (picture.pixels[at] != expected.pixels[at]) return false;
        }
    }
    return true;
}

// The session counts from 1 and the array from 0: row 12, column 21 goes to 11 * 80 + 20 = 900.
Cells cellsOf(e2e::TerminalSession& session)
{
    Cells cells;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)] =
                session.cell(row, column);
    return cells;
}

void savePicture(const Picture& picture, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    for (const std::uint32_t rgb : picture.pixels) {
        // Each cast keeps the low eight bits, giving red, green and blue in the order a binary PPM
        // needs.
        const char bytes[3] = {static_cast<char>(rgb >> 16), static_cast<char>(rgb >> 8),
                               static_cast<char>(rgb)};
        out.write(bytes, 3);
    }
}

// Blocks until Xvfb has reported its display number through the pipe. The failure paths call
// kill() themselves, because a constructor that throws gets no destructor call.
XServer::XServer(int width, int height)
{
    int numberPipe[2];
    if (pipe(numberPipe) != 0) throw std::runtime_error("no pipe");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The write end stays open across exec under the same number, so Xvfb can be told it as plain
    // text.
    const std::string fd = std::to_string(numberPipe[1]);
    pid_ = fork();
    if (pid_ == 0) {
        close(numberPipe[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // Its own process group, so that a test's end reaches nothing else.
        setpgid(0, 0);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only if exec failed. _exit keeps the child from running the parent's exit
        // handlers or flushing its copied buffers.
        _exit(127);
    }
    // While the parent held this end open, the read below would never see end of file, and an Xvfb
    // that failed to start would hang the test.
    close(numberPipe[1]);
    // Xvfb writes the number it took once it listens.
    std::string number;
    char c;
    while (read(numberPipe[0], &c, 1) == 1 && c != '\n') number += c;
    close(numberPipe[0]);
    if (number.empty()) {
        kill();
        throw std::runtime_error("Xvfb did not start");
    }
    number_ = std::stoi(number);
    // Xlib keeps one error handler for the whole process, so this covers every connection in it.
    XSetErrorHandler(ignoreXError);
    display_ = XOpenDisplay(name().c_str());
    if (display_ == nullptr) {
        kill();
        throw std::runtime_error("cannot open " + name());
    }
}

XServer::~XServer() { kill(); }

std::string XServer::name() const
{
    std::string text = std::to_string(number_);
    text.insert(text.begin(), ':');
    return text;
}

// May be called repeatedly: after a test's own kill() the destructor finds pid_ at -1 and returns.
// The check also keeps ::kill from getting 0 or -1, which would signal a whole group of processes.
void XServer::kill()
{
    if (pid_ <= 0) return;
    // Our connection first, while the server is still there to take its end.
    if (display_ != nullptr) XCloseDisplay(xOf(display_));
    display_ = nullptr;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Reaps the child, so that no zombie stays behind.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    display_ = nullptr;
}

// A window without a name gives an empty string. Xlib allocates the name, so it goes back through
// XFree.
std::string XServer::title(unsigned long window)
{
    char* name = nullptr;
    std::string text;
    if (XFetchName(xOf(display_), window, &name) != 0 && name != nullptr) text = name;
    if (name != nullptr) XFree(name);
    return text;
}

// Looks only at the root's direct children, and takes a window only once it is viewable, as
// capture needs. Returns 0 when the time runs out, which a test may also use to show that no
// window came.
unsigned long XServer::waitForWindow(std::string_view title, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    ::Display* x = xOf(display_);
    while (std::chrono::steady_clock::now() < end) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        unsigned long found = 0;
        if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && found == 0; ++i) {
                XWindowAttributes attributes;
                if (this->title(children[i]) == title &&
                    XGetWindowAttributes(x, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable)
                    found = children[i];
            }
            if (children != nullptr) XFree(children);
        }
        if (found != 0) {
            // The keyboard follows the pointer: into the window with it.
            XWindowAttributes attributes;
            XGetWindowAttributes(x, found, &attributes);
            // The target is relative to the window: (360, 200) for one of 720 x 400. The XSync has
            // the server carry out the move before any key is sent.
            XWarpPointer(x, 0, found, 0, 0, 0, 0, attributes.width / 2, attributes.height / 2);
            XSync(x, False);
            return found;
        }
        std::this_thread::sleep_for(20ms);
    }
    return 0;
}

// Returns an empty picture if the window is gone or its image cannot be had. Since the error
// handler swallows X errors, the return values checked here are the only sign of that.
Picture XServer::capture(unsigned long window)
{
    ::Display* x = xOf(display_);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x, window, &attributes) == 0) return {};
    XImage* image = XGetImage(x, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    Picture picture{
        attributes.width, attributes.height,
        std::vector<std::uint32_t>(static_cast<std::size_t>(attributes.width * attributes.height))};
    for (int y = 0; y < attributes.height; ++y)
        for (int px = 0; px < attributes.width; ++px)
            picture.pixels[pixelIndex(px, y, attributes.width)] =
                static_cast<std::uint32_t>(XGetPixel(image, px, y) & 0xFFFFFF);
    XDestroyImage(image);
    return picture;
}

// The check runs at least once, even with no time allowed, and last keeps the picture it saw, so a
// failure can be reported from it. That picture may be empty or of another size, so a check must
// test the size before it indexes pixels.
bool XServer::waitForPicture(unsigned long window, const std::function<bool(const Picture&)>& check,
                             Picture& last, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        last = capture(window);
        if (check(last)) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        // Short beside a blink phase, which at 16 frames of about 70 Hz lasts some 228 ms, so no
        // phase is missed between looks.
        std::this_thread::sleep_for(5ms);
    }
}

// Modifiers go down in the order given, the key is pressed and released, and the modifiers come up
// in reverse. On return the server has the events, but the program may not have acted on them yet,
// so callers wait for the effect.
void XServer::pressKey(std::string_view key, std::vector<std::string_view> modifiers)
{
    ::Display* x = xOf(display_);
    // Takes X keysym names such as "F10" or "Control_L". XTest wants keycodes, hence the second
    // lookup in the server's keyboard map.
    auto code = [&](std::string_view name) {
        const KeySym symbol = XStringToKeysym(std::string(name).c_str());
        return XKeysymToKeycode(x, symbol);
    };
    for (const auto modifier : modifiers) XTestFakeKeyEvent(x, code(modifier), True, CurrentTime);
    XTestFakeKeyEvent(x, code(key), True, CurrentTime);
    XTestFakeKeyEvent(x, code(key), False, CurrentTime);
    for (std::size_t i = modifiers.size(); i-- > 0;)
        XTestFakeKeyEvent(x, code(modifiers[i]), False, CurrentTime);
    XSync(x, False);
}

// Sends the message a window manager sends for its close button. The window is not destroyed here:
// it is up to the program to act on the request.
void XServer::closeWindow(unsigned long window)
{
    ::Display* x = xOf(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    // Format 32 means that the data is passed as the longs of data.l.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
    XSync(x, False);
}

}  // namespace xwin

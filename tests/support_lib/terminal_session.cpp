#include "tests/support_lib/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <unordered_map>

#include "host/cp437.h"
#include "tests/support_lib/target_program.h"

namespace e2e {

namespace {

// PC colour number of each ANSI colour index 0-7 (ANSI puts red at 1, the PC puts blue there).
constexpr std::uint8_t pcFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC text palette, as a terminal told to use 24-bit colour shows it.
struct Rgb {
    int red, green, blue;
};
// The index is the PC colour number, which nearestPcColour returns as its result, so the order of
// the rows matters.
constexpr Rgb pcPalette[16] = {
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
};

// The length of the longest prefix of the bytes that does not end inside a UTF-8 character.
std::size_t wholeCharacterPrefix(std::string_view bytes)
{
    const std::size_t size = bytes.size();
    // Three bytes back are enough: a four-byte character with its lead byte further back than that
    // is already complete. For "ab" followed by E2 94, the byte 94 is skipped, E2 announces three
    // bytes where only two are there, and the result is 2, the length of "ab".
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

// The string lives inside the function so that it exists on first use: setDefaultBinary can be
// called while another source file's globals are still being initialised.
std::string& defaultBinaryPath()
{
    static std::string path;
    return path;
}

const std::unordered_map<char32_t, std::uint8_t>& codeOfGlyph()
{
    static const auto map = [] {
        std::unordered_map<char32_t, std::uint8_t> m;
        // Upwards, so that the space that codes 0 and 32 share maps to 32.
        for (int code = 0; code < 256; ++code) m[host::cp437Unicode[code]] = code;
        return m;
    }();
    return map;
}

bool isExecutable(const std::string& path)
{
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

std::string resolveDefaultBinary()
{
    // A variable that names nothing executable is passed over, and the search goes on with the
    // next candidate.
    if (const char* fromEnvironment = std::getenv("QUORIVN_BINARY"); fromEnvironment) {
        if (isExecutable(fromEnvironment)) return fromEnvironment;
    }
    if (isExecutable(defaultBinaryPath())) return defaultBinaryPath();
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        // readlink does not end the path with a zero byte, so the string takes its length from the
        // result. The folder of the running program is tried first, then its parent, then the one
        // above that.
        std::string folder(self, length);
        folder.erase(folder.find_last_of('/'));
        for (const char* relative : {"/quorivn", "/../quorivn", "/../../quorivn"}) {
            if (isExecutable(folder + relative)) return folder + relative;
        }
    }
    // The last resort is returned unchecked; if it cannot be started, the child ends with code
    // 127.
    return "build/quorivn";
}

// The modes `stty sane` gives, on a terminal that speaks UTF-8.
void makeSane(termios& t)
{
    t.c_iflag = BRKINT | ICRNL | IMAXBEL | IXON | IUTF8;
    t.c_oflag = OPOST | ONLCR;
    // Only the size, parity and stop bits are replaced and the receiver is enabled; the other
    // control flags stay as the kernel set them.
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | CS8 | CREAD;
    t.c_lflag = ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
    // Clearing the array first switches off the special characters not set below, since 0 means
    // disabled on Linux. Most of the values are the letter's place in the alphabet: 3 is Ctrl-C, 4
    // is Ctrl-D and 26 is Ctrl-Z.
    std::fill(std::begin(t.c_cc), std::end(t.c_cc), 0);
    t.c_cc[VINTR] = 3;
    t.c_cc[VQUIT] = 28;
    t.c_cc[VERASE] = 127;
    t.c_cc[VKILL] = 21;
    t.c_cc[VEOF] = 4;
    t.c_cc[VSTART] = 17;
    t.c_cc[VSTOP] = 19;
    t.c_cc[VSUSP] = 26;
    t.c_cc[VREPRINT] = 18;
    t.c_cc[VWERASE] = 23;
    t.c_cc[VLNEXT] = 22;
    t.c_cc[VDISCARD] = 15;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
}

// The message ends with the text for the current errno, so call it straight after the failing
// call, before anything else can change errno.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("terminal session: " + what + ": " + std::strerror(errno));
}

// Compares squared distances over the three channels; on a tie the lower number stays. A grey of
// 128, 128, 128 is 3 * 42 * 42 = 5292 from colour 7 and 3 * 43 * 43 = 5547 from colour 8, so it
// becomes 7.
int nearestPcColour(int red, int green, int blue)
{
    int best = 0;
    long bestDistance = LONG_MAX;
    for (int i = 0; i < 16; ++i) {
        const long dr = red - pcPalette[i].red;
        const long dg = green - pcPalette[i].green;
        const long db = blue - pcPalette[i].blue;
        const long distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

void setDefaultBinary(std::string path) { defaultBinaryPath() = std::move(path); }

struct TerminalSession::State {
    SessionOptions options;
    int master = -1;
    int slave = -1;  // kept open so that output written just before the end stays readable
    int capture = -1;
    int unread = -1;       // StandardOutput::Unread: held, never read
    int unreadWrite = -1;  // and its writing end, to see whether the pipe takes more
    int silentInput = -1;  // StandardInput::SilentPipe: the writing end, held, never written
    int pidFd = -1;
    pid_t pid = -1;
    // Keys sent since the program was last seen to have read all of them, and what the
    // program had read by then (rchar of /proc/<pid>/io).
    std::size_t keysPending = 0;
    long long readBefore = 0;
    // Set once, by reap. From then on the pid belongs to no child of ours and must not be waited
    // for or signalled again.
    std::optional<int> exitCode;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    bool cursorVisible = true;
    // Everything read from the master for the whole session. The part from bytesFed on is what the
    // emulator has not seen: an unfinished character, or output that came while the marker is
    // awaited.
    std::string bytes;
    std::size_t bytesFed = 0;  // how much of bytes the emulator has been given
    bool awaitingMarker = false;
    bool outputHeld = false;
    std::string captured;
    termios initial{};

    ~State()
    {
        if (pid > 0 && !exitCode) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        for (int fd : {master, slave, capture, unread, unreadWrite, silentInput, pidFd}) {
            if (fd >= 0) close(fd);
        }
        if (vt) vterm_free(vt);
    }

    // After the end: the kernel may still have output on its way from the program's side of
    // the terminal. A marker written on that side behind it arrives after all of it, so once the
    // marker is in, so is the program's last byte; the marker itself is taken out again. Where
    // no marker can pass (the terminal hung up, its output held), a quiet moment has to do.
    void settle()
    {
        if (slave < 0 || outputHeld || !writeMarker()) {
            // Ends at the first 20 ms wait that brings no output.
            while (pump(20)) {
            }
            return;
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(10) * target::slowdown();
        for (;;) {
            // Searching from bytesFed is enough, because feeding stops before the first byte of
            // the marker is written. The erased marker therefore never reaches the emulator or the
            // stored output.
            const std::size_t at = bytes.find(settleMarker, bytesFed);
            if (at != std::string::npos) {
                bytes.erase(at, settleMarker.size());
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) fail("the end marker never came");
            pump(100);
        }
        awaitingMarker = false;
        feedWholeCharacters();
    }

    // Only characters that no output processing of the terminal changes.
    static constexpr std::string_view settleMarker = "\x1b[=ALL OUTPUT IN 7B1F=]";

    bool writeMarker()
    {
        // The slave is made non-blocking so that a full terminal cannot stop this process, the
        // only one that can empty it. The program opened the terminal by path for itself, so its
        // own descriptor keeps its blocking mode.
        const int flags = fcntl(slave, F_GETFL);
        if (flags < 0 || fcntl(slave, F_SETFL, flags | O_NONBLOCK) != 0) return false;
        // Has to be set before the first write: the pump in the loop may already read back a part
        // of the marker, which the emulator would otherwise get.
        awaitingMarker = true;
        std::string_view left = settleMarker;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(10) * target::slowdown();
        while (!left.empty()) {
            const ssize_t n = write(slave, left.data(), left.size());
            if (n > 0) {
                left.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EAGAIN && std::chrono::steady_clock::now() < deadline) {
                pump(10);  // the terminal's buffer is full: take in what is there first
            } else if (!(n < 0 && errno == EINTR)) {
                break;
            }
        }
        // Blocking mode is restored because writeFromOutside treats a would-block result as a
        // failure. If no byte of the marker went out, settle falls back to waiting for quiet; a
        // marker cut short is an error, since its pieces would stay in the output.
        fcntl(slave, F_SETFL, flags);
        if (left.size() == settleMarker.size())
            awaitingMarker = false;  // none of it went
        else if (!left.empty())
            fail("writing the end marker");
        return awaitingMarker;
    }

    // Gives the emulator what has come, up to the last whole UTF-8 character. A read may end
    // inside a character, and the emulator misreads a character split after plain text.
    void feedWholeCharacters()
    {
        if (awaitingMarker) return;  // not the marker: it is taken out when it is in
        // If "a" and E2 come in one read and 94 80 in the next, the first call feeds one byte and
        // the second feeds the three bytes of the character together.
        const std::size_t whole = wholeCharacterPrefix(std::string_view(bytes).substr(bytesFed));
        vterm_input_write(vt, bytes.data() + bytesFed, whole);
        bytesFed += whole;
    }

    // Takes in what is there to read without waiting; true if anything came.
    bool drain()
    {
        bool any = false;
        char buffer[65536];
        for (;;) {
            // The master is non-blocking, so an empty terminal ends the loop with an error result.
            // After hangUp the descriptor is -1 and the read fails at once, which ends it the same
            // way.
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, n);
                feedWholeCharacters();
                any = true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        while (capture >= 0) {
            const ssize_t n = read(capture, buffer, sizeof buffer);
            if (n > 0) {
                captured.append(buffer, n);
                any = true;
            } else if (n == 0) {
                // End of file: no process holds the writing end any more. Setting the descriptor
                // to -1 ends this loop and keeps pump from polling a pipe that would report its
                // hang-up every time.
                close(capture);
                capture = -1;
            } else if (errno != EINTR) {
                break;
            }
        }
        return any;
    }

    // Waits up to timeoutMs for output or the program's end, then takes in what came.
    bool pump(int timeoutMs)
    {
        pollfd fds[3];
        int count = 0;
        // poll ignores a negative descriptor, so this entry does no harm after hangUp.
        fds[count++] = {master, POLLIN, 0};
        if (capture >= 0) fds[count++] = {capture, POLLIN, 0};
        // A process descriptor becomes readable when the process ends, which wakes the poll
        // without any output.
        if (pidFd >= 0 && !exitCode) fds[count++] = {pidFd, POLLIN, 0};
        // Without a process descriptor the end is noticed by polling now and then.
        const int wait = (pidFd < 0 && !exitCode) ? std::min(timeoutMs, 10) : timeoutMs;
        const int ready = poll(fds, count, wait);
        if (ready < 0 && errno != EINTR) fail("poll");
        // The end is checked before reading, so what was already in the terminal when it is
        // noticed comes in during the same call. The result tells only of output; callers look at
        // exitCode for the end.
        reap();
        return drain();
    }

    void reap()
    {
        // Does nothing once the end is known. An ordinary exit keeps its code and a signal gives
        // 128 plus its number, so SIGKILL, 9, is reported as 137.
        if (exitCode || pid < 0) return;
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r != pid) return;
        if (WIFEXITED(status))
            exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            exitCode = 128 + WTERMSIG(status);
        else
            return;
        if (pidFd >= 0) {
            close(pidFd);
            pidFd = -1;
        }
    }

    static int onTermProp(VTermProp prop, VTermValue* value, void* user)
    {
        // Visibility is the one property kept here; the result 1 tells libvterm that the change
        // was handled.
        if (prop == VTERM_PROP_CURSORVISIBLE)
            static_cast<State*>(user)->cursorVisible = value->boolean != 0;
        return 1;
    }

    // Answers of the emulator (cursor reports and the like) go back to the program.
    static void onOutput(const char* s, size_t length, void* user)
    {
        // Called from within vterm_input_write, so it must not feed the emulator itself. The
        // master does not block: when the input queue has no room, the rest of the answer is given
        // up.
        const int fd = static_cast<State*>(user)->master;
        while (length > 0) {
            const ssize_t n = write(fd, s, length);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            s += n;
            length -= n;
        }
    }

    // The colour is taken by value because the conversion to RGB overwrites it in place.
    int pcColour(VTermColor colour, bool foreground) const
    {
        // The defaults are tested first, as they stand for the PC's usual grey on black whatever
        // colour values libvterm holds for them.
        if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
        if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
        if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
            const int index = colour.indexed.idx;
            // ANSI index 12 has 4 in its low three bits, which maps to 1, and the bright half adds
            // 8, giving PC colour 9. Indexes from 16 up go through RGB below.
            return pcFromAnsi[index & 7] + (index >= 8 ? 8 : 0);
        }
        vterm_screen_convert_color_to_rgb(screen, &colour);
        return nearestPcColour(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
    }
};

TerminalSession::TerminalSession(SessionOptions options) : state_(new State)
{
    State& s = *state_;
    s.options = std::move(options);
    const SessionOptions& o = s.options;
    try {
        s.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (s.master < 0) fail("posix_openpt");
        if (grantpt(s.master) != 0 || unlockpt(s.master) != 0) fail("grantpt");
        const char* slaveName = ptsname(s.master);
        if (!slaveName) fail("ptsname");
        const std::string slavePath = slaveName;
        winsize size{};
        size.ws_row = o.rows;
        size.ws_col = o.columns;
        if (ioctl(s.master, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
        s.slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (s.slave < 0) fail("open " + slavePath);
        termios modes{};
        if (tcgetattr(s.slave, &modes) != 0) fail("tcgetattr");
        makeSane(modes);
        if (tcsetattr(s.slave, TCSANOW, &modes) != 0) fail("tcsetattr");
        if (tcgetattr(s.slave, &s.initial) != 0) fail("tcgetattr");

        int inputFd = -1;
        if (o.input == StandardInput::File) {
            inputFd = open(o.inputPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (inputFd < 0) fail("open " + o.inputPath);
        } else if (o.input == StandardInput::Null) {
            inputFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (inputFd < 0) fail("open /dev/null");
        } else if (o.input == StandardInput::SilentPipe) {
            int pipeFds[2];
            if (pipe2(pipeFds, O_CLOEXEC) != 0) fail("pipe2");
            inputFd = pipeFds[0];
            s.silentInput = pipeFds[1];
        }
        int captureWrite = -1;
        if (o.output == StandardOutput::Capture) {
            int pipeFds[2];
            if (pipe2(pipeFds, O_CLOEXEC) != 0) fail("pipe2");
            s.capture = pipeFds[0];
            captureWrite = pipeFds[1];
        } else if (o.output == StandardOutput::Unread) {
            int pipeFds[2];
            if (pipe2(pipeFds, O_CLOEXEC) != 0) fail("pipe2");
            s.unread = pipeFds[0];
            captureWrite = pipeFds[1];
        }

        // Everything the child needs is prepared here: after fork it only calls
        // async-signal-safe functions.
        std::vector<std::string> command = o.command;
        if (command.empty()) command.push_back(resolveDefaultBinary());
        std::vector<std::string> environment;
        const char* path = std::getenv("PATH");
        const char* home = std::getenv("HOME");
        environment.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
        environment.push_back(std::string("HOME=") + (home ? home : "/"));
        environment.emplace_back("LANG=C.UTF-8");
        environment.push_back("TERM=" + o.term);
        if (!o.colorTerm.empty()) environment.push_back("COLORTERM=" + o.colorTerm);
        if (!o.fakeTime.empty()) {
            environment.push_back(std::string("LD_PRELOAD=") + target::fakeTimeLibrary);
            environment.push_back("FAKETIME=" + o.fakeTime);
            environment.emplace_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
        }
        // A given NAME=VALUE replaces the base one of that name; the others follow in their
        // order, duplicates kept (the program is to see the first of them).
        const std::size_t baseCount = environment.size();
        std::vector<bool> replaced(baseCount, false);
        for (const std::string& extra : o.environment) {
            const std::size_t equals = extra.find('=');
            std::size_t base = baseCount;
            if (equals != std::string::npos) {
                for (base = 0; base < baseCount; ++base) {
                    if (!replaced[base] &&
                        environment[base].compare(0, equals + 1, extra, 0, equals + 1) == 0)
                        break;
                }
            }
            if (base < baseCount) {
                environment[base] = extra;
                replaced[base] = true;
            } else {
                environment.push_back(extra);
            }
        }
        target::prepare(command, environment);
        std::vector<char*> argv;
        argv.reserve(command.size() + 1);
        for (auto& a : command) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        envp.reserve(environment.size() + 1);
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);

        s.pid = fork();
        if (s.pid < 0) fail("fork");
        if (s.pid == 0) {
            sigset_t all;
            sigemptyset(&all);
            sigprocmask(SIG_SETMASK, &all, nullptr);
            for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
            setsid();
            const int tty = open(slavePath.c_str(), O_RDWR);
            if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(126);
            dup2(inputFd >= 0 ? inputFd : tty, 0);
            dup2(captureWrite >= 0 ? captureWrite : tty, 1);
            // Standard error stays the test's own, so that diagnostics reach the test log
            // instead of the screen under test.
            if (tty > 2) close(tty);
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (inputFd >= 0) close(inputFd);
        if (o.output == StandardOutput::Unread)
            s.unreadWrite = captureWrite;
        else if (captureWrite >= 0)
            close(captureWrite);
        s.pidFd = static_cast<int>(syscall(SYS_pidfd_open, s.pid, 0));
        if (s.pidFd >= 0) fcntl(s.pidFd, F_SETFD, FD_CLOEXEC);
        fcntl(s.master, F_SETFL, fcntl(s.master, F_GETFL) | O_NONBLOCK);
        if (s.capture >= 0) fcntl(s.capture, F_SETFL, fcntl(s.capture, F_GETFL) | O_NONBLOCK);

        s.vt = vterm_new(o.rows, o.columns);
        vterm_set_utf8(s.vt, 1);
        vterm_output_set_callback(s.vt, &State::onOutput, &s);
        s.screen = vterm_obtain_screen(s.vt);
        static const VTermScreenCallbacks callbacks = {
            nullptr, nullptr, nullptr, &State::onTermProp, nullptr, nullptr, nullptr, nullptr,
        };
        vterm_screen_set_callbacks(s.screen, &callbacks, &s);
        vterm_screen_reset(s.screen, 1);
        // Nothing of the program's is read before this: its output waits in the terminal.
        vterm_input_write(s.vt, o.earlierOutput.data(), o.earlierOutput.size());
    } catch (...) {
        delete state_;
        throw;
    }
}

TerminalSession::~TerminalSession() { delete state_; }

namespace {

// The bytes a process has read by read calls, from any file: -1 once it is gone.
long long bytesRead(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string name; io >> name;) {
        long long value = 0;
        if (!(io >> value)) break;
        if (name == "rchar:") return value;
    }
    return -1;
}

}  // namespace

void TerminalSession::send(std::string_view bytes)
{
    State& s = *state_;
    if (s.keysPending == 0) s.readBefore = bytesRead(s.pid);
    s.keysPending += bytes.size();
    while (!bytes.empty()) {
        const ssize_t n = write(s.master, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) fail("write to the terminal");
        // The input queue is full: keep reading the output, so that neither side blocks.
        pollfd fds[2] = {
            {s.master, POLLOUT, 0},
            {s.master, POLLIN,  0}
        };
        poll(fds, 2, 50);
        s.drain();
        s.reap();
        if (s.exitCode) return;
    }
}

Cell TerminalSession::cell(int row, int column)
{
    state_->drain();
    return cellShown(row, column);
}

Cell TerminalSession::cellShown(int row, int column)
{
    State& s = *state_;
    VTermScreenCell c{};
    // Rows and columns count from 1 here and from 0 in libvterm.
    vterm_screen_get_cell(s.screen, VTermPos{row - 1, column - 1}, &c);
    Cell result{};
    // An untouched cell holds no character and is read as a space, code 32.
    const char32_t glyph = c.chars[0] == 0 ? U' ' : c.chars[0];
    const auto& map = codeOfGlyph();
    const auto found = map.find(glyph);
    result.code = found == map.end() ? 0 : found->second;
    int foreground = s.pcColour(c.fg, true);
    int background = s.pcColour(c.bg, false);
    // Swapped after the mapping, so reversed default colours come out as 0 on 7.
    if (c.attrs.reverse) std::swap(foreground, background);
    result.foreground = foreground;
    result.background = background;
    result.blink = c.attrs.blink != 0;
    return result;
}

std::string TerminalSession::rowText(int row)
{
    // One byte for each column of the current size; an unmapped glyph gives a zero byte inside the
    // string.
    std::string text;
    for (int column = 1; column <= state_->options.columns; ++column)
        text += static_cast<char>(cell(row, column).code);
    return text;
}

std::string TerminalSession::screenDump()
{
    std::string dump;
    for (int row = 1; row <= state_->options.rows; ++row) {
        for (int column = 1; column <= state_->options.columns; ++column)
            host::appendUtf8(dump, host::cp437Unicode[cell(row, column).code]);
        dump += '\n';
    }
    return dump;
}

int TerminalSession::cursorRow()
{
    state_->drain();
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(state_->vt), &pos);
    return pos.row + 1;
}

int TerminalSession::cursorColumn()
{
    state_->drain();
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(state_->vt), &pos);
    return pos.col + 1;
}

bool TerminalSession::cursorVisible()
{
    state_->drain();
    return state_->cursorVisible;
}

bool TerminalSession::waitUntil(const std::function<bool(TerminalSession&)>& condition,
                                std::chrono::milliseconds timeout)
{
    State& s = *state_;
    const auto deadline = std::chrono::steady_clock::now() + timeout * target::slowdown();
    // Taken in before the first check, so a condition that already holds succeeds even with a
    // timeout of zero.
    s.drain();
    for (;;) {
        if (condition(*this)) return true;
        // Once the program has ended and its last output is in, nothing can change any more.
        if (s.exitCode) {
            // The condition gets one last check after the remaining output is in, so text written
            // just before the exit still counts.
            s.settle();
            return condition(*this);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // The time left was rounded down, so 1 is added to keep the poll from waking just before
        // the deadline. With 300 ms left it waits up to 301, with 2500 up to 1000, and then the
        // condition is checked again.
        s.pump(static_cast<int>(std::min<long long>(left.count() + 1, 1000)));
    }
}

bool TerminalSession::waitForText(int row, int column, std::string_view text,
                                  std::chrono::milliseconds timeout)
{
    return waitUntil(
        [&](TerminalSession& session) {
            const std::string line = session.rowText(row);
            // The column is checked first because column - 1 would otherwise wrap round as an
            // unsigned number. On 80 columns, three characters from column 78 need 77 + 3 = 80 and
            // fit; from column 79 they need 81, and the answer is false.
            return column >= 1 && line.size() >= column - 1 + text.size() &&
                   line.compare(column - 1, text.size(), text) == 0;
        },
        timeout);
}

std::optional<int> TerminalSession::waitForExit(std::chrono::milliseconds timeout)
{
    State& s = *state_;
    const auto deadline = std::chrono::steady_clock::now() + timeout * target::slowdown();
    s.reap();
    while (!s.exitCode) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Pumping also empties the terminal, so a program with much to write is not stuck on a
        // full one while its end is awaited.
        s.pump(static_cast<int>(std::min<long long>(left.count() + 1, 1000)));
    }
    if (s.exitCode) s.settle();
    return s.exitCode;
}

std::string TerminalSession::standardOutput()
{
    state_->drain();
    return state_->captured;
}

const std::string& TerminalSession::terminalBytes()
{
    // The reference is to the live buffer, so its contents change as later calls take in more
    // output; copy it to compare two moments.
    state_->drain();
    return state_->bytes;
}

termios TerminalSession::terminalModes()
{
    termios modes{};
    if (tcgetattr(state_->master, &modes) != 0) fail("tcgetattr");
    return modes;
}

const termios& TerminalSession::initialModes() const { return state_->initial; }

int TerminalSession::pid() const { return state_->pid; }

void TerminalSession::holdOutput(bool held)
{
    // This stops the terminal, not just this descriptor, so writes through the program's own
    // descriptor are held too. The flag makes settle wait for quiet instead of sending a marker
    // that could not pass.
    if (tcflow(state_->slave, held ? TCOOFF : TCOON) != 0) fail("tcflow");
    state_->outputHeld = held;
}

void TerminalSession::hangUp()
{
    State& s = *state_;
    // Output still unread would be lost with the master, so it is taken in first. What has been
    // read stays available for the screen and terminalBytes.
    s.drain();
    for (int* fd : {&s.master, &s.slave}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void TerminalSession::closeStandardOutput()
{
    State& s = *state_;
    // This is the only reading end, so the program's next write there raises SIGPIPE or fails with
    // EPIPE. Output taken in earlier stays in captured; what is still in the pipe is not read
    // first.
    if (s.capture >= 0) close(s.capture);
    s.capture = -1;
}

bool TerminalSession::standardOutputFull()
{
    pollfd room{state_->unreadWrite, POLLOUT, 0};
    return room.fd >= 0 && poll(&room, 1, 0) == 0;
}

void TerminalSession::setModesFromOutside(const termios& modes)
{
    if (tcsetattr(state_->slave, TCSANOW, &modes) != 0) fail("tcsetattr");
}

int TerminalSession::unreadInput()
{
    int count = 0;
    if (ioctl(state_->slave, FIONREAD, &count) != 0) fail("FIONREAD");
    return count;
}

bool TerminalSession::waitUntilInputTaken(std::chrono::milliseconds timeout)
{
    // The terminal hands the keys on to the program's side a moment after they are sent: until
    // then its side has none unread either. The program has taken them when it has read at least
    // as many bytes since and none is left unread.
    State& s = *state_;
    const bool taken = waitUntil(
        [&](TerminalSession& session) {
            const long long read = bytesRead(s.pid);  // -1 once gone: it read what it did
            return (read < 0 || read - s.readBefore >= static_cast<long long>(s.keysPending)) &&
                   session.unreadInput() == 0;
        },
        timeout);
    if (taken) s.keysPending = 0;
    return taken;
}

void TerminalSession::writeFromOutside(std::string_view bytes)
{
    while (!bytes.empty()) {
        // The text goes through the terminal's output processing and returns by way of the master,
        // so it shows in terminalBytes like the program's own output.
        const ssize_t n = write(state_->slave, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("write");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void TerminalSession::resize(int rows, int columns)
{
    State& s = *state_;
    // Output already waiting was written for the old size, so the emulator gets it before it
    // changes. The ioctl comes last because it sends SIGWINCH, and the program's redraw must meet
    // an emulator of the new size.
    s.drain();
    s.options.rows = rows;
    s.options.columns = columns;
    vterm_set_size(s.vt, rows, columns);
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    if (ioctl(s.master, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
}

bool sameModes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace e2e

#include "host/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "host/terminal.h"

namespace host {

namespace {

// Raised by a fault of the program itself, so taken where it happens: their handler restores the
// terminal with async-signal-safe calls only. Sent from outside they end the program the same way.
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGABRT, SIGFPE, SIGSYS};

// A stack of its own for the handlers, so that a stack overflow still reaches them.
alignas(16) char crashStack[64 * 1024];

std::terminate_handler previousTerminate = nullptr;

// Hands the terminal back, then lets the signal take its default course (a core dump): only
// async-signal-safe calls.
void onCrash(int signalNumber) { dieBySignal(signalNumber); }

// An uncaught exception: the terminal first, so that the library's message lands on a sane one.
void onTerminate()
{
    restoreTerminal();
    if (previousTerminate) previousTerminate();
    std::abort();
}

// Waits until standard input has something (or its end) to read; false once the program's end
// is announced.
bool waitForInput()
{
    for (;;) {
        if (endAnnounced()) return false;
        pollfd fds[2] = {
            {STDIN_FILENO,        POLLIN, 0},
            {endAnnouncementFd(), POLLIN, 0}
        };
        const int ready = poll(fds, 2, -1);
        if (ready < 0 && errno != EINTR) return true;  // the read tells what is wrong
        if (fds[1].revents != 0 || endAnnounced()) return false;
        if (fds[0].revents != 0) return true;
    }
}

}  // namespace

void prepareProcess()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
        // open takes the lowest free number, which is this one.
        const int opened = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != descriptor) close(opened);
    }
}

std::vector<std::string> environmentStrings()
{
    std::vector<std::string> strings;
    for (char** entry = environ; entry && *entry; ++entry) strings.emplace_back(*entry);
    return strings;
}

bool standardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool hasControllingTerminal()
{
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return false;
    close(terminal);
    return true;
}

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool standardOutputIsDisplay()
{
    struct stat output {
    }, display{};
    if (!standardOutputIsTerminal() || terminalFd() < 0) return false;
    if (fstat(STDOUT_FILENO, &output) != 0 || fstat(terminalFd(), &display) != 0) return false;
    if (output.st_rdev == display.st_rdev) return true;
    // The display opened as /dev/tty, which names the controlling terminal without being it:
    // standard output is that terminal when it tells its foreground process group, which only
    // the controlling terminal does (another answers ENOTTY). Not by its session: qemu-user does
    // not pass that request on.
    return tcgetpgrp(STDOUT_FILENO) >= 0;
}

void writeStandardOutput(std::string_view text)
{
    // Closed or full: the program has no way to report it anyway.
    writeWithinEnd(STDOUT_FILENO, text.data(), text.size());
    // On the display's terminal the text moved the cursor and covered cells.
    if (standardOutputIsTerminal()) terminalWrittenElsewhere();
}

int readStandardInputByte()
{
    // One byte per read, so that nothing beyond what the program takes is consumed.
    for (;;) {
        // Waits first, so that an end announced meanwhile is seen instead of a read that
        // blocks on a silent pipe.
        if (!waitForInput()) return -1;
        unsigned char byte;
        const ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return -1;
    }
}

void installCrashHandlers()
{
    stack_t alternate{};
    alternate.ss_sp = crashStack;
    alternate.ss_size = sizeof crashStack;
    sigaltstack(&alternate, nullptr);

    struct sigaction action {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    // SIGFPE is not among them: the floating-point unit's errors are the program's own.
    for (const int signalNumber : crashSignals) sigaction(signalNumber, &action, nullptr);

    const std::terminate_handler before = std::set_terminate(onTerminate);
    if (before != onTerminate) previousTerminate = before;
}

void dieBySignal(int signal)
{
    restoreTerminal();
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);  // not reached: the default action ends the process
}

void exitProcess(int code)
{
    // The terminal is normally handed back before this; if not, it is now.
    restoreTerminal();
    std::fflush(nullptr);
    // _exit rather than exit: the reader and tone threads may still run, and static
    // destructors under their feet could crash the end.
    std::_Exit(code);
}

}  // namespace host

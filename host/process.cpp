#include "host/process.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "host/terminal.h"

extern char** environ;

namespace host {

namespace {

constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT};

// A stack of its own for the handlers, so that a stack overflow still reaches them.
alignas(16) char crashStack[64 * 1024];

std::terminate_handler previousTerminate = nullptr;

// Hands the terminal back, then lets the signal take its default course (a core dump): only
// async-signal-safe calls.
void onCrash(int signalNumber)
{
    dieBySignal(signalNumber);
}

// An uncaught exception: the terminal first, so that the library's message lands on a sane one.
void onTerminate()
{
    restoreTerminal();
    if (previousTerminate) previousTerminate();
    std::abort();
}

}  // namespace

std::vector<std::string> environmentStrings()
{
    std::vector<std::string> strings;
    for (char** entry = environ; entry && *entry; ++entry) strings.emplace_back(*entry);
    return strings;
}

bool standardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void writeStandardOutput(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
        if (n > 0) {
            text.remove_prefix(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd room{STDOUT_FILENO, POLLOUT, 0};
            poll(&room, 1, 100);
        } else {
            break;  // closed or full: the program has no way to report it anyway
        }
    }
    // On the display's terminal the text moved the cursor and covered cells.
    if (standardOutputIsTerminal()) terminalWrittenElsewhere();
}

int readStandardInputByte()
{
    // One byte per read, so that nothing beyond what the program takes is consumed.
    for (;;) {
        unsigned char byte;
        const ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd ready{STDIN_FILENO, POLLIN, 0};
            poll(&ready, 1, -1);
            continue;
        }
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

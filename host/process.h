#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// The first thing the program does: SIGPIPE and SIGXFSZ ignored, so that a write that cannot go
// out fails instead of killing the program, and standard input, output and error that are
// closed opened on /dev/null, so that nothing opened later takes their numbers.
void prepareProcess();

// The environment as its ordered list of name=value strings.
std::vector<std::string> environmentStrings();

bool standardInputIsTerminal();
// Whether the process has a controlling terminal (/dev/tty opens).
bool hasControllingTerminal();
bool standardOutputIsTerminal();
// Whether standard output is the very terminal the display draws on.
bool standardOutputIsDisplay();

// Writes to standard output at once (no buffering), so the bytes keep their order with what the
// display writes to the same terminal. A standard output that takes nothing more (closed, or
// full once the program is ending) loses the rest: the program goes on as it would.
void writeStandardOutput(std::string_view text);

// The next byte of standard input; -1 at its end, or once the program's end is announced.
int readStandardInputByte();

// Whether the processor has an x87 floating-point unit (CPUID's FPU bit); never on machines
// of other kinds.
bool hasCoprocessor();

// Gives the calling thread the platform's own floating-point settings (all exceptions masked),
// whatever the thread it was started from had loaded.
void clearThreadFloatSettings();

// Installs handlers that restore the terminal on a crash (SIGSEGV, SIGBUS, SIGILL, SIGTRAP,
// SIGABRT, SIGFPE, SIGSYS, an uncaught exception) and then let the crash take its course.
void installCrashHandlers();

// Ends the process with the exit code.
[[noreturn]] void exitProcess(int code);

// Hands the terminal back, then ends the process by the signal's default action, so that
// whoever waits for it sees that signal: the crash handlers' own end too, for a handler that
// takes one of their signals first and passes on what is not its own. Async-signal-safe.
[[noreturn]] void dieBySignal(int signal);

}  // namespace host

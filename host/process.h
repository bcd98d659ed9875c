#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// The environment as its ordered list of name=value strings.
std::vector<std::string> environmentStrings();

bool standardInputIsTerminal();
bool standardOutputIsTerminal();

// Writes to standard output at once (no buffering), so the bytes keep their order with what the
// display writes to the same terminal.
void writeStandardOutput(std::string_view text);

// The next byte of standard input; -1 at its end.
int readStandardInputByte();

// Whether the processor has an x87 floating-point unit (CPUID's FPU bit); never on machines
// of other kinds.
bool hasCoprocessor();

// Gives the calling thread the platform's own floating-point settings (all exceptions masked),
// whatever the thread it was started from had loaded.
void clearThreadFloatSettings();

// Installs handlers that restore the terminal on a crash (SIGSEGV, SIGBUS, SIGILL, SIGABRT, an
// uncaught exception) and then let the crash take its course.
void installCrashHandlers();

// Ends the process with the exit code.
[[noreturn]] void exitProcess(int code);

// Hands the terminal back, then ends the process by the signal's default action, so that
// whoever waits for it sees that signal. Async-signal-safe.
[[noreturn]] void dieBySignal(int signal);

}  // namespace host

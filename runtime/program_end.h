#pragma once

#include <string_view>

#include "support/runtime_error.h"

// Every way the program ends goes through restorePlatform, which hands back what the program
// took over at start, in a fixed order, and then ends the process.

// The normal end (F10): writes nothing, exit code 0.
[[noreturn]] void endProgram();

// The end of redirected standard input: as the normal end.
[[noreturn]] void endOfInput();

// Writes the report of a run-time error to standard output and ends with exit code 255:
// "\r\n<text> in module QUORIVN  at address SSSS:OOOO\r\n".
[[noreturn]] void reportRuntimeError(const RuntimeError& error);

// A terminating signal from outside: the closing sequence, then the signal's own death.
[[noreturn]] void endBySignal(int signal);

// A failure before the program's first step: "\r\nrun-time error <code>\r\n<text>\r\n", exit
// code 255.
[[noreturn]] void startupFailure(std::string_view code, std::string_view text);

// The common closing sequence, once, with the exit code.
[[noreturn]] void restorePlatform(int exitCode);

#pragma once

#include <cstdint>
#include <string_view>

// The run-time errors of the program. The numbers are the ones a report is known by; "Out of
// stack space" has no number of its own.
enum class ErrorNumber : std::int16_t {
    SyntaxError = 2,
    OutOfData = 4,
    IllegalFunctionCall = 5,
    Overflow = 6,
    DivisionByZero = 11,
    OutOfStackSpace = 1000,
};

// The message text of an error, for example "Division by zero".
std::string_view errorText(ErrorNumber number);

// A raised run-time error: what went wrong and the code address where it arose. Deliberately
// not derived from std::exception, so that no general catch can swallow it: it always travels
// to the program's end path.
struct RuntimeError {
    ErrorNumber number;
    const void* codeAddress;

    std::string_view text() const { return errorText(number); }
};

// Raises the error with an explicit code address. Never returns. Raise before changing any
// state, so that a raised error leaves none changed.
[[noreturn]] void raiseRuntimeErrorAt(ErrorNumber number, const void* codeAddress);

// An error is placed at the program's statement that failed: the return address of the call
// into the routine that raises it (a unit's operation, a console routine), read as that routine
// is entered. Both are folded into the routine they are written in, so that the return address
// is that routine's own; a routine that raises through a helper hands its place down.
[[gnu::always_inline]] inline const void* callerPlace()
{
    return __builtin_extract_return_addr(__builtin_return_address(0));
}

// Raises the error at the place of the statement that called the routine this is written in.
[[noreturn, gnu::always_inline]] inline void raiseRuntimeError(ErrorNumber number)
{
    raiseRuntimeErrorAt(number, callerPlace());
}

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

// Raises the error at the place of the call: the code address is the caller's return address.
// Never returns. Raise before changing any state, so that a raised error leaves none changed.
[[noreturn]] void raiseRuntimeError(ErrorNumber number);

// Raises the error with an explicit code address (a handler's entry, a faulting instruction).
[[noreturn]] void raiseRuntimeErrorAt(ErrorNumber number, const void* codeAddress);

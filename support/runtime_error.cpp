/*
 * Turns error numbers into message texts and throws the errors that runUnderTraps catches and
 * reports.
 */
#include "support/runtime_error.h"

std::string_view errorText(ErrorNumber number)
{
    switch (number) {
        case ErrorNumber::SyntaxError:
            return "Syntax error";
        case ErrorNumber::OutOfData:
            return "Out of DATA";
        case ErrorNumber::IllegalFunctionCall:
            return "Illegal function call";
        case ErrorNumber::Overflow:
            return "Overflow";
        case ErrorNumber::DivisionByZero:
            return "Division by zero";
        case ErrorNumber::OutOfStackSpace:
            return "Out of stack space";
    }
    // Reached only by a number outside the enumeration; a new enumerator needs its own case above.
    return "Unprintable error";
}

void raiseRuntimeErrorAt(ErrorNumber number, const void* codeAddress)
{
    throw RuntimeError{number, codeAddress};
}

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
    return "Unprintable error";
}

__attribute__((noinline)) void raiseRuntimeError(ErrorNumber number)
{
    throw RuntimeError{number, __builtin_extract_return_addr(__builtin_return_address(0))};
}

void raiseRuntimeErrorAt(ErrorNumber number, const void* codeAddress)
{
    throw RuntimeError{number, codeAddress};
}

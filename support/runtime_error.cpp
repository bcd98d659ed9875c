#include "support/runtime_error.h"

#include <cstdint>

// First byte of the program's image, placed by the linker; code addresses are taken relative to
// it so that address-space randomisation does not change a report.
extern "C" const char __executable_start[];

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

ErrorPlace errorPlace(const void* codeAddress)
{
    const auto offset = reinterpret_cast<std::uintptr_t>(codeAddress) -
                        reinterpret_cast<std::uintptr_t>(__executable_start);
    return {static_cast<std::uint16_t>(offset >> 16), static_cast<std::uint16_t>(offset)};
}

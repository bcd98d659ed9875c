#include "runtime/error_report.h"

#include <cstdint>
#include <cstdio>

// First byte of the program's image, placed by the linker; code addresses are taken relative to
// it so that address-space randomisation does not change a report.
extern "C" const char __executable_start[];

ErrorPlace errorPlace(const void* codeAddress)
{
    const auto offset = reinterpret_cast<std::uintptr_t>(codeAddress) -
                        reinterpret_cast<std::uintptr_t>(__executable_start);
    return {static_cast<std::uint16_t>(offset >> 16), static_cast<std::uint16_t>(offset)};
}

std::string reportText(const RuntimeError& error)
{
    const auto place = errorPlace(error.codeAddress);
    char address[16];
    std::snprintf(address, sizeof address, "%04X:%04X", place.segment, place.offset);
    return std::string(error.text()) + " in " + "module " + "QUORIVN " + " at address " + address;
}

#include <cpuid.h>

#include "host/process.h"

namespace host {

bool hasCoprocessor()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (edx & 1u) != 0;  // EDX bit 0: the on-chip floating-point unit
}

void clearThreadFloatSettings() { asm volatile("fninit"); }

}  // namespace host

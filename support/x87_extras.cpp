/*
 * Stores the x87's control and status words with the non-waiting instructions, which report no
 * pending exception.
 */
#include "support/x87_extras.h"

namespace x87 {

std::uint16_t controlWord()
{
    std::uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

std::uint16_t statusWord()
{
    std::uint16_t word;
    asm volatile("fnstsw %0" : "=m"(word));
    return word;
}

}  // namespace x87

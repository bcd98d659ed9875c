/*
 * Thin wrappers between extended values and 32-bit integers or raw IEEE bit patterns, each passing
 * its widths to a shared routine.
 */
#include "support/soft_float/extras.h"
#include "support/soft_float/internal.h"

namespace soft {

using namespace detail;

Extended fromInt32(std::int32_t value) { return fromInteger(value); }
// Fraction width, then exponent width: with the sign, 23 + 8 + 1 = 32 bits.
Extended fromSingleBits(std::uint32_t bits) { return fromIeee(bits, 23, 8); }
Extended fromDoubleBits(std::uint64_t bits) { return fromIeee(bits, 52, 11); }

std::int32_t toInt32(Extended a) { return static_cast<std::int32_t>(toInteger(a, 32)); }
std::uint32_t toSingleBits(Extended a)
{
    return static_cast<std::uint32_t>(toIeee(a, singleFormat, 8));
}
std::uint64_t toDoubleBits(Extended a) { return toIeee(a, doubleFormat, 11); }

}  // namespace soft

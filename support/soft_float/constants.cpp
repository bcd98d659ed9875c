/*
 * Supplies constants as extended values, adjusting the last place of an inexact one to the current
 * rounding direction.
 */
#include "support/soft_float/extended.h"
#include "support/soft_float/internal.h"

namespace soft {

namespace detail {

// The sum carries no further than the significand, so truncated must not be all ones. For ln 2,
// Nearest and Up give a significand ending in AC, the others AB.
Extended loadConstant(std::uint16_t signExponent, std::uint64_t truncated, bool nearestRoundsUp)
{
    bool up = false;
    switch (rounding()) {
        case Rounding::Nearest:
            up = nearestRoundsUp;
            break;
        case Rounding::Up:
            up = true;
            break;
        case Rounding::Down:
        case Rounding::TowardZero:
            break;
    }
    return {truncated + up, signExponent};
}

}  // namespace detail

Extended one() { return {detail::integerBit, exponentBias}; }
// ln 2 = 0.B17217F7D1CF79AB C9E3B398...
Extended lnTwo() { return detail::loadConstant(0x3FFE, 0xB17217F7D1CF79AB, true); }

}  // namespace soft

#pragma once

#include <cstdint>

#include "support/soft_float/internal.h"

// The last resort of the transcendental functions: the value cut to 66 significant bits towards
// zero, computed by MPFR, which carries the precision as far as the value needs, with a sticky
// bit below them. Rounding that to 64 bits or fewer, in any direction, gives the correctly
// rounded result. Slow (microseconds), so only for the rare arguments an approximation leaves
// too close to a rounding boundary to decide.
namespace soft::detail {

// 2^x - 1 for x = (-1)^sign x significand x 2^(exponent - 63), x not zero.
Unpacked exactTwoToXMinusOne(bool sign, int exponent, std::uint64_t significand);

// y log2(x) for y = (-1)^signY x significandY x 2^(exponentY - 63) and x positive, both not
// zero, x not a power of two.
Unpacked exactYLog2X(bool signY, int exponentY, std::uint64_t significandY, Normalized x);

}  // namespace soft::detail

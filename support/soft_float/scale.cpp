/*
 * Multiplies a by two to the power of b truncated to an integer. NaNs, infinities and zeros are
 * settled first; what remains only has its exponent moved, and roundPackWith deals with overflow,
 * underflow and denormal results.
 */
#include "support/soft_float/extended.h"
#include "support/soft_float/internal.h"

namespace soft {

using namespace detail;

Extended scale(Extended a, Extended b)
{
    std::uint16_t flags = 0;
    Extended result;
    if (takeNaNOperands(a, b, result, flags)) return finish(result, flags);
    const auto classA = classify(a);
    const auto classB = classify(b);
    flags |= denormalFlags(a, b);
    const bool signA = signOf(a);
    const bool signB = signOf(b);
    if (classB == Class::Infinity) {
        // Scaling by an infinite power: 0 x 2^+inf and inf x 2^-inf have no value.
        if (classA == Class::Zero) {
            if (!signB) return finish(defaultNaN, flags | invalidFlag);
            return finish(a, flags);
        }
        if (classA == Class::Infinity) {
            if (signB) return finish(defaultNaN, flags | invalidFlag);
            return finish(a, flags);
        }
        return finish(signB ? zeroOf(signA) : infinity(signA), flags);
    }
    if (classA == Class::Zero || classA == Class::Infinity) return finish(a, flags);
    // trunc(b), clamped far beyond where every result overflows or underflows.
    int power = 0;
    const int exponentB = unbiasedExponentOf(b);
    // Below exponent 0 the magnitude of b is under one and the power stays 0. For b = -3.75 the
    // exponent is 1, the shift by 62 leaves 3, and the power is -3.
    if (exponentB >= 0) {
        power = exponentB > 20 ? (1 << 20) : static_cast<int>(b.significand >> (63 - exponentB));
        if (signB) power = -power;
    }
    // Always 64 bits, whatever precision the control word selects.
    return roundPackWith({signA, unbiasedExponentOf(a) + power, U128(a.significand) << 64}, 64,
                         flags);
}

}  // namespace soft

/*
 * Rounds an extended value to an integer in the same format, in a given direction or the
 * environment's current one. The value is split at the binary point, its magnitude rounded and the
 * integer normalised again; the general path settles special operands first.
 */
#include "support/soft_float/extended.h"
#include "support/soft_float/internal.h"

namespace soft {

using namespace detail;

Extended roundToInteger(Extended a, Rounding direction)
{
    // The common case ahead of the classification: a normal with a fraction, inexact masked.
    if (isNormal(a) && unbiasedExponentOf(a) < 63 && (currentEnvironment.control & inexactFlag)) {
        const bool sign = signOf(a);
        const IntegerSplit split = splitAtBinaryPoint(a);
        const std::uint64_t integer = roundedMagnitude(split, direction, sign);
        // Written straight to the status, since this path requires inexact to be masked and so has
        // no handler to call.
        if (split.roundBit || split.sticky) currentEnvironment.status |= inexactFlag;
        if (!integer) return zeroOf(sign);
        // The zero test above must come first, as the count is undefined for 0. An integer of 5
        // gives shift 61 and exponent 2.
        const int shift = __builtin_clzll(integer);
        return make(sign, 63 - shift + exponentBias, integer << shift);
    }
    std::uint16_t flags = 0;
    switch (classify(a)) {
        case Class::Unsupported:
            return finish(defaultNaN, invalidFlag);
        case Class::QuietNaN:
        case Class::SignalingNaN: {
            const Extended result = propagateNaN(a, flags);
            return finish(result, flags);
        }
        case Class::Zero:
        case Class::Infinity:
            return a;
        case Class::Denormal:
            flags |= denormalFlag;
            break;
        case Class::Normal:
            break;
    }
    // From 2^63 up the lowest significand bit is worth at least 1, so there is no fraction to
    // round.
    if (unbiasedExponentOf(a) >= 63) return a;
    const bool sign = signOf(a);
    const IntegerSplit split = splitAtBinaryPoint(a);
    const std::uint64_t integer = roundedMagnitude(split, direction, sign);
    if (split.roundBit || split.sticky) flags |= inexactFlag;
    // A value rounded to zero keeps its sign.
    if (!integer) return finish(zeroOf(sign), flags);
    const int shift = __builtin_clzll(integer);
    return finish(make(sign, 63 - shift + exponentBias, integer << shift), flags);
}

Extended roundToInteger(Extended a) { return roundToInteger(a, rounding()); }

}  // namespace soft

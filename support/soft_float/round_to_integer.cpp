#include "support/soft_float/extended.h"
#include "support/soft_float/internal.h"

namespace soft {

using namespace detail;

Extended roundToInteger(Extended a, Rounding direction)
{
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
    const bool sign = signOf(a);
    const int exponent = unbiasedExponentOf(a);
    if (exponent >= 63) return a;
    std::uint64_t integer;
    bool roundBit;
    bool sticky;
    const int fractionBits = exponent >= 0 ? 63 - exponent : 64;
    if (exponent >= 0) {
        integer = a.significand >> fractionBits;
        const std::uint64_t fraction = a.significand << (exponent + 1);
        roundBit = fraction >> 63;
        sticky = (fraction << 1) != 0;
    } else {
        integer = 0;
        roundBit = exponent == -1 && (a.significand >> 63);
        sticky = exponent == -1 ? (a.significand << 1) != 0 : a.significand != 0;
    }
    const bool inexact = roundBit || sticky;
    integer += roundsAwayFromZero(direction, sign, integer & 1, roundBit, sticky);
    if (inexact) flags |= inexactFlag;
    // A value rounded to zero keeps its sign.
    if (!integer) return finish(zeroOf(sign), flags);
    const int shift = __builtin_clzll(integer);
    return finish(make(sign, 63 - shift + exponentBias, integer << shift), flags);
}

Extended roundToInteger(Extended a) { return roundToInteger(a, rounding()); }

}  // namespace soft

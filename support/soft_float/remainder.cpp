#include "support/soft_float/extras.h"
#include "support/soft_float/internal.h"

namespace soft {

using namespace detail;

namespace {

enum class Quotient { Truncated, Nearest };

// One step of FPREM or FPREM1. The remainder is always exact; only its exponent can make it a
// denormal. Far apart exponents are reduced by 32 to 63 at a time, as the x87 does.
Extended remainderStep(Extended a, Extended b, Quotient kind, bool& complete)
{
    complete = true;
    std::uint16_t flags = 0;
    auto& status = environment().status;
    status &= ~(condition0Bit | condition1Bit | condition2Bit | condition3Bit);
    Extended result;
    if (takeNaNOperands(a, b, result, flags)) return finish(result, flags);
    const auto classA = classify(a);
    const auto classB = classify(b);
    flags |= denormalFlags(a, b);
    if (classA == Class::Infinity || classB == Class::Zero)
        return finish(defaultNaN, flags | invalidFlag);
    if (classA == Class::Zero) return finish(a, flags);
    if (classB == Class::Infinity) {
        // The dividend comes back as it is, save that a pseudo-denormal is normalised.
        if (biasedExponentOf(a) == 0 && (a.significand >> 63)) a.signExponent |= 1;
        return finish(a, flags);
    }

    bool sign = signOf(a);
    auto [exponentA, dividend] = normalized(a);
    auto [exponentB, divisor] = normalized(b);
    const int difference = exponentA - exponentB;
    if (difference < 0) {
        // |a| < |b|: the quotient is 0, or 1 to nearest when |a| is above |b| / 2.
        if (kind == Quotient::Nearest && difference == -1 && dividend > divisor) {
            const U128 rest = (U128(divisor) << 1) - dividend;
            status |= condition1Bit;
            return roundPackWith({!sign, exponentA + 2, rest << 62}, 64, flags);
        }
        return roundPackWith({sign, exponentA, U128(dividend) << 64}, 64, flags);
    }
    int shift = difference;
    if (difference >= 64) {
        complete = false;
        shift = 32 + (difference & 31);
    }
    // quotient = floor(dividend x 2^shift / divisor), remainder what is left.
    std::uint64_t remainder = dividend;
    U128 quotient = 0;
    if (remainder >= divisor) {
        remainder -= divisor;
        quotient = 1;
    }
    if (shift) {
        std::uint64_t rest;
        const std::uint64_t low =
            divideWords(remainder >> (64 - shift), remainder << shift, divisor, rest);
        quotient = (quotient << shift) + low;
        remainder = rest;
    }
    const int base = exponentA - shift;  // the remainder's units are 2^(base - 63)
    U128 magnitude = remainder;
    if (complete && kind == Quotient::Nearest) {
        const std::uint64_t above = divisor - remainder;
        if (remainder > above || (remainder == above && (quotient & 1))) {
            magnitude = above;
            sign = !sign;
            ++quotient;
        }
    }
    if (complete) {
        if (quotient & 4) status |= condition0Bit;
        if (quotient & 2) status |= condition3Bit;
        if (quotient & 1) status |= condition1Bit;
    } else {
        status |= condition2Bit;
    }
    if (!magnitude) return finish(zeroOf(signOf(a)), flags);
    return roundPackWith({sign, base + 2, magnitude << 62}, 64, flags);
}

}  // namespace

Extended partialRemainder(Extended a, Extended b)
{
    bool complete;
    return remainderStep(a, b, Quotient::Truncated, complete);
}

Extended partialRemainderNearest(Extended a, Extended b)
{
    bool complete;
    return remainderStep(a, b, Quotient::Nearest, complete);
}

Extended remainder(Extended a, Extended b)
{
    for (;;) {
        bool complete;
        a = remainderStep(a, b, Quotient::Nearest, complete);
        if (complete) return a;
    }
}

}  // namespace soft

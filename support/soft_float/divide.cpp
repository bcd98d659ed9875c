/*
 * Divides two extended values: special operands are settled first, by class, and the rest go
 * through one 128-by-64-bit division whose remainder supplies the bits needed to round the
 * quotient correctly.
 */
#include "support/soft_float/extended.h"
#include "support/soft_float/internal.h"

namespace soft::detail {

Extended divideGeneral(Extended a, Extended b)
{
    std::uint16_t flags = 0;
    const bool sign = signOf(a) != signOf(b);
    if (!isNormal(a) || !isNormal(b)) [[unlikely]] {
        Extended result;
        if (takeNaNOperands(a, b, result, flags)) return finish(result, flags);
        const auto classA = classify(a);
        const auto classB = classify(b);
        flags |= denormalFlags(a, b);
        // Tested before the zero divisor, so infinity / 0 is a plain infinity without the
        // zero-divide flag.
        if (classA == Class::Infinity) {
            if (classB == Class::Infinity) return finish(defaultNaN, flags | invalidFlag);
            return finish(infinity(sign), flags);
        }
        if (classB == Class::Infinity) return finish(zeroOf(sign), flags);
        if (classB == Class::Zero) {
            if (classA == Class::Zero) return finish(defaultNaN, flags | invalidFlag);
            return finish(infinity(sign), flags | zeroDivideFlag);
        }
        if (classA == Class::Zero) return finish(zeroOf(sign), flags);
    }
    auto [exponentA, dividend] = normalized(a);
    auto [exponentB, divisor] = normalized(b);
    // quotient = floor(dividend x 2^64 / divisor), 64 or 65 bits; the remainder decides the
    // half bit and the sticky bit below it.
    const bool high = dividend >= divisor;
    std::uint64_t remainder;
    // Taking the divisor off once keeps the upper word below it, so the quotient fits 64 bits;
    // high holds the bit taken out.
    const std::uint64_t low =
        divideWords(high ? dividend - divisor : dividend, 0, divisor, remainder);
    const U128 quotient = (U128(high) << 64) | low;
    // Compares twice the remainder with the divisor without overflowing. For 1 / 3 the remainder
    // is 2^63 and rest 2^62, so both the half bit and the sticky bit are set.
    const std::uint64_t rest = divisor - remainder;  // remainder > rest: above half
    U128 significand = quotient << 62;
    if (remainder >= rest) significand |= U128(1) << 61;
    if (remainder && remainder != rest) significand |= 1;
    // The exponent belongs to bit 127, while the quotient's top bit lies at 126 or 125, hence the
    // + 1.
    return roundPackWith({sign, exponentA - exponentB + 1, significand}, controlledPrecision(),
                         flags);
}

void divideGeneralInto(Extended a, Extended b, Extended& result) { result = divideGeneral(a, b); }

}  // namespace soft::detail

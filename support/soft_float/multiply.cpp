/*
 * Multiplies two extended values: special operands return early, and the rest take one exact
 * product that is rounded once.
 */
#include "support/soft_float/extended.h"
#include "support/soft_float/internal.h"

namespace soft::detail {

Extended multiplyGeneral(Extended a, Extended b)
{
    std::uint16_t flags = 0;
    const bool sign = signOf(a) != signOf(b);
    if (!isNormal(a) || !isNormal(b)) [[unlikely]] {
        Extended result;
        // NaNs go first, so that a NaN times infinity or zero never reaches the invalid case
        // below.
        if (takeNaNOperands(a, b, result, flags)) return finish(result, flags);
        const auto classA = classify(a);
        const auto classB = classify(b);
        flags |= denormalFlags(a, b);
        // Needed before the infinity test: infinity times zero is invalid, not infinite.
        const bool zero = classA == Class::Zero || classB == Class::Zero;
        if (classA == Class::Infinity || classB == Class::Infinity) {
            if (zero) return finish(defaultNaN, flags | invalidFlag);
            return finish(infinity(sign), flags);
        }
        if (zero) return finish(zeroOf(sign), flags);
    }
    // The 128-bit product is exact; denormals keep their unnormalised significand and the
    // least exponent, which the rounding sorts out.
    const Unpacked exact{sign, unbiasedExponentOf(a) + unbiasedExponentOf(b) + 1,
                         productOf(a.significand, b.significand)};
    // The exponent belongs to bit 127: 1 x 1 arrives as 2^126 with exponent 1, its top bit still
    // clear.
    return roundPackWith(exact, controlledPrecision(), flags);
}

// The operands are copies, so result may be the same object as either argument.
void multiplyGeneralInto(Extended a, Extended b, Extended& result)
{
    result = multiplyGeneral(a, b);
}

}  // namespace soft::detail

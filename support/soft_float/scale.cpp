#include "support/soft_float/extended.h"
#include "support/soft_float/internal.h"

namespace soft {

using namespace detail;

namespace {

// trunc(b) for a finite b, clamped far beyond where every result overflows or underflows.
int powerOf(Extended b)
{
    int power = 0;
    const int exponentB = unbiasedExponentOf(b);
    if (exponentB >= 0) {
        power = exponentB > 20 ? (1 << 20) : static_cast<int>(b.significand >> (63 - exponentB));
        if (signOf(b)) power = -power;
    }
    return power;
}

}  // namespace

Extended scale(Extended a, Extended b)
{
    // The common case ahead of the classification: a normal scaled by a normal or zero power to
    // a normal, which is exact and raises nothing.
    if (isNormal(a) && (isNormal(b) || ((b.signExponent & 0x7FFF) == 0 && b.significand == 0))) {
        const int biased = biasedExponentOf(a) + powerOf(b);
        if (static_cast<unsigned>(biased - 1) < 0x7FFE)
            return make(signOf(a), biased, a.significand);
    }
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
    return roundPackWith({signA, unbiasedExponentOf(a) + powerOf(b), U128(a.significand) << 64}, 64,
                         flags);
}

}  // namespace soft

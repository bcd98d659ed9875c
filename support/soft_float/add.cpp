#include <utility>

#include "support/soft_float/extended.h"
#include "support/soft_float/internal.h"

namespace soft::detail {

// a + b with b's sign already flipped for a subtraction. The significands sit one bit below
// the top of 128 so that the sum's carry has room, and the smaller operand's lost bits are
// jammed into bit 0, far below every rounding position.
Extended addGeneral(Extended a, Extended b, bool negateB)
{
    std::uint16_t flags = 0;
    bool signA = signOf(a);
    bool signB = signOf(b) != negateB;
    if (!isNormal(a) || !isNormal(b)) [[unlikely]] {
        Extended result;
        if (takeNaNOperands(a, b, result, flags)) return finish(result, flags);
        const auto classA = classify(a);
        const auto classB = classify(b);
        flags |= denormalFlags(a, b);
        if (classA == Class::Infinity || classB == Class::Infinity) {
            if (classA == Class::Infinity && classB == Class::Infinity && signA != signB)
                return finish(defaultNaN, flags | invalidFlag);
            return finish(infinity(classA == Class::Infinity ? signA : signB), flags);
        }
        if (classA == Class::Zero && classB == Class::Zero) {
            const bool sign = signA == signB ? signA : rounding() == Rounding::Down;
            return finish(zeroOf(sign), flags);
        }
    }
    int exponentA = unbiasedExponentOf(a);
    int exponentB = unbiasedExponentOf(b);
    std::uint64_t significandA = a.significand;
    std::uint64_t significandB = b.significand;
    if (exponentA < exponentB) {
        std::swap(exponentA, exponentB);
        std::swap(significandA, significandB);
        std::swap(signA, signB);
    }
    const U128 bigger = U128(significandA) << 63;
    const U128 smaller = shiftRightJam(U128(significandB) << 63, exponentA - exponentB);
    Unpacked exact{signA, exponentA + 1, 0};
    if (signA == signB) {
        exact.significand = bigger + smaller;
    } else if (bigger > smaller) {
        exact.significand = bigger - smaller;
    } else if (smaller > bigger) {
        exact.significand = smaller - bigger;
        exact.sign = signB;
    } else {
        // An exact zero difference is +0, or -0 when rounding down.
        exact.sign = rounding() == Rounding::Down;
    }
    return roundPackWith(exact, controlledPrecision(), flags);
}

void addGeneralInto(Extended a, Extended b, bool negateB, Extended& result)
{
    result = addGeneral(a, b, negateB);
}

}  // namespace soft::detail

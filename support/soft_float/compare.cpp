/*
 * Orders two extended values and gives the answer twice: as the returned Ordering and as condition
 * bits in the shared status word. Both operands are classified first, because unsupported
 * encodings and NaNs have no order. What remains is settled by zero, then sign, then magnitude.
 * Exceptions are signalled before the condition bits are written.
 */
#include "support/soft_float/extended.h"
#include "support/soft_float/internal.h"

namespace soft {

using namespace detail;

namespace {

// Magnitudes as (exponent, significand) with denormals at exponent 1, so that a
// pseudo-denormal equals the normal of the same bits.
bool magnitudeLess(Extended a, Extended b)
{
    const int exponentA = biasedExponentOf(a) ? biasedExponentOf(a) : 1;
    const int exponentB = biasedExponentOf(b) ? biasedExponentOf(b) : 1;
    if (exponentA != exponentB) return exponentA < exponentB;
    return a.significand < b.significand;
}

// Unordered shares a bit with Less and another with Equal, so a reader has to look at more than
// one bit to tell them apart.
std::uint16_t conditionOf(Ordering ordering)
{
    switch (ordering) {
        case Ordering::Less:
            return condition0Bit;
        case Ordering::Equal:
            return condition3Bit;
        case Ordering::Greater:
            return 0;
        case Ordering::Unordered:
            return condition0Bit | condition2Bit | condition3Bit;
    }
    return 0;
}

}  // namespace

Ordering compare(Extended a, Extended b, Signaling signaling)
{
    std::uint16_t flags = 0;
    Ordering ordering;
    const auto classA = classify(a);
    const auto classB = classify(b);
    if (classA == Class::Unsupported || classB == Class::Unsupported) {
        flags = invalidFlag;
        ordering = Ordering::Unordered;
    } else if (classA == Class::QuietNaN || classA == Class::SignalingNaN ||
               classB == Class::QuietNaN || classB == Class::SignalingNaN) {
        // A signalling NaN raises invalid in either mode, a quiet one only when the caller passes
        // Signaling::Ordered.
        if (signaling == Signaling::Ordered || classA == Class::SignalingNaN ||
            classB == Class::SignalingNaN)
            flags = invalidFlag;
        ordering = Ordering::Unordered;
    } else {
        flags = denormalFlags(a, b);
        const bool signA = signOf(a);
        const bool signB = signOf(b);
        // Two ways to equal, and two to each side: the chain reads as the ordering's cases.
        // NOLINTBEGIN(bugprone-branch-clone)
        if (classA == Class::Zero && classB == Class::Zero) {
            // Zeros are taken before the signs are looked at, so that +0 and -0 compare equal.
            ordering = Ordering::Equal;
        } else if (signA != signB) {
            ordering = signA ? Ordering::Less : Ordering::Greater;
        } else if (magnitudeLess(a, b)) {
            // With both negative, the smaller magnitude is the greater value: -2 against -3 lands
            // here and gives Greater.
            ordering = signA ? Ordering::Greater : Ordering::Less;
        } else if (magnitudeLess(b, a)) {
            ordering = signA ? Ordering::Less : Ordering::Greater;
        } else {
            ordering = Ordering::Equal;
        }
        // NOLINTEND(bugprone-branch-clone)
    }
    if (flags) signalExceptions(flags);
    auto& status = environment().status;
    status = (status & ~(condition0Bit | condition2Bit | condition3Bit)) | conditionOf(ordering);
    return ordering;
}

}  // namespace soft

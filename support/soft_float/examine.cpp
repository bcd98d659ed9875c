/*
 * Reports what kind of value an operand is, through the condition bits of the shared status word:
 * test by comparing it with zero, examine by its class and sign.
 */
#include "support/soft_float/extras.h"
#include "support/soft_float/internal.h"

namespace soft {

using namespace detail;

// Passing Signaling::Ordered makes even a quiet NaN raise invalid; examine signals nothing.
Ordering test(Extended a) { return compare(a, Extended{}, Signaling::Ordered); }

std::uint16_t examine(Extended a)
{
    // The sign is reported for every class, NaNs and zeros included.
    std::uint16_t codes = signOf(a) ? condition1Bit : 0;
    switch (classify(a)) {
        case Class::Unsupported:
            break;
        case Class::QuietNaN:
        case Class::SignalingNaN:
            codes |= condition0Bit;
            break;
        case Class::Normal:
            codes |= condition2Bit;
            break;
        case Class::Infinity:
            codes |= condition2Bit | condition0Bit;
            break;
        case Class::Zero:
            codes |= condition3Bit;
            break;
        case Class::Denormal:
            codes |= condition3Bit | condition2Bit;
            break;
    }
    auto& status = environment().status;
    status = (status & ~conditionBits) | codes;
    return codes;
}

}  // namespace soft

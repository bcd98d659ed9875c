#include <bit>

#include "support/soft_float/extended.h"
#include "support/soft_float/internal.h"

namespace soft {

namespace detail {

Extended fromInteger(std::int64_t value)
{
    if (!value) return Extended{};
    const bool sign = value < 0;
    // Negated as unsigned, so that the most negative 64-bit value, which has no positive
    // counterpart, still gives its magnitude 2^63.
    const std::uint64_t magnitude = sign ? 0 - static_cast<std::uint64_t>(value) : value;
    const int shift = __builtin_clzll(magnitude);
    // The leading one moves to bit 63. For 5 the shift is 61, the exponent 2 and the significand
    // 0xA000000000000000.
    return make(sign, 63 - shift + exponentBias, magnitude << shift);
}

// Exact: signalling NaNs quietened with invalid, denormals normalised with the denormal-operand
// flag.
Extended fromIeee(std::uint64_t bits, int fractionBits, int exponentBits)
{
    const int totalBits = fractionBits + exponentBits + 1;
    const bool sign = (bits >> (totalBits - 1)) & 1;
    const int maxExponent = (1 << exponentBits) - 1;
    const int bias = maxExponent >> 1;
    const int exponent = static_cast<int>((bits >> fractionBits) & maxExponent);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << fractionBits) - 1);
    // Puts the fraction's top bit at bit 62, right below the explicit integer bit that the stored
    // types leave out.
    const std::uint64_t aligned = fraction << (63 - fractionBits);
    if (exponent == maxExponent) {
        if (!fraction) return infinity(sign);
        std::uint16_t flags = (aligned & quietBit) ? 0 : invalidFlag;
        return finish(make(sign, 0x7FFF, integerBit | quietBit | aligned), flags);
    }
    if (exponent == 0) {
        if (!fraction) return zeroOf(sign);
        // A denormal has no integer bit, so its leading one is shifted up to bit 63 and the
        // exponent lowered to match. The smallest single has fraction 1: aligned is 2^40, the
        // shift 23 and the exponent 1 - 127 - 23 = -149.
        const int shift = __builtin_clzll(aligned);
        const Extended result = make(sign, 1 - bias - shift + exponentBias, aligned << shift);
        return finish(result, denormalFlag);
    }
    return make(sign, exponent - bias + exponentBias, integerBit | aligned);
}

std::uint64_t toIeee(Extended a, const Format& format, int exponentBits)
{
    const int fractionBits = format.storedPrecision - 1;
    const int maxExponent = (1 << exponentBits) - 1;
    const int bias = maxExponent >> 1;
    const std::uint64_t signBit = std::uint64_t{signOf(a)} << (fractionBits + exponentBits);
    const std::uint64_t infinityBits = std::uint64_t(maxExponent) << fractionBits;
    const std::uint64_t quietFraction = std::uint64_t{1} << (fractionBits - 1);
    std::uint16_t flags = 0;
    switch (classify(a)) {
        case Class::Unsupported:
            signalExceptions(invalidFlag);
            return (std::uint64_t{1} << (fractionBits + exponentBits)) | infinityBits |
                   quietFraction;
        case Class::QuietNaN:
        case Class::SignalingNaN: {
            const Extended quiet = propagateNaN(a, flags);
            if (flags) signalExceptions(flags);
            return signBit | infinityBits | ((quiet.significand << 1) >> (64 - fractionBits));
        }
        case Class::Infinity:
            return signBit | infinityBits;
        case Class::Zero:
            return signBit;
        default:
            break;
    }
    const Unpacked exact{signOf(a) != 0, unbiasedExponentOf(a), U128(a.significand) << 64};
    const Rounded r = roundToFormat(exact, format, rounding(), environment().control, flags);
    if (flags) signalExceptions(flags);
    if (r.infinite) return signBit | infinityBits;
    if (r.significand == 0) return signBit;
    // The left shift pushes out the integer bit, which the target format implies; the right shift
    // leaves the fraction in the low bits.
    const std::uint64_t fraction = (r.significand << 1) >> (64 - fractionBits);
    const std::uint64_t exponent = r.denormal ? 0 : r.exponent + bias;
    return signBit | (exponent << fractionBits) | fraction;
}

// FIST: round in the current direction, then the range of the target width.
std::int64_t toInteger(Extended a, int bits)
{
    const std::int64_t indefinite = -(std::int64_t{1} << (bits - 1));
    const auto kind = classify(a);
    if (kind == Class::Zero) return 0;
    if (kind != Class::Normal && kind != Class::Denormal) {
        signalExceptions(invalidFlag);
        return indefinite;
    }
    // From 2^63 upwards no target width fits, and the split is spared a magnitude that large.
    if (unbiasedExponentOf(a) > 62) {
        signalExceptions(invalidFlag);
        return indefinite;
    }
    const bool sign = signOf(a);
    const IntegerSplit split = splitAtBinaryPoint(a);
    const std::uint64_t integer = roundedMagnitude(split, rounding(), sign);
    // The negative side reaches one further: for 16 bits 32767 or 32768. The check follows the
    // rounding, so 32767.5 to nearest becomes 32768 and is invalid, while -32768.5 becomes -32768
    // and passes.
    const std::uint64_t limit = (std::uint64_t{1} << (bits - 1)) - (sign ? 0 : 1);
    if (integer > limit) {
        signalExceptions(invalidFlag);
        return indefinite;
    }
    if (split.roundBit || split.sticky) signalExceptions(inexactFlag);
    return sign ? -static_cast<std::int64_t>(integer) : static_cast<std::int64_t>(integer);
}

}  // namespace detail

using namespace detail;

Extended fromInt16(std::int16_t value) { return fromInteger(value); }
Extended fromSingle(float value) { return fromIeee(std::bit_cast<std::uint32_t>(value), 23, 8); }
Extended fromDouble(double value) { return fromIeee(std::bit_cast<std::uint64_t>(value), 52, 11); }

std::int16_t toInt16(Extended a) { return static_cast<std::int16_t>(toInteger(a, 16)); }
float toSingle(Extended a)
{
    return std::bit_cast<float>(static_cast<std::uint32_t>(toIeee(a, singleFormat, 8)));
}
// The common store ahead of the general rounding: a normal whose double is normal and stays
// below the largest binade (no overflow), rounded to nearest with inexact masked. The 53 bits
// kept carry their integer bit into the exponent field, and a rounding that carries out of
// them carries on into it.
double toDouble(Extended a)
{
    const int exponent = biasedExponentOf(a) - exponentBias;
    // The mask picks the rounding field (zero is nearest) and the inexact mask bit. The integer
    // bit test sends zeros to the general path.
    if ((currentEnvironment.control & 0x0C20) == 0x0020 && (a.significand >> 63) &&
        exponent >= -1022 && exponent < 1022) [[likely]] {
        const std::uint64_t kept = a.significand >> 11;
        const std::uint64_t dropped = a.significand & 0x7FF;
        const std::uint64_t up = dropped > 0x400 || (dropped == 0x400 && (kept & 1));
        if (dropped) currentEnvironment.status |= inexactFlag;
        // The integer bit in kept adds one to the exponent field, hence 1022 instead of the bias
        // 1023: for 1.0 the sum is 1023 << 52.
        return std::bit_cast<double>((std::uint64_t{signOf(a)} << 63) +
                                     (static_cast<std::uint64_t>(exponent + 1022) << 52) + kept +
                                     up);
    }
    return std::bit_cast<double>(toIeee(a, doubleFormat, 11));
}

}  // namespace soft

#include <bit>

#include "support/soft_float/extended.h"
#include "support/soft_float/internal.h"

namespace soft {

using namespace detail;

namespace {

Extended fromInteger(std::int64_t value)
{
    if (!value) return Extended{};
    const bool sign = value < 0;
    const std::uint64_t magnitude = sign ? 0 - static_cast<std::uint64_t>(value) : value;
    const int shift = __builtin_clzll(magnitude);
    return make(sign, 63 - shift + exponentBias, magnitude << shift);
}

// A load of an IEEE value with the given widths: exact, signalling NaNs quietened with invalid,
// denormals normalised with the denormal-operand flag.
Extended fromIeee(std::uint64_t bits, int fractionBits, int exponentBits)
{
    const int totalBits = fractionBits + exponentBits + 1;
    const bool sign = (bits >> (totalBits - 1)) & 1;
    const int maxExponent = (1 << exponentBits) - 1;
    const int bias = maxExponent >> 1;
    const int exponent = static_cast<int>((bits >> fractionBits) & maxExponent);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << fractionBits) - 1);
    const std::uint64_t aligned = fraction << (63 - fractionBits);
    if (exponent == maxExponent) {
        if (!fraction) return infinity(sign);
        std::uint16_t flags = (aligned & quietBit) ? 0 : invalidFlag;
        return finish(make(sign, 0x7FFF, integerBit | quietBit | aligned), flags);
    }
    if (exponent == 0) {
        if (!fraction) return zeroOf(sign);
        const int shift = __builtin_clzll(aligned);
        const Extended result = make(sign, 1 - bias - shift + exponentBias, aligned << shift);
        return finish(result, denormalFlag);
    }
    return make(sign, exponent - bias + exponentBias, integerBit | aligned);
}

// A rounding store to an IEEE format.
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
    const bool sign = signOf(a);
    const int exponent = unbiasedExponentOf(a);
    if (exponent > 62) {
        signalExceptions(invalidFlag);
        return indefinite;
    }
    std::uint64_t integer;
    bool roundBit;
    bool sticky;
    if (exponent >= 0) {
        integer = a.significand >> (63 - exponent);
        const std::uint64_t fraction = a.significand << (exponent + 1);
        roundBit = fraction >> 63;
        sticky = (fraction << 1) != 0;
    } else {
        integer = 0;
        roundBit = exponent == -1 && (a.significand >> 63);
        sticky = exponent == -1 ? (a.significand << 1) != 0 : a.significand != 0;
    }
    const bool inexact = roundBit || sticky;
    integer += roundsAwayFromZero(rounding(), sign, integer & 1, roundBit, sticky);
    const std::uint64_t limit = (std::uint64_t{1} << (bits - 1)) - (sign ? 0 : 1);
    if (integer > limit) {
        signalExceptions(invalidFlag);
        return indefinite;
    }
    if (inexact) signalExceptions(inexactFlag);
    return sign ? -static_cast<std::int64_t>(integer) : static_cast<std::int64_t>(integer);
}

}  // namespace

Extended fromInt16(std::int16_t value) { return fromInteger(value); }
Extended fromInt32(std::int32_t value) { return fromInteger(value); }
Extended fromSingleBits(std::uint32_t bits) { return fromIeee(bits, 23, 8); }
Extended fromDoubleBits(std::uint64_t bits) { return fromIeee(bits, 52, 11); }
Extended fromSingle(float value) { return fromSingleBits(std::bit_cast<std::uint32_t>(value)); }
Extended fromDouble(double value) { return fromDoubleBits(std::bit_cast<std::uint64_t>(value)); }

std::int16_t toInt16(Extended a) { return static_cast<std::int16_t>(toInteger(a, 16)); }
std::int32_t toInt32(Extended a) { return static_cast<std::int32_t>(toInteger(a, 32)); }
std::uint32_t toSingleBits(Extended a)
{
    return static_cast<std::uint32_t>(toIeee(a, singleFormat, 8));
}
std::uint64_t toDoubleBits(Extended a) { return toIeee(a, doubleFormat, 11); }
float toSingle(Extended a) { return std::bit_cast<float>(toSingleBits(a)); }
double toDouble(Extended a) { return std::bit_cast<double>(toDoubleBits(a)); }

}  // namespace soft

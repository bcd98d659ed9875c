#pragma once

#include <cstdint>

#include "support/soft_float/extended.h"

// Helpers shared by the operations of the software unit; not part of its interface.
namespace soft::detail {

inline constexpr std::uint64_t integerBit = 0x8000000000000000;
inline constexpr std::uint64_t quietBit = 0x4000000000000000;

inline bool signOf(Extended x) { return x.signExponent >> 15; }
inline int biasedExponentOf(Extended x) { return x.signExponent & 0x7FFF; }
inline Extended make(bool sign, int biasedExponent, std::uint64_t significand)
{
    return {significand, static_cast<std::uint16_t>((sign ? 0x8000 : 0) | biasedExponent)};
}
inline Extended infinity(bool sign) { return make(sign, 0x7FFF, integerBit); }
inline Extended zeroOf(bool sign) { return make(sign, 0, 0); }

// A finite non-zero value the arithmetic can take as it is: a normal or a (pseudo-)denormal.
inline bool isNormal(Extended x)
{
    return static_cast<unsigned>(biasedExponentOf(x) - 1) < 0x7FFE && (x.significand >> 63);
}
inline bool isNaN(Extended x)
{
    return biasedExponentOf(x) == 0x7FFF && (x.significand >> 63) && (x.significand << 1);
}
inline bool isSignalingNaN(Extended x) { return isNaN(x) && !(x.significand & quietBit); }
inline bool isDenormal(Extended x) { return biasedExponentOf(x) == 0 && x.significand; }
inline Extended quieted(Extended x) { return {x.significand | quietBit, x.signExponent}; }

// The unbiased exponent the significand's bit 63 stands for; denormals count as exponent 1.
inline int unbiasedExponentOf(Extended x)
{
    const int biased = biasedExponentOf(x);
    return (biased ? biased : 1) - exponentBias;
}

// A finite non-zero value as its unbiased exponent and its significand with the integer bit set:
// denormals (and pseudo-denormals) are shifted up.
struct Normalized {
    int exponent;
    std::uint64_t significand;
};
inline Normalized normalized(Extended x)
{
    int exponent = unbiasedExponentOf(x);
    std::uint64_t significand = x.significand;
    if (!(significand >> 63)) {
        const int shift = __builtin_clzll(significand);
        significand <<= shift;
        exponent -= shift;
    }
    return {exponent, significand};
}

// Whether a value cut down to its last kept place goes up by one unit there in magnitude under a
// rounding direction, given the first bit cut off, whether anything below it was set and whether
// the kept value is odd. The one decision of every rounding of the unit.
inline bool roundsAwayFromZero(Rounding direction, bool sign, bool odd, bool roundBit, bool sticky)
{
    const bool inexact = roundBit || sticky;
    switch (direction) {
        case Rounding::Nearest:
            return roundBit && (sticky || odd);
        case Rounding::Down:
            return sign && inexact;
        case Rounding::Up:
            return !sign && inexact;
        case Rounding::TowardZero:
            return false;
    }
    return false;
}

// A finite non-zero value below 2^63 in magnitude cut at its binary point: the integer part of
// its magnitude, the first bit cut off and whether anything below that was set.
struct IntegerSplit {
    std::uint64_t integer;
    bool roundBit;
    bool sticky;
};
inline IntegerSplit splitAtBinaryPoint(Extended x)
{
    const int exponent = unbiasedExponentOf(x);
    if (exponent < 0) {
        const bool roundBit = exponent == -1 && (x.significand >> 63);
        const bool sticky = exponent == -1 ? (x.significand << 1) != 0 : x.significand != 0;
        return {0, roundBit, sticky};
    }
    const std::uint64_t fraction = x.significand << (exponent + 1);
    return {x.significand >> (63 - exponent), (fraction >> 63) != 0, (fraction << 1) != 0};
}

// The magnitude of such a value rounded to an integer in a direction.
inline std::uint64_t roundedMagnitude(const IntegerSplit& split, Rounding direction, bool sign)
{
    return split.integer +
           roundsAwayFromZero(direction, sign, split.integer & 1, split.roundBit, split.sticky);
}

inline int leadingZeros128(U128 x)
{
    const auto high = static_cast<std::uint64_t>(x >> 64);
    if (high) return __builtin_clzll(high);
    return 64 + __builtin_clzll(static_cast<std::uint64_t>(x));
}

// x / 2^count with the bits shifted out ORed into bit 0.
inline U128 shiftRightJam(U128 x, int count)
{
    if (count <= 0) return x;
    if (count >= 128) return x != 0;
    return (x >> count) | ((x << (128 - count)) != 0);
}

// The result of an operation with a NaN operand: the x87 returns the quiet NaN when one is
// signalling, otherwise the NaN of larger significand; signalling ones are quietened (invalid).
Extended propagateNaN(Extended a, Extended b, std::uint16_t& flags);
// One-operand form.
inline Extended propagateNaN(Extended a, std::uint16_t& flags)
{
    if (!(a.significand & quietBit)) flags |= invalidFlag;
    return quieted(a);
}

// A destination format: rounding precision, exponent range of the normals and the significand
// width of the stored format (so the denormals' last place).
struct Format {
    int precision;
    int minExponent;
    int maxExponent;
    int storedPrecision;
};
inline constexpr Format singleFormat{24, -126, 127, 24};
inline constexpr Format doubleFormat{53, -1022, 1023, 53};
// Under reduced precision control the x87 keeps the extended exponent range but rounds
// denormals to the same precision, as if the narrower significand were stored.
inline Format extendedFormat(int precision) { return {precision, -16382, 16383, precision}; }

// A rounded finite result: significand with the integer bit at 63 and exponent, or for
// denormals the significand below 2^63 with the format's least exponent, or zero. Overflow gives
// an infinity (infinite set) or the largest finite value. Flags are collected, not signalled.
struct Rounded {
    bool sign;
    bool infinite;
    bool denormal;
    std::int32_t exponent;
    std::uint64_t significand;
};
Rounded roundToFormat(const Unpacked& exact, const Format& format, Rounding rounding,
                      std::uint16_t control, std::uint16_t& flags);

// The extended value of a rounded result.
inline Extended packExtended(const Rounded& r)
{
    if (r.infinite) return infinity(r.sign);
    if (r.significand == 0) return zeroOf(r.sign);
    if (r.denormal) return make(r.sign, 0, r.significand);
    return make(r.sign, r.exponent + exponentBias, r.significand);
}

// Denormal-operand flag of one or two operands.
inline std::uint16_t denormalFlags(Extended a) { return isDenormal(a) ? denormalFlag : 0; }
inline std::uint16_t denormalFlags(Extended a, Extended b)
{
    return (isDenormal(a) || isDenormal(b)) ? denormalFlag : 0;
}

// The flags of an operation and its result: signalled (the handler may not return), then the
// result is given back.
inline Extended finish(Extended result, std::uint16_t flags)
{
    // An operation that is invalid or divides by zero never gets to use a denormal operand.
    if (flags & (invalidFlag | zeroDivideFlag)) flags &= ~denormalFlag;
    if (flags) signalExceptions(flags);
    return result;
}

// Rounds at full or controlled precision after recording earlier flags (denormal operands).
Extended roundPackWith(const Unpacked& exact, int precision, std::uint16_t flags);

inline int controlledPrecision()
{
    static constexpr int bits[4] = {24, 64, 53, 64};
    return bits[(currentEnvironment.control >> 8) & 3];
}

// The special cases of two-operand arithmetic: NaNs and unsupported formats. Returns true with
// the result when one applies.
inline bool takeNaNOperands(Extended a, Extended b, Extended& result, std::uint16_t& flags)
{
    const auto classA = classify(a);
    const auto classB = classify(b);
    if (classA == Class::Unsupported || classB == Class::Unsupported) {
        flags |= invalidFlag;
        result = defaultNaN;
        return true;
    }
    if (classA == Class::QuietNaN || classA == Class::SignalingNaN || classB == Class::QuietNaN ||
        classB == Class::SignalingNaN) {
        result = propagateNaN(a, b, flags);
        return true;
    }
    return false;
}

// The conversions behind the loads and stores of every width (convert.cpp): exact loads of an
// integer and of an IEEE value of the given widths, a rounding store to an IEEE format, and FIST
// to a signed integer of the given width.
Extended fromInteger(std::int64_t value);
Extended fromIeee(std::uint64_t bits, int fractionBits, int exponentBits);
std::uint64_t toIeee(Extended a, const Format& format, int exponentBits);
std::int64_t toInteger(Extended a, int bits);

// A constant as the x87 loads it (constants.cpp): its first 64 bits, and one more when the bits
// beyond round up in the current direction (all the irrational ones are positive and lie above
// their truncation).
Extended loadConstant(std::uint16_t signExponent, std::uint64_t truncated, bool nearestRoundsUp);

}  // namespace soft::detail

#pragma once

// The hot paths of the software unit, inline: normal operands under 64-bit precision, rounding
// to nearest and a masked inexact exception, with a normal result. Everything else goes to the
// general routine of the operation, which handles every case the same way the x87 does.
// Included at the end of extended.h.

#include <cstdint>

namespace soft {
namespace detail {

Extended addGeneral(Extended a, Extended b, bool negateB);
Extended multiplyGeneral(Extended a, Extended b);
Extended divideGeneral(Extended a, Extended b);
Extended squareRootGeneral(Extended a);

namespace fast {

using U128 = unsigned __int128;

// 64-bit precision, rounding to nearest, inexact masked.
inline bool controlAllows() { return (currentEnvironment.control & 0x0F20) == 0x0320; }

inline bool normal(Extended x)
{
    return static_cast<unsigned>((x.signExponent & 0x7FFF) - 1) < 0x7FFE &&
           static_cast<std::int64_t>(x.significand) < 0;
}

// Rounds a significand with bit 127 set, whose bit 127 has the given biased exponent, to 64 bits
// nearest even. All zero bits when the result would not be a normal number: the general
// rounding takes over then. (Returned by value: a result that went through memory in pieces
// would cost a failed store forwarding in every dependent chain.)
inline Extended roundNearest(std::uint16_t signBit, int biasedExponent, std::uint64_t high,
                             std::uint64_t low)
{
    // Above half, or at half with an odd last place.
    const bool up = low > 0x8000000000000000 - (high & 1);
    high += up;
    if (high == 0) {  // carried out of the top
        high = 0x8000000000000000;
        ++biasedExponent;
    }
    if (static_cast<unsigned>(biasedExponent - 1) >= 0x7FFE) return Extended{};
    if (low) currentEnvironment.status |= 0x20;
    return {high, static_cast<std::uint16_t>(signBit | biasedExponent)};
}

inline Extended roundNearest(std::uint16_t signBit, int biasedExponent, U128 significand)
{
    return roundNearest(signBit, biasedExponent, static_cast<std::uint64_t>(significand >> 64),
                        static_cast<std::uint64_t>(significand));
}

inline bool rounded(Extended result) { return result.signExponent != 0; }

inline int leadingZeros(U128 x)
{
    const auto high = static_cast<std::uint64_t>(x >> 64);
    return high ? __builtin_clzll(high) : 64 + __builtin_clzll(static_cast<std::uint64_t>(x));
}

// In 64-bit words throughout, with selects rather than swaps: what keeps a chain of additions
// in registers.
inline Extended addSigned(Extended a, Extended b, std::uint16_t flip)
{
    if (!controlAllows() || !normal(a) || !normal(b)) [[unlikely]]
        return addGeneral(a, b, flip != 0);
    const std::uint16_t signExponentA = a.signExponent;
    const std::uint16_t signExponentB = b.signExponent ^ flip;
    const int exponentA = signExponentA & 0x7FFF;
    const int exponentB = signExponentB & 0x7FFF;
    const bool swap = exponentA < exponentB;
    const int exponent = swap ? exponentB : exponentA;
    const int difference = swap ? exponentB - exponentA : exponentA - exponentB;
    const std::uint64_t bigger = swap ? b.significand : a.significand;
    const std::uint64_t smaller = swap ? a.significand : b.significand;
    if (difference > 63) [[unlikely]]
        return addGeneral(a, b, flip != 0);
    // The smaller operand aligned, and the bits shifted out of it in a word below.
    const std::uint64_t aligned = smaller >> difference;
    const std::uint64_t below = (smaller << (63 - difference)) << 1;
    if (!((signExponentA ^ signExponentB) & 0x8000)) {
        std::uint64_t sum;
        const bool carry = __builtin_add_overflow(bigger, aligned, &sum);
        const std::uint64_t high = carry ? (sum >> 1) | 0x8000000000000000 : sum;
        const std::uint64_t low = carry ? (sum << 63) | (below >> 1) | (below & 1) : below;
        // Both signs alike: the sign is a's, taken only now so that nothing holds it meanwhile.
        const Extended result = roundNearest(a.signExponent & 0x8000, exponent + carry, high, low);
        if (rounded(result)) [[likely]]
            return result;
        return addGeneral(a, b, flip != 0);
    }
    std::uint64_t high;
    std::uint64_t low;
    // The sign of the larger magnitude: the one of larger exponent, or of larger significand.
    bool negative = swap != (signExponentA >> 15 != 0);
    if (difference == 0) {
        if (bigger == smaller) return Extended{};  // x - x = +0 when rounding to nearest
        high = bigger > smaller ? bigger - smaller : smaller - bigger;
        negative = negative != (smaller > bigger);
        low = 0;
    } else {
        low = 0 - below;
        high = bigger - aligned - (below != 0);
    }
    int shift;
    if (high) {
        shift = __builtin_clzll(high);
        if (shift) {
            high = (high << shift) | (low >> (64 - shift));
            low <<= shift;
        }
    } else {
        shift = 64 + __builtin_clzll(low);
        high = low << (shift - 64);
        low = 0;
    }
    const Extended result = roundNearest(negative ? 0x8000 : 0, exponent - shift, high, low);
    if (rounded(result)) [[likely]]
        return result;
    return addGeneral(a, b, flip != 0);
}

inline Extended multiply(Extended a, Extended b)
{
    if (!controlAllows() || !normal(a) || !normal(b)) [[unlikely]]
        return multiplyGeneral(a, b);
    const U128 full = U128(a.significand) * b.significand;
    const int shift = static_cast<int>(~static_cast<std::uint64_t>(full >> 64) >> 63);
    const U128 product = shift ? full << 1 : full;
    const int exponent = (a.signExponent & 0x7FFF) + (b.signExponent & 0x7FFF) - 16383 + 1 - shift;
    const Extended result =
        roundNearest((a.signExponent ^ b.signExponent) & 0x8000, exponent, product);
    if (rounded(result)) [[likely]]
        return result;
    return multiplyGeneral(a, b);
}

inline Extended divide(Extended a, Extended b)
{
    if (!controlAllows() || !normal(a) || !normal(b)) [[unlikely]]
        return divideGeneral(a, b);
    // quotient = dividend x 2^64 / divisor, 64 or 65 bits, with the remainder as round and
    // sticky information.
    const std::uint64_t dividend = a.significand;
    const std::uint64_t divisor = b.significand;
    const bool high = dividend >= divisor;
    std::uint64_t quotient;
    std::uint64_t remainder;
    asm("divq %4"
        : "=a"(quotient), "=d"(remainder)
        : "a"(std::uint64_t{0}), "d"(high ? dividend - divisor : dividend), "rm"(divisor));
    const std::uint64_t rest = divisor - remainder;
    U128 significand = ((U128(high) << 64) | quotient) << 63;
    if (remainder >= rest) significand |= U128(1) << 62;
    significand |= remainder != 0 && remainder != rest;
    const int shift = high ? 0 : 1;
    const int exponent = (a.signExponent & 0x7FFF) - (b.signExponent & 0x7FFF) + 16383 - shift;
    const Extended result =
        roundNearest((a.signExponent ^ b.signExponent) & 0x8000, exponent, significand << shift);
    if (rounded(result)) [[likely]]
        return result;
    return divideGeneral(a, b);
}

// The root of a positive normal from a double estimate and one correction step carried in
// double, which leave it known to within 2^-38 of a unit: enough to round it, unless it lies
// within 2^-30 of a rounding boundary or of an exact root. Those go to the general routine,
// which decides them exactly.
inline Extended squareRoot(Extended a)
{
    if (!controlAllows() || !normal(a) || (a.signExponent & 0x8000)) [[unlikely]]
        return squareRootGeneral(a);
    const int exponent = (a.signExponent & 0x7FFF) - 16383;
    const bool odd = exponent & 1;
    const std::uint64_t significand = a.significand;
    // The radicand significand x 2^(64 or 63) in [2^126, 2^128), its root in [2^63, 2^64). The
    // estimate comes from the double t = radicand / 2^126 in [1, 4), built from the bits; the
    // root of t in [1, 2) gives the top 53 bits of the estimate the same way.
    const U128 radicand = U128(significand) << (odd ? 64 : 63);
    const std::uint64_t tBits = (std::uint64_t(1023 + odd) << 52) | ((significand << 1) >> 12);
    const double t = __builtin_bit_cast(double, tBits);
    const double inverseT = 1 / t;  // alongside the root, so that no division follows it
    const double root = __builtin_sqrt(t);
    const auto rootBits = __builtin_bit_cast(std::uint64_t, root);
    const std::uint64_t estimate = (rootBits >> 62) & 1 ? ~std::uint64_t{0}
                                                        // t's root rounded to 2
                                                        : 0x8000000000000000 | (rootBits << 11);
    // 2^32 / (2 x root x 2^63) units of 2^-32 per unit of error, times the 2^20 dropped below.
    const double unitsPerError = root * inverseT * 0x1p-12;
    const auto error = static_cast<__int128>(radicand - U128(estimate) * estimate);
    // The correction error / (2 x root x 2^63), in units of 2^-32: its whole part and the
    // fraction's top 32 bits. It is below 2^13 units, so the offset makes it positive and the
    // truncation a floor.
    const double correction =
        static_cast<double>(static_cast<std::int64_t>(error >> 20)) * unitsPerError;
    const auto scaled = static_cast<std::int64_t>(correction + 0x1p46) - (std::int64_t{1} << 46);
    const auto fraction = static_cast<std::uint32_t>(scaled);
    constexpr std::uint32_t margin = 4;  // 2^-30
    if (fraction - (0x80000000 - margin) < 2 * margin || fraction + margin < 2 * margin)
        [[unlikely]]
        return squareRootGeneral(a);
    std::uint64_t result = estimate + static_cast<std::uint64_t>(scaled >> 32) + (fraction >> 31);
    int biasedExponent = (exponent >> 1) + 16383;
    if (result == 0) {  // rounded up to 2^64
        result = 0x8000000000000000;
        ++biasedExponent;
    }
    currentEnvironment.status |= 0x20;
    return {result, static_cast<std::uint16_t>(biasedExponent)};
}

}  // namespace fast
}  // namespace detail

inline Extended add(Extended a, Extended b) { return detail::fast::addSigned(a, b, 0); }
inline Extended subtract(Extended a, Extended b) { return detail::fast::addSigned(a, b, 0x8000); }
inline Extended multiply(Extended a, Extended b) { return detail::fast::multiply(a, b); }
inline Extended divide(Extended a, Extended b) { return detail::fast::divide(a, b); }
inline Extended squareRoot(Extended a) { return detail::fast::squareRoot(a); }

}  // namespace soft

#pragma once

#include <cstdint>

#include "support/soft_float/internal.h"

// Signed fixed-point numbers with 124 fraction bits in 128, for the transcendental functions:
// far more precision than the 64-bit result needs, so that its rounding is off by at most one.
namespace soft::detail {

inline constexpr int fixedFraction = 124;
inline constexpr I128 fixedOne = I128(1) << fixedFraction;

inline constexpr U128 wide(std::uint64_t high, std::uint64_t low)
{
    return (U128(high) << 64) | low;
}

// The high 128 bits of a 256-bit product, and the 64 bits below them.
struct WideProduct {
    U128 high;
    std::uint64_t below;
};
inline WideProduct multiplyWide(U128 a, U128 b)
{
    const auto aHigh = static_cast<std::uint64_t>(a >> 64);
    const auto aLow = static_cast<std::uint64_t>(a);
    const auto bHigh = static_cast<std::uint64_t>(b >> 64);
    const auto bLow = static_cast<std::uint64_t>(b);
    const U128 middle1 = productOf(aHigh, bLow);
    const U128 middle2 = productOf(aLow, bHigh);
    const U128 low = productOf(aLow, bLow);
    const U128 middle = (middle1 & ~std::uint64_t{0}) + (middle2 & ~std::uint64_t{0}) + (low >> 64);
    return {productOf(aHigh, bHigh) + (middle1 >> 64) + (middle2 >> 64) + (middle >> 64),
            static_cast<std::uint64_t>(middle)};
}

// The high 128 bits of a 256-bit product.
inline U128 multiplyHigh(U128 a, U128 b) { return multiplyWide(a, b).high; }

// a x b / 2^128 from below, for the fast evaluations, whose error bounds leave room for it:
// within 3 units without the low words' product and the carries from it; on 32-bit machines,
// from the six 32-bit products of weight 2^128 and above, within 2^35 units (six multiplies,
// not sixteen).
inline U128 multiplyHighShort(U128 a, U128 b)
{
#if defined(__SIZEOF_INT128__)
    const auto aHigh = static_cast<std::uint64_t>(a >> 64);
    const auto bHigh = static_cast<std::uint64_t>(b >> 64);
    return productOf(aHigh, bHigh) + (productOf(aHigh, static_cast<std::uint64_t>(b)) >> 64) +
           (productOf(static_cast<std::uint64_t>(a), bHigh) >> 64);
#else
    const auto a1 = static_cast<std::uint32_t>(a.low() >> 32);
    const auto a2 = static_cast<std::uint32_t>(a.high()),
               a3 = static_cast<std::uint32_t>(a.high() >> 32);
    const auto b1 = static_cast<std::uint32_t>(b.low() >> 32);
    const auto b2 = static_cast<std::uint32_t>(b.high()),
               b3 = static_cast<std::uint32_t>(b.high() >> 32);
    constexpr std::uint64_t mask = 0xFFFFFFFF;
    const std::uint64_t p13 = portable::product32(a1, b3), p22 = portable::product32(a2, b2);
    const std::uint64_t p31 = portable::product32(a3, b1), p23 = portable::product32(a2, b3);
    const std::uint64_t p32 = portable::product32(a3, b2), p33 = portable::product32(a3, b3);
    const std::uint64_t t0 = (p13 & mask) + (p22 & mask) + (p31 & mask);
    const std::uint64_t t1 =
        (p13 >> 32) + (p22 >> 32) + (p31 >> 32) + (p23 & mask) + (p32 & mask) + (t0 >> 32);
    const std::uint64_t t2 = (p23 >> 32) + (p32 >> 32) + (p33 & mask) + (t1 >> 32);
    const std::uint64_t t3 = (p33 >> 32) + (t2 >> 32);
    return U128::fromWords((t3 << 32) | (t2 & mask), (t1 << 32) | (t0 & mask));
#endif
}

// a x b / 2^64 from below, for the fast evaluations: within one unit; on 32-bit machines, from
// the five 32-bit products of weight 2^64 and above, within 2^34 units (five multiplies, not
// eight).
inline U128 multiplyTopShort(U128 a, std::uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    return productOf(static_cast<std::uint64_t>(a >> 64), b) +
           (productOf(static_cast<std::uint64_t>(a), b) >> 64);
#else
    const auto a1 = static_cast<std::uint32_t>(a.low() >> 32);
    const auto a2 = static_cast<std::uint32_t>(a.high()),
               a3 = static_cast<std::uint32_t>(a.high() >> 32);
    const auto b0 = static_cast<std::uint32_t>(b), b1 = static_cast<std::uint32_t>(b >> 32);
    constexpr std::uint64_t mask = 0xFFFFFFFF;
    const std::uint64_t p11 = portable::product32(a1, b1), p20 = portable::product32(a2, b0);
    const std::uint64_t p21 = portable::product32(a2, b1), p30 = portable::product32(a3, b0);
    const std::uint64_t p31 = portable::product32(a3, b1);
    const std::uint64_t t0 = (p11 & mask) + (p20 & mask);
    const std::uint64_t t1 = (p11 >> 32) + (p20 >> 32) + (p21 & mask) + (p30 & mask) + (t0 >> 32);
    const std::uint64_t t2 = (p21 >> 32) + (p30 >> 32) + (p31 & mask) + (t1 >> 32);
    const std::uint64_t t3 = (p31 >> 32) + (t2 >> 32);
    return U128::fromWords((t3 << 32) | (t2 & mask), (t1 << 32) | (t0 & mask));
#endif
}

// a x b at the fixed-point scale, truncated. (The bits below the high half come from the same
// four products, not from a second, low multiplication.)
inline I128 multiplyFixed(I128 a, I128 b)
{
    static_assert(fixedFraction > 64);
    const bool negative = (a < I128(0)) != (b < I128(0));
    const U128 magnitudeA = a < I128(0) ? U128(0) - static_cast<U128>(a) : static_cast<U128>(a);
    const U128 magnitudeB = b < I128(0) ? U128(0) - static_cast<U128>(b) : static_cast<U128>(b);
    const auto [high, below] = multiplyWide(magnitudeA, magnitudeB);
    const U128 product = (high << (128 - fixedFraction)) | U128(below >> (fixedFraction - 64));
    return negative ? I128(0) - static_cast<I128>(product) : static_cast<I128>(product);
}

// A fixed-point value as an exact intermediate for the rounding, with a sticky bit for the
// approximation.
inline Unpacked unpackFixed(I128 value, int extraExponent, bool inexact)
{
    const bool sign = value < 0;
    const U128 magnitude = sign ? -static_cast<U128>(value) : static_cast<U128>(value);
    return {sign, 127 - fixedFraction + extraExponent, magnitude | U128(inexact)};
}

// roundPackWith at full precision, inline for the run's settings (rounding to nearest, inexact
// masked), no earlier flags and a normal result: the same rounding and flags, without the
// general routine's cost, which is a fifth of a transcendental's.
inline Extended roundFull(const Unpacked& exact, std::uint16_t flags)
{
    if (flags == 0 && (currentEnvironment.control & 0x0C20) == 0x0020 &&
        exact.significand != U128(0)) [[likely]] {
        const int shift = leadingZeros128(exact.significand);
        const U128 significand = exact.significand << shift;
        auto high = static_cast<std::uint64_t>(significand >> 64);
        const auto low = static_cast<std::uint64_t>(significand);
        int biased = exact.exponent - shift + exponentBias;
        high += low > integerBit || (low == integerBit && (high & 1));
        if (high == 0) {  // rounded up out of the top
            high = integerBit;
            ++biased;
        }
        if (static_cast<unsigned>(biased - 1) < 0x7FFE) [[likely]] {
            if (low != 0) currentEnvironment.status |= inexactFlag;
            return make(exact.sign, biased, high);
        }
    }
    return roundPackWith(exact, 64, flags);
}

// Whether an approximation within `error` units of its last place of the exact value decides
// every rounding of it: to 64 bits in any direction, or fewer for a denormal. That holds unless
// the approximation lies that close to a multiple of half a unit of the 64-bit result.
inline bool roundingIsCertain(const Unpacked& approximation, std::uint64_t error)
{
    const int shift = leadingZeros128(approximation.significand);
    const auto below = static_cast<std::uint64_t>(approximation.significand << shift) &
                       (integerBit - 1);  // the bits below the 65th
    const std::uint64_t margin = error << shift;
    return below >= margin && below <= integerBit - margin;
}

// The rounding of a fast approximation to a transcendental under the run's settings: nothing
// (all zero bits) when it lies within 2^-10 of a unit of halfway between two neighbours (where
// the approximation's error could decide) or the result is not normal, otherwise the rounded
// value, inexact. Returned by value, with no result as all zero bits: a result stored through a
// reference in its two pieces and loaded back whole by the caller waits for both stores, where
// it could have been taken from them (a failed store forwarding).
inline Extended roundClearOfHalfway(const Unpacked& approximation)
{
    const int shift = leadingZeros128(approximation.significand);
    const U128 significand = approximation.significand << shift;
    auto high = static_cast<std::uint64_t>(significand >> 64);
    const auto low = static_cast<std::uint64_t>(significand);
    constexpr std::uint64_t margin = std::uint64_t{1} << 54;
    if (low - (integerBit - margin) < 2 * margin) return Extended{};
    int biased = approximation.exponent - shift + exponentBias;
    high += low >> 63;
    if (high == 0) {  // rounded up out of the top
        high = integerBit;
        ++biased;
    }
    if (static_cast<unsigned>(biased - 1) >= 0x7FFE) return Extended{};
    currentEnvironment.status |= inexactFlag;
    return make(approximation.sign, biased, high);
}

// Whether a fast evaluation gave a result: every one it gives is normal, so not all zero bits.
inline bool given(Extended result) { return result.signExponent != 0; }

// Whether the run's settings are in force for a fast approximation: rounding to nearest, inexact
// masked.
inline bool fastSettings() { return (currentEnvironment.control & 0x0C20) == 0x0020; }

}  // namespace soft::detail

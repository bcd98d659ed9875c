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

// The high 128 bits of a 256-bit product, short of the carry out of the low product.
inline U128 multiplyHigh(U128 a, U128 b)
{
    const auto aHigh = static_cast<std::uint64_t>(a >> 64);
    const auto aLow = static_cast<std::uint64_t>(a);
    const auto bHigh = static_cast<std::uint64_t>(b >> 64);
    const auto bLow = static_cast<std::uint64_t>(b);
    const U128 middle1 = U128(aHigh) * bLow;
    const U128 middle2 = U128(aLow) * bHigh;
    const U128 low = U128(aLow) * bLow;
    const U128 middle = (middle1 & ~std::uint64_t{0}) + (middle2 & ~std::uint64_t{0}) + (low >> 64);
    return U128(aHigh) * bHigh + (middle1 >> 64) + (middle2 >> 64) + (middle >> 64);
}

// a x b at the fixed-point scale.
inline I128 multiplyFixed(I128 a, I128 b)
{
    const bool negative = (a < 0) != (b < 0);
    const U128 magnitudeA = a < 0 ? -static_cast<U128>(a) : static_cast<U128>(a);
    const U128 magnitudeB = b < 0 ? -static_cast<U128>(b) : static_cast<U128>(b);
    const U128 high = multiplyHigh(magnitudeA, magnitudeB);
    const U128 low = magnitudeA * magnitudeB;
    const U128 product = (high << (128 - fixedFraction)) | (low >> fixedFraction);
    return negative ? -static_cast<I128>(product) : static_cast<I128>(product);
}

// A fixed-point value as an exact intermediate for roundPack, with a sticky bit for the
// approximation.
inline Unpacked unpackFixed(I128 value, int extraExponent, bool inexact)
{
    const bool sign = value < 0;
    const U128 magnitude = sign ? -static_cast<U128>(value) : static_cast<U128>(value);
    return {sign, 127 - fixedFraction + extraExponent, magnitude | U128(inexact)};
}

}  // namespace soft::detail

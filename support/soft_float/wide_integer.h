#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>

// 128-bit integers for the software unit: the compiler's own where it has them, otherwise a
// pair of 64-bit words with the same operators and the same results bit for bit (wrapping
// arithmetic, arithmetic right shift of signed values, division truncating toward zero).
namespace soft {

namespace portable {

// The full 64-bit product of two 32-bit words: one multiply instruction on 32-bit machines,
// where a product of 64-bit operands would be three.
constexpr std::uint64_t product32(std::uint32_t a, std::uint32_t b) { return std::uint64_t{a} * b; }

// The full 128-bit product of two 64-bit words, from 32-bit halves.
constexpr void multiply64(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low)
{
    const auto a0 = static_cast<std::uint32_t>(a), a1 = static_cast<std::uint32_t>(a >> 32);
    const auto b0 = static_cast<std::uint32_t>(b), b1 = static_cast<std::uint32_t>(b >> 32);
    const std::uint64_t p00 = product32(a0, b0), p01 = product32(a0, b1);
    const std::uint64_t p10 = product32(a1, b0), p11 = product32(a1, b1);
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
    low = (middle << 32) | (p00 & 0xFFFFFFFF);
    high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

// n / d and n % d for a quotient that fits 32 bits (n < d x 2^32): on 32-bit x86 the
// processor's own 64/32 division, which the compiler leaves to a library call of 64/64.
constexpr std::uint32_t divideDigit(std::uint64_t n, std::uint32_t d, std::uint64_t& remainder)
{
#if defined(__i386__)
    if (!std::is_constant_evaluated()) {
        std::uint32_t quotient;
        std::uint32_t rest;
        asm("divl %4"
            : "=a"(quotient), "=d"(rest)
            : "a"(static_cast<std::uint32_t>(n)), "d"(static_cast<std::uint32_t>(n >> 32)), "rm"(d)
            : "cc");
        remainder = rest;
        return quotient;
    }
#endif
    remainder = n % d;
    return static_cast<std::uint32_t>(n / d);
}

// (high x 2^64 + low) / divisor for high below divisor, the quotient fitting a word: long
// division in 32-bit digits with a normalised divisor, each digit estimated from the top two
// (at most 2^32 - 1) and corrected at most twice.
constexpr std::uint64_t divide64(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                 std::uint64_t& remainder)
{
    constexpr std::uint64_t base = std::uint64_t{1} << 32;
    const int shift = std::countl_zero(divisor);
    divisor <<= shift;
    const std::uint64_t divisorHigh = divisor >> 32, divisorLow = divisor & 0xFFFFFFFF;
    const std::uint64_t top = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
    const std::uint64_t rest = low << shift;
    const std::uint64_t restHigh = rest >> 32, restLow = rest & 0xFFFFFFFF;

    // One digit of (n x 2^32 + next) / divisor, for n below the divisor.
    const auto digit = [&](std::uint64_t n, std::uint64_t next) {
        std::uint64_t q;
        std::uint64_t guess;
        if ((n >> 32) < divisorHigh) {
            q = divideDigit(n, static_cast<std::uint32_t>(divisorHigh), guess);
        } else {
            q = base - 1;
            guess = n - q * divisorHigh;
        }
        while (guess < base && q * divisorLow > base * guess + next) {
            --q;
            guess += divisorHigh;
        }
        return q;
    };
    const std::uint64_t q1 = digit(top, restHigh);
    const std::uint64_t middle = top * base + restHigh - q1 * divisor;
    const std::uint64_t q0 = digit(middle, restLow);
    remainder = (middle * base + restLow - q0 * divisor) >> shift;
    return q1 * base + q0;
}

}  // namespace portable

// Two's complement in two words; Signed chooses comparison, right shift, division and the
// widening of negative built-in values.
template <bool Signed>
class PortableWide {
public:
    constexpr PortableWide() = default;
    template <std::integral T>
    constexpr PortableWide(T value)
        : high_(negativeBuiltin(value) ? ~std::uint64_t{0} : 0),
          low_(static_cast<std::uint64_t>(value))
    {
    }
    explicit constexpr PortableWide(PortableWide<!Signed> other)
        : high_(other.high()), low_(other.low())
    {
    }
    static constexpr PortableWide fromWords(std::uint64_t high, std::uint64_t low)
    {
        PortableWide x;
        x.high_ = high;
        x.low_ = low;
        return x;
    }

    constexpr std::uint64_t high() const { return high_; }
    constexpr std::uint64_t low() const { return low_; }

    template <std::integral T>
    explicit constexpr operator T() const
    {
        if constexpr (std::same_as<T, bool>) {
            return (high_ | low_) != 0;
        } else {
            return static_cast<T>(low_);
        }
    }

    constexpr PortableWide operator~() const { return fromWords(~high_, ~low_); }
    constexpr PortableWide operator-() const { return ~*this + 1; }
    constexpr PortableWide operator+() const { return *this; }

    friend constexpr PortableWide operator+(PortableWide a, PortableWide b)
    {
        const std::uint64_t low = a.low_ + b.low_;
        return fromWords(a.high_ + b.high_ + (low < a.low_), low);
    }
    friend constexpr PortableWide operator-(PortableWide a, PortableWide b)
    {
        return fromWords(a.high_ - b.high_ - (a.low_ < b.low_), a.low_ - b.low_);
    }
    friend constexpr PortableWide operator*(PortableWide a, PortableWide b)
    {
        std::uint64_t high = 0, low = 0;
        portable::multiply64(a.low_, b.low_, high, low);
        return fromWords(high + a.low_ * b.high_ + a.high_ * b.low_, low);
    }
    friend constexpr PortableWide operator/(PortableWide a, PortableWide b)
    {
        PortableWide quotient, remainder;
        divide(a, b, quotient, remainder);
        return quotient;
    }
    friend constexpr PortableWide operator%(PortableWide a, PortableWide b)
    {
        PortableWide quotient, remainder;
        divide(a, b, quotient, remainder);
        return remainder;
    }
    friend constexpr PortableWide operator&(PortableWide a, PortableWide b)
    {
        return fromWords(a.high_ & b.high_, a.low_ & b.low_);
    }
    friend constexpr PortableWide operator|(PortableWide a, PortableWide b)
    {
        return fromWords(a.high_ | b.high_, a.low_ | b.low_);
    }
    friend constexpr PortableWide operator^(PortableWide a, PortableWide b)
    {
        return fromWords(a.high_ ^ b.high_, a.low_ ^ b.low_);
    }
    // Counts of 128 and more are undefined for the built-in type; here they give 0 (or the sign).
    friend constexpr PortableWide operator<<(PortableWide a, int count)
    {
        if (count <= 0) return a;
        if (count >= 128) return 0;
        if (count >= 64) return fromWords(a.low_ << (count - 64), 0);
        return fromWords((a.high_ << count) | (a.low_ >> (64 - count)), a.low_ << count);
    }
    friend constexpr PortableWide operator>>(PortableWide a, int count)
    {
        const std::uint64_t fill = Signed && (a.high_ >> 63) != 0 ? ~std::uint64_t{0} : 0;
        if (count <= 0) return a;
        if (count >= 128) return fromWords(fill, fill);
        if (count >= 64) {
            const std::uint64_t low =
                count == 64 ? a.high_ : (a.high_ >> (count - 64)) | (fill << (128 - count));
            return fromWords(fill, low);
        }
        return fromWords((a.high_ >> count) | (fill << (64 - count)),
                         (a.low_ >> count) | (a.high_ << (64 - count)));
    }

    friend constexpr bool operator==(PortableWide a, PortableWide b)
    {
        return a.high_ == b.high_ && a.low_ == b.low_;
    }
    friend constexpr std::strong_ordering operator<=>(PortableWide a, PortableWide b)
    {
        if (a.high_ != b.high_) {
            if constexpr (Signed) {
                return static_cast<std::int64_t>(a.high_) <=> static_cast<std::int64_t>(b.high_);
            } else {
                return a.high_ <=> b.high_;
            }
        }
        return a.low_ <=> b.low_;
    }

    constexpr PortableWide& operator+=(PortableWide b) { return *this = *this + b; }
    constexpr PortableWide& operator-=(PortableWide b) { return *this = *this - b; }
    constexpr PortableWide& operator*=(PortableWide b) { return *this = *this * b; }
    constexpr PortableWide& operator/=(PortableWide b) { return *this = *this / b; }
    constexpr PortableWide& operator%=(PortableWide b) { return *this = *this % b; }
    constexpr PortableWide& operator&=(PortableWide b) { return *this = *this & b; }
    constexpr PortableWide& operator|=(PortableWide b) { return *this = *this | b; }
    constexpr PortableWide& operator^=(PortableWide b) { return *this = *this ^ b; }
    constexpr PortableWide& operator<<=(int count) { return *this = *this << count; }
    constexpr PortableWide& operator>>=(int count) { return *this = *this >> count; }
    constexpr PortableWide& operator++() { return *this += 1; }
    constexpr PortableWide& operator--() { return *this -= 1; }
    constexpr PortableWide operator++(int)
    {
        const PortableWide before = *this;
        ++*this;
        return before;
    }
    constexpr PortableWide operator--(int)
    {
        const PortableWide before = *this;
        --*this;
        return before;
    }

private:
    using Unsigned = PortableWide<false>;

    template <std::integral T>
    static constexpr bool negativeBuiltin(T value)
    {
        if constexpr (std::is_signed_v<T>) {
            return value < 0;
        } else {
            return false;
        }
    }
    constexpr bool negative() const { return Signed && (high_ >> 63) != 0; }

    // Long division of the magnitudes; the quotient's sign is the product of the signs and the
    // remainder takes the dividend's, as the built-in division does. A zero divisor is
    // undefined there; here it gives an all-ones quotient and the dividend as remainder.
    static constexpr void divide(PortableWide a, PortableWide b, PortableWide& quotient,
                                 PortableWide& remainder)
    {
        const bool negativeA = a.negative(), negativeB = b.negative();
        const Unsigned n(negativeA ? -a : a);
        const Unsigned d(negativeB ? -b : b);
        Unsigned q, r;
        if (d.high() == 0 && d.low() == 0) {
            q = ~Unsigned(0);
            r = n;
        } else if (d.high() == 0) {
            std::uint64_t rest = 0;
            const std::uint64_t qHigh = n.high() / d.low();
            const std::uint64_t qLow =
                portable::divide64(n.high() % d.low(), n.low(), d.low(), rest);
            q = Unsigned::fromWords(qHigh, qLow);
            r = rest;
        } else if (d > n) {
            r = n;
        } else {
            for (int bit = 127; bit >= 0; --bit) {
                r = (r << 1) | ((n >> bit) & 1);
                if (r >= d) {
                    r -= d;
                    q |= Unsigned(1) << bit;
                }
            }
        }
        quotient = PortableWide(q);
        remainder = PortableWide(r);
        if (negativeA != negativeB) quotient = -quotient;
        if (negativeA) remainder = -remainder;
    }

    std::uint64_t high_ = 0;
    std::uint64_t low_ = 0;
};

using PortableU128 = PortableWide<false>;
using PortableI128 = PortableWide<true>;

#if defined(__SIZEOF_INT128__)
// The compiler's own 128-bit integers, an extension of the language.
__extension__ using U128 = unsigned __int128;
__extension__ using I128 = __int128;
#else
using U128 = PortableU128;
using I128 = PortableI128;
#endif

// The full product of two words as one wide value. Without built-in 128-bit integers, the
// four 32 x 32 products and no more: the general wide product would multiply the high words,
// zero here, as well.
inline U128 productOf(std::uint64_t a, std::uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    return static_cast<U128>(a) * b;
#else
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    portable::multiply64(a, b, high, low);
    return U128::fromWords(high, low);
#endif
}

// The full product of a word and a 32-bit word: two multiplies on 32-bit machines.
inline U128 shortProductOf(std::uint64_t a, std::uint32_t b)
{
#if defined(__SIZEOF_INT128__)
    return static_cast<U128>(a) * b;
#else
    const std::uint64_t low = portable::product32(static_cast<std::uint32_t>(a), b);
    const std::uint64_t high =
        portable::product32(static_cast<std::uint32_t>(a >> 32), b) + (low >> 32);
    return U128::fromWords(high >> 32, (high << 32) | (low & 0xFFFFFFFF));
#endif
}

// The square of a word: on 32-bit machines three multiplies, the two cross products being the
// same.
inline U128 squareOf(std::uint64_t a)
{
#if defined(__SIZEOF_INT128__)
    return static_cast<U128>(a) * a;
#else
    const auto a0 = static_cast<std::uint32_t>(a), a1 = static_cast<std::uint32_t>(a >> 32);
    const std::uint64_t p00 = portable::product32(a0, a0), p01 = portable::product32(a0, a1);
    const std::uint64_t p11 = portable::product32(a1, a1);
    const std::uint64_t middle = (p00 >> 32) + 2 * (p01 & 0xFFFFFFFF);
    return U128::fromWords(p11 + 2 * (p01 >> 32) + (middle >> 32),
                           (middle << 32) | (p00 & 0xFFFFFFFF));
#endif
}

// The full product of a word and a word whose two halves are the same, half x (2^32 + 1): two
// multiplies on 32-bit machines, and the same product.
inline U128 productOfRepeated(std::uint64_t a, std::uint32_t half)
{
#if defined(__SIZEOF_INT128__)
    return static_cast<U128>(a) * ((std::uint64_t{half} << 32) | half);
#else
    const U128 product = shortProductOf(a, half);
    return product + (product << 32);
#endif
}

// The full product of two signed words. Without built-in 128-bit integers, the product of the
// magnitudes, of the product's sign: the general wide product would take ten multiplies.
inline I128 signedProductOf(std::int64_t a, std::int64_t b)
{
#if defined(__SIZEOF_INT128__)
    return static_cast<I128>(a) * b;
#else
    const auto magnitudeA =
        a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
    const auto magnitudeB =
        b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
    const auto product = static_cast<I128>(productOf(magnitudeA, magnitudeB));
    return (a < 0) != (b < 0) ? I128(0) - product : product;
#endif
}

// The full product of two words.
inline void multiplyWords(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low)
{
#if defined(__x86_64__)
    // The two words straight from the multiplier: as one 128-bit value, the compiler would
    // spill its high word to memory and load it back on the way to the result.
    asm("mulq %3" : "=a"(low), "=d"(high) : "a"(a), "rm"(b) : "cc");
#elif defined(__SIZEOF_INT128__)
    const auto product = static_cast<U128>(a) * b;
    high = static_cast<std::uint64_t>(product >> 64);
    low = static_cast<std::uint64_t>(product);
#else
    portable::multiply64(a, b, high, low);
#endif
}

// (high x 2^64 + low) / divisor for high below divisor: quotient and remainder.
inline std::uint64_t divideWords(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                 std::uint64_t& remainder)
{
#if defined(__x86_64__)
    std::uint64_t quotient;
    asm("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(divisor));
    return quotient;
#else
    return portable::divide64(high, low, divisor, remainder);
#endif
}

}  // namespace soft

#pragma once

// The hot paths of the software unit, inline: normal operands under 64-bit precision, rounding
// to nearest and a masked inexact exception whose flag is already raised, with a normal result.
// Everything else goes to the general routine of the operation, which handles every case the same
// way the x87 does. Included at the end of extended.h.

#include <cstdint>

namespace soft {
namespace detail {

// The general routines, each also with its result given through a reference.
Extended addGeneral(Extended a, Extended b, bool negateB);
Extended multiplyGeneral(Extended a, Extended b);
Extended divideGeneral(Extended a, Extended b);
Extended squareRootGeneral(Extended a);
void addGeneralInto(Extended a, Extended b, bool negateB, Extended& result);
void multiplyGeneralInto(Extended a, Extended b, Extended& result);
void divideGeneralInto(Extended a, Extended b, Extended& result);
void squareRootGeneralInto(Extended a, Extended& result);

// A general routine's result as a fast path returns it. On 64-bit machines through memory,
// field by field: a result in a register pair, merged with the fast path's words, would be taken
// apart again through the stack wherever it is stored. On 32-bit x86 a returned struct goes
// through memory in any case, and the value form keeps chains of adds and multiplies about half
// as long.
template <auto general, auto generalInto, typename... Operands>
inline Extended generalResult(Operands... operands)
{
#if defined(__i386__)
    return general(operands...);
#else
    Extended result;
    generalInto(operands..., result);
    return result;
#endif
}

// 64-bit integers to doubles and back (toward zero, below 2^63 in magnitude), for the double
// estimates of the fast paths. On 32-bit x86 the compiler's own conversions go through the x87:
// each truncation loads its control word twice, and the rounding follows whatever that word
// says. These take SSE2's 32-bit conversions instead, with the same results: the double of the
// two halves' exact sum, rounded once; the truncation of the two halves, split exactly.
inline double doubleOf(std::int64_t n)
{
#if defined(__i386__)
    const auto high = static_cast<std::int32_t>(n >> 32);
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) ^ 0x80000000);
    return static_cast<double>(high) * 0x1p32 + (static_cast<double>(low) + 0x1p31);
#else
    return static_cast<double>(n);
#endif
}
inline std::int64_t truncated(double x)
{
#if defined(__i386__)
    const double magnitude = __builtin_fabs(x);
    const auto high = static_cast<std::int32_t>(magnitude * 0x1p-32);
    const double rest = magnitude - static_cast<double>(high) * 0x1p32;
    const std::uint32_t low =
        rest >= 0x1p31
            ? static_cast<std::uint32_t>(static_cast<std::int32_t>(rest - 0x1p31)) + 0x80000000
            : static_cast<std::uint32_t>(static_cast<std::int32_t>(rest));
    const std::uint64_t word = (std::uint64_t{static_cast<std::uint32_t>(high)} << 32) | low;
    return x < 0 ? static_cast<std::int64_t>(0 - word) : static_cast<std::int64_t>(word);
#else
    return static_cast<std::int64_t>(x);
#endif
}

namespace fast {

// 64-bit precision, rounding to nearest, inexact masked, and the inexact flag already raised: an
// inexact result then leaves the whole environment as it was, and the operation neither tests
// nor stores the flag. The flag is sticky, so only the operations up to the first inexact one
// after a reset take the general routines. Control and status are read as one word.
inline bool environmentAllows()
{
    const std::uint32_t state =
        currentEnvironment.control | std::uint32_t{currentEnvironment.status} << 16;
    return (state & 0x00200F20) == 0x00200320;
}

// The sign-exponent as a 32-bit word. On 32-bit x86 the compiler, short of registers, spills a
// 16-bit value as 16 bits and loads it back as 32, a load that has to wait for the narrow store
// to retire instead of taking its value from it; a word it cannot see into is spilled whole.
inline std::uint32_t wordOf(std::uint16_t signExponent)
{
    std::uint32_t word = signExponent;
#if defined(__i386__)
    asm("" : "+r"(word));
#endif
    return word;
}

inline bool normal(std::uint32_t signExponent, std::uint64_t significand)
{
    return (signExponent & 0x7FFF) - 1 < 0x7FFE && static_cast<std::int64_t>(significand) < 0;
}
inline bool normal(Extended x) { return normal(x.signExponent, x.significand); }

// Both normal, of exponents from -8191 to 8190 (biased 2000h to 5FFDh): their sum, difference
// and product, rounded up out of the top or not, are then normal too (or an exact zero), and
// need no test of their own. The top bits of both significands are tested at once.
inline bool moderatePair(std::uint32_t signExponentA, std::uint64_t significandA,
                         std::uint32_t signExponentB, std::uint64_t significandB)
{
    return ((signExponentA & 0x7FFF) - 0x2000) < 0x3FFE &&
           ((signExponentB & 0x7FFF) - 0x2000) < 0x3FFE &&
           static_cast<std::int64_t>(significandA & significandB) < 0;
}

// high rounded to nearest even by the bits below it in low: one up from the top bit of low, and
// bit 0 cleared again at exactly half, which leaves an even high as it was and makes an odd one
// even. Exactly half is rare on general operands, so it is a branch: only the add follows high,
// where a mask would add a step to every dependent chain. All zero bits when the rounding
// carried out of the top.
inline std::uint64_t roundedWord(std::uint64_t high, std::uint64_t low)
{
    std::uint64_t rounded = high + (low >> 63);
    if (low == 0x8000000000000000) [[unlikely]] {
        asm("" : "+r"(rounded));  // a branch, not a select after the add
        rounded &= ~std::uint64_t{1};
    }
    return rounded;
}

// Packs a rounded significand (zero: carried out of the top) whose bit 63 has the given biased
// exponent, which the operands' range keeps normal. (Returned by value: a result that went through
// memory in pieces would cost a failed store forwarding in every dependent chain.)
inline Extended packRounded(std::uint16_t signBit, int biasedExponent, std::uint64_t significand)
{
    if (significand == 0) [[unlikely]] {  // carried out of the top
        significand = 0x8000000000000000;
        ++biasedExponent;
    }
    return {significand, static_cast<std::uint16_t>(signBit | biasedExponent)};
}

// Rounds a significand with bit 127 set, whose bit 127 has the given biased exponent, to 64 bits
// nearest even.
inline Extended roundNearest(std::uint16_t signBit, int biasedExponent, std::uint64_t high,
                             std::uint64_t low)
{
    return packRounded(signBit, biasedExponent, roundedWord(high, low));
}

// Both signs alike. The operands' exponents and whether the sum carries out of the top are coin
// tosses on general operands: the carry is no rarer than its absence, so both cases are short.
// Only the add and the rounding follow the significands; the rounding adjustments come from
// the smaller operand and the exponents alone.
inline Extended addMagnitudes(Extended a, Extended b, std::uint16_t signExponentB, bool negateB)
{
    const std::uint16_t signExponentA = a.signExponent;
    // The sign bits are alike, so they cancel in the difference of the exponents.
    const int signedDifference = signExponentA - signExponentB;
    const bool swap = signedDifference < 0;
    const int difference = swap ? -signedDifference : signedDifference;
    const std::uint16_t signExponent = swap ? signExponentB : signExponentA;
    const std::uint64_t bigger = swap ? b.significand : a.significand;
    const std::uint64_t smaller = swap ? a.significand : b.significand;
    if (difference > 63) [[unlikely]]
        return generalResult<addGeneral, addGeneralInto>(a, b, negateB);
    // The smaller operand aligned, and the bits shifted out of it in a word below.
    const std::uint64_t aligned = smaller >> difference;
    const std::uint64_t below = (smaller << (63 - difference)) << 1;
    std::uint64_t sum;
    if (__builtin_add_overflow(bigger, aligned, &sum)) {
        // One place right: bit 0 of the sum is the guard bit, bit 1 the result's last bit.
        const std::uint64_t guard = sum & 1;
        const std::uint64_t up = guard & ((sum >> 1) | (below != 0));
        const std::uint64_t significand = ((sum >> 1) | 0x8000000000000000) + up;
        const auto resultSignExponent = static_cast<std::uint16_t>(signExponent + 1);
        if (significand == 0) [[unlikely]]
            return generalResult<addGeneral, addGeneralInto>(a, b, negateB);
        return {significand, resultSignExponent};
    }
    std::uint64_t significand = roundedWord(sum, below);
    std::uint16_t resultSignExponent = signExponent;
    if (significand == 0) [[unlikely]] {  // rounded up out of the top
        significand = 0x8000000000000000;
        ++resultSignExponent;
    }
    return {significand, resultSignExponent};
}

// Signs unlike: the difference of the magnitudes, normalised again.
inline Extended subtractMagnitudes(Extended a, Extended b, std::uint16_t signExponentB,
                                   bool negateB)
{
    const std::uint16_t signExponentA = a.signExponent;
    const int exponentA = signExponentA & 0x7FFF;
    const int exponentB = signExponentB & 0x7FFF;
    const bool swap = exponentA < exponentB;
#if defined(__i386__)
    // Selects: short of registers, the branch below would cost spills in every chain.
    const int exponent = swap ? exponentB : exponentA;
    const int difference = swap ? exponentB - exponentA : exponentA - exponentB;
    const std::uint16_t signExponent = swap ? signExponentB : signExponentA;
    const std::uint64_t bigger = swap ? b.significand : a.significand;
    const std::uint64_t smaller = swap ? a.significand : b.significand;
#else
    int exponent = exponentA;
    int difference = exponentA - exponentB;
    std::uint16_t signExponent = signExponentA;
    std::uint64_t bigger = a.significand;
    std::uint64_t smaller = b.significand;
    if (swap) {
        // A branch, not selects: the predictor learns more of the operands' order than a
        // longer path of selects costs.
        asm("" : "+r"(bigger), "+r"(smaller));
        exponent = exponentB;
        difference = -difference;
        signExponent = signExponentB;
        std::swap(bigger, smaller);
    }
#endif
    if (difference > 63) [[unlikely]]
        return generalResult<addGeneral, addGeneralInto>(a, b, negateB);
    const std::uint64_t aligned = smaller >> difference;
    const std::uint64_t below = (smaller << (63 - difference)) << 1;
    std::uint64_t high;
    std::uint64_t low;
    if (difference >= 2) {
        // The smaller operand is below a quarter of the larger one, so the difference is at
        // least half of it: one place at most to normalise, told by the top bit alone (no
        // count of leading zeros), and the sign and exponent are the larger operand's.
        low = 0 - below;
        high = bigger - aligned - (below != 0);
        if (static_cast<std::int64_t>(high) < 0)
            return roundNearest(signExponent & 0x8000, signExponent & 0x7FFF, high, low);
        return roundNearest(signExponent & 0x8000, (signExponent & 0x7FFF) - 1,
                            (high << 1) | (low >> 63), low << 1);
    }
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
    return roundNearest(negative ? 0x8000 : 0, exponent - shift, high, low);
}

// In 64-bit words throughout, with selects rather than swaps: what keeps a chain of additions
// in registers.
inline Extended addSigned(Extended a, Extended b, std::uint16_t flip)
{
    if (!environmentAllows() ||
        !moderatePair(a.signExponent, a.significand, b.signExponent, b.significand)) [[unlikely]]
        return generalResult<addGeneral, addGeneralInto>(a, b, flip != 0);
    const std::uint16_t signExponentB = b.signExponent ^ flip;
    if (!((a.signExponent ^ signExponentB) & 0x8000))
        return addMagnitudes(a, b, signExponentB, flip != 0);
    return subtractMagnitudes(a, b, signExponentB, flip != 0);
}

// The product of the significands is in [2^126, 2^128): with its top bit set it is rounded as it
// stands, else one place further left.
inline Extended multiply(Extended a, Extended b)
{
    const std::uint32_t signExponentA = wordOf(a.signExponent);
    const std::uint32_t signExponentB = wordOf(b.signExponent);
    if (!environmentAllows() ||
        !moderatePair(signExponentA, a.significand, signExponentB, b.significand)) [[unlikely]]
        return generalResult<multiplyGeneral, multiplyGeneralInto>(a, b);
    std::uint64_t high;
    std::uint64_t low;
    multiplyWords(a.significand, b.significand, high, low);
    const bool top = static_cast<std::int64_t>(high) < 0;
    // The sign and exponent in one add: the sign bits add up to their exclusive or in bit 15,
    // and nothing carries into it while the exponent is in range.
    auto signExponent = static_cast<std::uint16_t>(signExponentA + signExponentB - 16383 + top);
    const std::uint64_t roundedLow = top ? low : low << 1;
    std::uint64_t significand = roundedWord(top ? high : (high << 1) | (low >> 63), roundedLow);
    if (significand == 0) [[unlikely]] {  // rounded up out of the top
        significand = 0x8000000000000000;
        ++signExponent;
    }
    return {significand, signExponent};
}

// The quotient is scaled into [2^63, 2^64) by one hardware division: dividend x 2^63 / divisor
// when the dividend is the larger significand, else x 2^64. Its remainder, against what is left
// of the divisor, says whether the rest is above, at or below half a unit. (The carry of the
// rounding is the only case apart; no 128-bit words, which would go through memory.)
inline Extended divide(Extended a, Extended b)
{
    const std::uint32_t signExponentA = wordOf(a.signExponent);
    const std::uint32_t signExponentB = wordOf(b.signExponent);
    if (!environmentAllows() || !normal(signExponentA, a.significand) ||
        !normal(signExponentB, b.significand)) [[unlikely]]
        return generalResult<divideGeneral, divideGeneralInto>(a, b);
    const std::uint64_t dividend = a.significand;
    const std::uint64_t divisor = b.significand;
    const bool below = dividend < divisor;
    // Two divisions, one for each case, rather than one of a dividend picked in arithmetic: the
    // picking would lie between a chained quotient and the next division. Which significand is
    // larger is a coin toss in general, but a wrong guess costs less than the division itself.
    std::uint64_t remainder;
    std::uint64_t quotient;
    if (below)
        quotient = divideWords(dividend, 0, divisor, remainder);
    else
        quotient = divideWords(dividend >> 1, dividend << 63, divisor, remainder);
    // Up when the remainder is above half the divisor, or at half with an odd quotient.
    const bool up = remainder + (quotient & 1) > divisor - remainder;
    std::uint64_t significand = quotient + up;
    int exponent = (signExponentA & 0x7FFF) - (signExponentB & 0x7FFF) + 16383 - below;
    // The sign and exponent in one subtraction: the sign bits differ by their exclusive or in
    // bit 15, modulo 2^16, while the exponent, checked apart, stays in range.
    auto signExponent = static_cast<std::uint16_t>(signExponentA - signExponentB + 16383 - below);
    if (significand == 0) [[unlikely]] {  // rounded up out of the top
        significand = 0x8000000000000000;
        ++exponent;
        ++signExponent;
    }
    if (static_cast<unsigned>(exponent - 1) < 0x7FFE) [[likely]] {
        return {significand, signExponent};
    }
    return generalResult<divideGeneral, divideGeneralInto>(a, b);
}

// The double square root alone: the library's form tests for a negative operand first, to set
// errno, which the estimate below never has.
inline double rootOf(double x)
{
    double root = x;
#if defined(__SSE2__)
    asm("sqrtsd %0, %0" : "+x"(root));  // in place: no wait for another register's upper half
#elif defined(__aarch64__)
    asm("fsqrt %d0, %d0" : "+w"(root));
#else
    root = __builtin_sqrt(x);
#endif
    return root;
}

// The root of a positive normal from the double root of its top bits and one Newton step in
// 64-bit integers, which leave it known to within 2^-30 of a unit: enough to round it, unless it
// lies within 2^-29 of a rounding boundary or of an exact root. Those go to the general routine,
// which decides them exactly. (The double root is only the first estimate: the result is
// formed and rounded here.)
inline Extended squareRoot(Extended a)
{
    if (!environmentAllows() || !normal(a) || (a.signExponent & 0x8000)) [[unlikely]]
        return generalResult<squareRootGeneral, squareRootGeneralInto>(a);
    const std::uint32_t biasedExponent = a.signExponent;
    const bool odd = !(biasedExponent & 1);  // the bias is odd
    const std::uint64_t significand = a.significand;
    // The radicand is the significand x 2^(63 or 64), in [2^126, 2^128), its root r in
    // [2^63, 2^64). The double t = radicand / 2^126 in [1, 4) takes the top 53 bits, built from
    // the bits (the significand's top bit adds one to the exponent field); its root in [1, 2],
    // to within 2^-52, is the estimate e = estimate53 x 2^11 of r.
    // The exponent field's part, 1023 x 2^52 less the bias's parity spread down from the top bit
    // (1022 at an odd bias): three steps on the exponent, which comes last out of a multiply.
    const auto parity =
        static_cast<std::int64_t>(std::uint64_t{biasedExponent} << 63) >> 11;  // 0 or -2^52
    const std::uint64_t tBits =
        ((significand >> 11) + (std::uint64_t{1023} << 52)) + static_cast<std::uint64_t>(parity);
    const auto t = __builtin_bit_cast(double, tBits);
    const double inverseT = 0x1p62 / t;  // alongside the root, so that no division follows it
    const double root = rootOf(t);
    // The root's bits less those of 1/2 in the exponent field: root x 2^52, a 53-bit integer
    // (2^53 when the root rounded to 2: e = 2^64 then, which the words below carry as 0).
    const std::uint64_t estimate53 = __builtin_bit_cast(std::uint64_t, root) - 0x3FE0000000000000;
    // 2^62 / root, as root x inverseT to within 2^-52 of itself, lies in [2^61, 2^62], where the
    // bits of a double are linear in it: less those of 2^60 they are 2^53 / root as an
    // integer (a rounding just outside only changes the slope by a factor of two there). It is
    // ready before the square below, which the root's bits also wait for.
    const std::uint64_t inverse53 =
        __builtin_bit_cast(std::uint64_t, root * inverseT) - (std::uint64_t{1083} << 52);
    // (radicand - e^2) / 2^22 exactly, plus e / 2^22 for the rounding below: radicand and e^2
    // are multiples of 2^22, and the difference is below 2^56 in magnitude, so 64-bit words
    // that wrap give it exactly. The extra term joins the radicand, not the square, so that it
    // lengthens nothing.
    const auto error = static_cast<std::int64_t>(
        ((significand << (41 + odd)) + (estimate53 >> 11)) - estimate53 * estimate53);
    // Newton: r = e + (radicand - e^2) / 2e, which errs by (r - e)^2 / 2e, below 2^-40 of a
    // unit. In units of 2^-31: (radicand - e^2) x 2^31 / 2e = error x 2^41 / estimate53 =
    // error x inverse53 / 2^64, the high word of the product, floored. The term e / 2^22 adds
    // 2^30 of those units (to within 2^-10 of one), so the unit part is r rounded to nearest;
    // in all it errs by less than 2.
    const auto correction =
        static_cast<std::int64_t>((I128{error} * static_cast<std::int64_t>(inverse53)) >> 64);
    // Too near a rounding boundary (a half, with the 2^30 added) or an exact root, both seen in
    // the low 30 bits.
    constexpr std::uint64_t margin = 4;  // 2^-29
    if (((static_cast<std::uint64_t>(correction) + margin) & 0x3FFFFFFF) < 2 * margin) [[unlikely]]
        return generalResult<squareRootGeneral, squareRootGeneralInto>(a);
    std::uint64_t result = (estimate53 << 11) + static_cast<std::uint64_t>(correction >> 31);
    int resultExponent = static_cast<int>((biasedExponent + 16383) >> 1);
    if (result == 0) {  // rounded up to 2^64
        result = 0x8000000000000000;
        ++resultExponent;
    }
    return {result, static_cast<std::uint16_t>(resultExponent)};
}

}  // namespace fast
}  // namespace detail

inline Extended add(Extended a, Extended b) { return detail::fast::addSigned(a, b, 0); }
inline Extended subtract(Extended a, Extended b) { return detail::fast::addSigned(a, b, 0x8000); }
inline Extended multiply(Extended a, Extended b) { return detail::fast::multiply(a, b); }
inline Extended divide(Extended a, Extended b) { return detail::fast::divide(a, b); }
inline Extended squareRoot(Extended a) { return detail::fast::squareRoot(a); }

}  // namespace soft

#pragma once

// The machine's x87 as the oracle for the software unit, and the generator of edge-case and
// random operands the differential tests feed to both.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/soft_float/extras.h"

namespace oracle {

using soft::Extended;

// The operations compared, each one x87 instruction.
enum class Operation {
    Add,
    Subtract,
    Multiply,
    Divide,
    SquareRoot,
    RoundToInteger,
    Scale,
    PartialRemainder,
    PartialRemainderNearest,
    Compare,
    CompareQuiet,
    Test,
    Examine,
    ToSingle,
    ToDouble,
    ToInt16,
    ToInt32,
    FromSingle,
    FromDouble,
    FromInt32,
    YLog2X,
    TwoToXMinusOne,
};

// What an operation gave: the extended result (or the stored bits in significand), and the
// status word after it.
struct Outcome {
    Extended value;
    std::uint16_t status;
};

// The status bits an operation defines: its exception flags, plus the condition codes where
// they are the result.
inline std::uint16_t comparedStatusBits(Operation operation)
{
    switch (operation) {
        case Operation::Compare:
        case Operation::CompareQuiet:
        case Operation::Test:
            return 0x3F | 0x4500;
        case Operation::Examine:
            return 0x4700;
        case Operation::PartialRemainder:
        case Operation::PartialRemainderNearest:
            return 0x3F | 0x4700;
        default:
            return 0x3F;
    }
}

inline bool takesTwoOperands(Operation operation)
{
    switch (operation) {
        case Operation::Add:
        case Operation::Subtract:
        case Operation::Multiply:
        case Operation::Divide:
        case Operation::Scale:
        case Operation::PartialRemainder:
        case Operation::PartialRemainderNearest:
        case Operation::Compare:
        case Operation::CompareQuiet:
        case Operation::YLog2X:
            return true;
        default:
            return false;
    }
}

// Runs the operation on the machine's x87 under the control word (exceptions must be masked).
// The first operand is in ST(0), the second in ST(1). Loads take their source from the low bits
// of a.significand; stores leave their bits in value.significand. Only x86 builds have it; the
// others may name it in the discarded branch of an `if constexpr (hasX87)`.
inline constexpr bool hasX87 = QUORIVN_X87;
#if QUORIVN_X87
inline Outcome onX87(Operation operation, Extended a, Extended b, std::uint16_t control)
{
    Outcome out{};
    std::uint16_t status = 0;
    std::uint64_t stored = 0;
#define QUORIVN_X87_BINARY(instruction)                                            \
    asm volatile("fninit\n\tfldcw %[cw]\n\tfldt %[b]\n\tfldt %[a]\n\t" instruction \
                 "\n\tfnstsw %[sw]\n\tfstpt %[out]\n\tfstp %%st(0)"                \
                 : [out] "=m"(out.value), [sw] "=m"(status)                        \
                 : [a] "m"(a), [b] "m"(b), [cw] "m"(control))
#define QUORIVN_X87_UNARY(instruction)                                \
    asm volatile("fninit\n\tfldcw %[cw]\n\tfldt %[a]\n\t" instruction \
                 "\n\tfnstsw %[sw]\n\tfstpt %[out]"                   \
                 : [out] "=m"(out.value), [sw] "=m"(status)           \
                 : [a] "m"(a), [cw] "m"(control))
#define QUORIVN_X87_STORE(instruction)                                \
    asm volatile("fninit\n\tfldcw %[cw]\n\tfldt %[a]\n\t" instruction \
                 " %[stored]\n\tfnstsw %[sw]\n\tfstp %%st(0)"         \
                 : [stored] "=m"(stored), [sw] "=m"(status)           \
                 : [a] "m"(a), [cw] "m"(control))
#define QUORIVN_X87_LOAD(instruction)                         \
    asm volatile("fninit\n\tfldcw %[cw]\n\t" instruction      \
                 " %[source]\n\tfstpt %[out]\n\tfnstsw %[sw]" \
                 : [out] "=m"(out.value), [sw] "=m"(status)   \
                 : [source] "m"(a.significand), [cw] "m"(control))
    switch (operation) {
        case Operation::Add:
            QUORIVN_X87_BINARY("fadd %%st(1), %%st");
            break;
        case Operation::Subtract:
            QUORIVN_X87_BINARY("fsub %%st(1), %%st");
            break;
        case Operation::Multiply:
            QUORIVN_X87_BINARY("fmul %%st(1), %%st");
            break;
        case Operation::Divide:
            QUORIVN_X87_BINARY("fdiv %%st(1), %%st");
            break;
        case Operation::Scale:
            QUORIVN_X87_BINARY("fscale");
            break;
        case Operation::PartialRemainder:
            QUORIVN_X87_BINARY("fprem");
            break;
        case Operation::PartialRemainderNearest:
            QUORIVN_X87_BINARY("fprem1");
            break;
        case Operation::Compare:
            QUORIVN_X87_BINARY("fcom %%st(1)");
            break;
        case Operation::CompareQuiet:
            QUORIVN_X87_BINARY("fucom %%st(1)");
            break;
        case Operation::YLog2X:
            // ST(0) = x, ST(1) = y; the result replaces y and x is popped.
            asm volatile(
                "fninit\n\tfldcw %[cw]\n\tfldt %[b]\n\tfldt %[a]\n\tfyl2x"
                "\n\tfnstsw %[sw]\n\tfstpt %[out]"
                : [out] "=m"(out.value), [sw] "=m"(status)
                : [a] "m"(a), [b] "m"(b), [cw] "m"(control));
            break;
        case Operation::SquareRoot:
            QUORIVN_X87_UNARY("fsqrt");
            break;
        case Operation::RoundToInteger:
            QUORIVN_X87_UNARY("frndint");
            break;
        case Operation::Test:
            QUORIVN_X87_UNARY("ftst");
            break;
        case Operation::Examine:
            QUORIVN_X87_UNARY("fxam");
            break;
        case Operation::TwoToXMinusOne:
            QUORIVN_X87_UNARY("f2xm1");
            break;
        case Operation::ToSingle:
            QUORIVN_X87_STORE("fsts");
            break;
        case Operation::ToDouble:
            QUORIVN_X87_STORE("fstl");
            break;
        case Operation::ToInt16:
            QUORIVN_X87_STORE("fists");
            break;
        case Operation::ToInt32:
            QUORIVN_X87_STORE("fistl");
            break;
        case Operation::FromSingle:
            QUORIVN_X87_LOAD("flds");
            break;
        case Operation::FromDouble:
            QUORIVN_X87_LOAD("fldl");
            break;
        case Operation::FromInt32:
            QUORIVN_X87_LOAD("fildl");
            break;
    }
#undef QUORIVN_X87_BINARY
#undef QUORIVN_X87_UNARY
#undef QUORIVN_X87_STORE
#undef QUORIVN_X87_LOAD
    switch (operation) {
        case Operation::ToSingle:
            out.value = {stored & 0xFFFFFFFF, 0};
            break;
        case Operation::ToDouble:
            out.value = {stored, 0};
            break;
        case Operation::ToInt16:
            out.value = {stored & 0xFFFF, 0};
            break;
        case Operation::ToInt32:
            out.value = {stored & 0xFFFFFFFF, 0};
            break;
        case Operation::Compare:
        case Operation::CompareQuiet:
        case Operation::Test:
        case Operation::Examine:
            out.value = {};
            break;
        default:
            break;
    }
    out.status = status;
    // The platform's own settings again: on 32-bit x86 the compiler's conversions between 64-bit
    // integers and doubles run on the x87, and must not round at the operation's precision.
    asm volatile("fninit");
    return out;
}
#else
Outcome onX87(Operation operation, Extended a, Extended b, std::uint16_t control);
#endif

// The same operation on the software unit, under the same control word.
// From a reset unit, or with the status word given (say, the inexact flag already raised).
inline Outcome onSoft(Operation operation, Extended a, Extended b, std::uint16_t control,
                      std::uint16_t status = 0)
{
    soft::initialize();
    soft::loadControlWord(control);
    soft::environment().status = status;
    Outcome out{};
    switch (operation) {
        case Operation::Add:
            out.value = soft::add(a, b);
            break;
        case Operation::Subtract:
            out.value = soft::subtract(a, b);
            break;
        case Operation::Multiply:
            out.value = soft::multiply(a, b);
            break;
        case Operation::Divide:
            out.value = soft::divide(a, b);
            break;
        case Operation::Scale:
            out.value = soft::scale(a, b);
            break;
        case Operation::PartialRemainder:
            out.value = soft::partialRemainder(a, b);
            break;
        case Operation::PartialRemainderNearest:
            out.value = soft::partialRemainderNearest(a, b);
            break;
        case Operation::Compare:
            soft::compare(a, b, soft::Signaling::Ordered);
            break;
        case Operation::CompareQuiet:
            soft::compare(a, b, soft::Signaling::Quiet);
            break;
        case Operation::YLog2X:
            out.value = soft::yLog2X(b, a);
            break;
        case Operation::SquareRoot:
            out.value = soft::squareRoot(a);
            break;
        case Operation::RoundToInteger:
            out.value = soft::roundToInteger(a);
            break;
        case Operation::Test:
            soft::test(a);
            break;
        case Operation::Examine:
            soft::examine(a);
            break;
        case Operation::TwoToXMinusOne:
            out.value = soft::twoToXMinusOne(a);
            break;
        case Operation::ToSingle:
            out.value = {soft::toSingleBits(a), 0};
            break;
        case Operation::ToDouble:
            out.value = {soft::toDoubleBits(a), 0};
            break;
        case Operation::ToInt16:
            out.value = {static_cast<std::uint16_t>(soft::toInt16(a)), 0};
            break;
        case Operation::ToInt32:
            out.value = {static_cast<std::uint32_t>(soft::toInt32(a)), 0};
            break;
        case Operation::FromSingle:
            out.value = soft::fromSingleBits(static_cast<std::uint32_t>(a.significand));
            break;
        case Operation::FromDouble:
            out.value = soft::fromDoubleBits(a.significand);
            break;
        case Operation::FromInt32:
            out.value = soft::fromInt32(static_cast<std::int32_t>(a.significand));
            break;
    }
    out.status = soft::statusWord();
    return out;
}

inline std::string hex(Extended x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04X%016llX", x.signExponent,
                  static_cast<unsigned long long>(x.significand));
    return text;
}

// Operands: edge classes, exponents at every boundary the operations have, significands in
// patterns that make exact, halfway and near-halfway results common, and plain random ones.
class OperandSource {
public:
    explicit OperandSource(std::uint64_t seed) : random_(seed) {}

    std::uint64_t bits() { return random_(); }
    int below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }

    // A significand with its integer bit set.
    std::uint64_t significand()
    {
        switch (below(9)) {
            case 0:
                return ~std::uint64_t{0};
            case 1: {  // a run of ones, a run of zeros
                const int from = below(64);
                const int length = below(64 - from) + 1;
                const std::uint64_t run =
                    length == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << length) - 1) << from;
                return 0x8000000000000000 | (below(2) ? run : ~run);
            }
            case 2: {  // few bits set: exact products and quotients
                std::uint64_t s = 0x8000000000000000;
                for (int n = below(4); n >= 0; --n) s |= std::uint64_t{1} << (63 - below(24));
                return s;
            }
            case 4: {  // a square, normalised: exact square roots at even exponents
                const std::uint64_t root = (bits() >> 32) | 0x80000000;
                const std::uint64_t square = root * root;
                return square << __builtin_clzll(square);
            }
            case 3: {  // halfway or next to it at a rounding precision
                static constexpr int places[] = {40, 11, 0, 41, 12};
                const int place = places[below(5)];
                std::uint64_t s =
                    (bits() | 0x8000000000000000) & ~((std::uint64_t{2} << place) - 1);
                if (place > 0) s |= std::uint64_t{1} << (place - 1);
                if (below(2) && place > 1) s += below(2) ? 1 : -1;
                return s | 0x8000000000000000;
            }
            default:
                return bits() | 0x8000000000000000;
        }
    }

    // An unbiased exponent, weighted toward the places where the formats change.
    int exponent()
    {
        static constexpr int edges[] = {-16382, -16383, -16445, -16446, 16383, 16382, -1022,
                                        -1023,  -1074,  -1075,  1023,   1024,  -126,  -127,
                                        -149,   -150,   127,    128,    15,    31,    62,
                                        63,     64,     0,      -1,     1,     -64,   -65};
        switch (below(10)) {
            case 0:
                return below(32767) - 16383;
            case 1:
            case 2:
            case 3:
                return edges[below(std::size(edges))] + below(5) - 2;
            default:
                return below(140) - 70;
        }
    }

    // Any extended value, with the special classes now and then.
    Extended any()
    {
        const bool sign = below(2);
        const std::uint16_t s = sign ? 0x8000 : 0;
        if (below(16) == 0) {
            switch (below(10)) {
                case 0:
                    return {0, s};
                case 1:
                    return {0x8000000000000000, static_cast<std::uint16_t>(s | 0x7FFF)};
                case 2:
                    return {significand() | 0xC000000000000000,
                            static_cast<std::uint16_t>(s | 0x7FFF)};
                case 3:
                    return {(significand() & ~0x4000000000000000) | 1,
                            static_cast<std::uint16_t>(s | 0x7FFF)};
                case 4:
                    return {bits() >> (1 + below(63)) | 1, s};  // denormal
                case 5:
                    return {significand(), s};  // pseudo-denormal
                case 6:
                    return {bits() >> 1 | 1,
                            static_cast<std::uint16_t>(s | (1 + below(0x7FFE)))};  // unnormal
                case 7:
                    return {0xC000000000000000, 0xFFFF};
                case 8:
                    return {0x8000000000000000, static_cast<std::uint16_t>(s | 0x3FFF)};
                default:
                    return {0x8000000000000000, static_cast<std::uint16_t>(s | 1)};
            }
        }
        return withExponent(sign, exponent());
    }

    // A finite value of about the given unbiased exponent (denormal below the range).
    Extended withExponent(bool sign, int exponent)
    {
        const std::uint16_t s = sign ? 0x8000 : 0;
        std::uint64_t m = significand();
        int biased = exponent + soft::exponentBias;
        if (biased >= 0x7FFF) biased = 0x7FFE;
        if (biased <= 0) {
            const int shift = 1 - biased;
            m = shift >= 64 ? 1 : m >> shift;
            if (!m) m = 1;
            biased = 0;
        }
        return {m, static_cast<std::uint16_t>(s | biased)};
    }

    // A second operand related to the first: near its exponent (cancellation, halfway sums),
    // or independent.
    Extended partner(Extended first)
    {
        if (below(3) == 0) {
            const int exponent = (first.signExponent & 0x7FFF) - soft::exponentBias;
            Extended near = withExponent(below(2), exponent + below(130) - 65);
            if (below(4) == 0)
                near.significand =
                    (first.significand ^ (std::uint64_t{1} << below(64))) | 0x8000000000000000;
            return near;
        }
        return any();
    }

    // A source operand for a load: single or double bits, or an int32.
    std::uint64_t loadBits(Operation operation)
    {
        const std::uint64_t r = bits();
        switch (operation) {
            case Operation::FromSingle: {
                if (below(4) == 0) return (r & 0x807FFFFF) | (below(2) ? 0x7F800000 : 0);
                return r & 0xFFFFFFFF;
            }
            case Operation::FromDouble: {
                if (below(4) == 0)
                    return (r & 0x800FFFFFFFFFFFFF) | (below(2) ? 0x7FF0000000000000 : 0);
                return r;
            }
            default:
                return below(2) ? r & 0xFFFFFFFF : (r >> below(32)) & 0xFFFFFFFF;
        }
    }

private:
    std::mt19937_64 random_;
};

// Positive normal radicands whose square root lies a hair's breadth from a rounding boundary at
// 64 bits: halfway between two neighbours, or next to a representable value, on either side.
// With a root r of 64 bits and the radicand R = s x 2^w (w = 63 at an even exponent, 64 at an
// odd one), R = r^2 + r + k puts the root at r + 1/2 + (k - 1/4) / 2r, and R = r^2 + k at
// r + k / 2r. r comes from k modulo 2^w bit by bit: r^2 + r + k has an odd derivative, and -k
// is an odd square when k = 7 modulo 8. Small k lands within a few 2^-40 of a unit of the
// boundary, the larger ones (up to 2^40) some 2^-31 of a unit away.
inline std::vector<Extended> nearBoundaryRoots(std::uint64_t seed, std::size_t count)
{
    using soft::U128;
    OperandSource source(seed);
    // Biased exponents of both parities, at the ends of the range and in its middle.
    static constexpr std::uint16_t exponents[] = {0x3FFF, 0x4000, 0x3FFE, 0x4001, 0x0001,
                                                  0x0002, 0x7FFE, 0x7FFD, 0x1234, 0x5679};
    std::vector<Extended> radicands;
    while (radicands.size() < count) {
        const std::uint16_t biased = exponents[source.below(std::size(exponents))];
        const int width = (biased & 1) ? 63 : 64;
        const U128 modulus = U128(1) << width;
        const bool halfway = source.below(2);
        const std::int64_t magnitude =
            source.below(2) ? source.below(64) : static_cast<std::int64_t>(source.bits() >> 24);
        const std::int64_t k = halfway ? 2 * (magnitude / 2) * (source.below(2) ? 1 : -1)
                                       : (source.below(2) ? 8 * magnitude + 7 : -8 * magnitude - 1);
        const U128 wideK = k;     // modulo 2^128
        std::vector<U128> roots;  // modulo 2^w
        if (halfway) {
            U128 r = static_cast<unsigned>(source.below(2));
            for (int bit = 1; bit < width; ++bit)
                if (((r * r + r + wideK) >> bit) & 1) r += U128(1) << bit;
            roots.push_back(r);
        } else {
            U128 r = 1;
            for (int bit = 3; bit < width; ++bit)
                if (((r * r + wideK) >> bit) & 1) r += U128(1) << (bit - 1);
            const U128 half = modulus >> 1;
            for (const U128 root :
                 {r, modulus - r, (r + half) % modulus, (modulus + half - r) % modulus})
                roots.push_back(root);
        }
        const U128 root = roots[source.below(static_cast<int>(roots.size()))];
        // The 64-bit root itself: at w = 63 the same modulo 2^63 with its top bit set.
        const U128 r = width == 63 ? root + (U128(1) << 63) : root;
        if ((r >> 63) != U128(1)) continue;
        const U128 radicand = r * r + (halfway ? r : U128(0)) + wideK;  // below 2^128
        const U128 significand = radicand >> width;
        if ((significand >> 63) != U128(1)) continue;  // not 64 bits: r too large or too small
        radicands.push_back({static_cast<std::uint64_t>(significand), biased});
    }
    return radicands;
}

// The control words the tests run under: every rounding direction at every precision, all
// exceptions masked.
inline std::vector<std::uint16_t> maskedControlWords()
{
    std::vector<std::uint16_t> words;
    for (int precision : {3, 2, 0})
        for (int direction = 0; direction < 4; ++direction)
            words.push_back(
                static_cast<std::uint16_t>(0x003F | (precision << 8) | (direction << 10)));
    return words;
}

}  // namespace oracle

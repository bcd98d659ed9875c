#pragma once

#include <cstdint>
#include <utility>

#include "support/soft_float/wide_integer.h"

// Our own implementation of the x87's 80-bit extended arithmetic.
namespace soft {

// An 80-bit extended value in the x87's own layout: bit 15 of signExponent is the sign, bits
// 0-14 the exponent biased by 16383; the significand has an explicit integer bit (bit 63).
struct Extended {
    std::uint64_t significand = 0;
    std::uint16_t signExponent = 0;

    friend bool operator==(const Extended&, const Extended&) = default;
};

inline constexpr int exponentBias = 16383;
inline constexpr std::uint16_t maxBiasedExponent = 0x7FFF;

// Exception bits, as in the x87's status word and (the low six) its control word masks.
enum ExceptionFlag : std::uint16_t {
    invalidFlag = 0x01,
    denormalFlag = 0x02,
    zeroDivideFlag = 0x04,
    overflowFlag = 0x08,
    underflowFlag = 0x10,
    inexactFlag = 0x20,
    stackFaultFlag = 0x40,
};

// Other bits of the status word: the error summary and the condition codes.
enum StatusBit : std::uint16_t {
    errorSummaryBit = 0x0080,
    condition0Bit = 0x0100,
    condition1Bit = 0x0200,
    condition2Bit = 0x0400,
    condition3Bit = 0x4000,
    conditionBits = 0x4700,
};

// The rounding control field, bits 10-11 of the control word.
enum class Rounding : std::uint8_t { Nearest = 0, Down = 1, Up = 2, TowardZero = 3 };

// The unit's control word (masks, precision control bits 8-9, rounding control bits 10-11) and
// status word (sticky exception flags). Starts as after FNINIT: control 0x037F, status 0.
// Each thread has its own, as each thread has its own x87 state.
struct Environment {
    std::uint16_t control = 0x037F;
    std::uint16_t status = 0;
};
extern constinit thread_local Environment currentEnvironment;
inline Environment& environment() { return currentEnvironment; }

inline Rounding rounding() { return static_cast<Rounding>((currentEnvironment.control >> 10) & 3); }

// FNINIT: control 0x037F, status 0.
void initialize();
// FLDCW, FNSTCW, FNSTSW.
inline void loadControlWord(std::uint16_t control) { currentEnvironment.control = control; }
inline std::uint16_t controlWord() { return currentEnvironment.control; }
inline std::uint16_t statusWord() { return currentEnvironment.status; }

// An exact intermediate result before rounding: the value is significand x 2^(exponent - 127),
// so that with the top bit set the integer bit sits at bit 127 and exponent is the unbiased
// exponent. Bits below what the target precision keeps act as round and sticky bits; a caller
// that dropped non-zero bits further down ORs a 1 into bit 0.
struct Unpacked {
    bool sign = false;
    std::int32_t exponent = 0;
    U128 significand = 0;
};

// Records exception flags in the status word and delivers those the control word leaves
// unmasked through the exception handler.
void signalExceptions(std::uint16_t flags);

// Called with the unmasked exceptions of an operation before it completes. The program installs
// one that raises its run-time error; without one the flags are only recorded and the masked
// response is stored.
using ExceptionHandler = void (*)(std::uint16_t unmaskedFlags);
void setExceptionHandler(ExceptionHandler handler);

// The classes FXAM tells apart, plus the formats the x87 no longer supports (unnormals,
// pseudo-NaNs, pseudo-infinities), which every arithmetic operation rejects as invalid.
// Pseudo-denormals (exponent 0 with the integer bit set) are accepted as the x87 does, as
// denormals of exponent 1.
enum class Class : std::uint8_t {
    Zero,
    Denormal,
    Normal,
    Infinity,
    QuietNaN,
    SignalingNaN,
    Unsupported
};
// Inline: the operations' wrappers ask it of every operand they check.
inline Class classify(Extended x)
{
    const int exponent = x.signExponent & 0x7FFF;
    const bool integer = x.significand >> 63;
    if (exponent == 0x7FFF) {
        if (!integer) return Class::Unsupported;
        if (!(x.significand << 1)) return Class::Infinity;
        return (x.significand & 0x4000000000000000) ? Class::QuietNaN : Class::SignalingNaN;
    }
    if (exponent == 0) return x.significand ? Class::Denormal : Class::Zero;
    return integer ? Class::Normal : Class::Unsupported;
}

// The arithmetic, each with the x87 instruction's special cases and flags. FADD, FSUB (a - b),
// FMUL, FDIV (a / b) and FSQRT are inline, at the end of this header.
Extended add(Extended a, Extended b);
Extended subtract(Extended a, Extended b);
Extended multiply(Extended a, Extended b);
Extended divide(Extended a, Extended b);
Extended squareRoot(Extended a);

// FCOM (Ordered: invalid on any NaN) and FUCOM (Quiet: invalid only on a signalling NaN). The
// result is also left in C3, C2, C0 as the x87 leaves it.
enum class Ordering : std::uint8_t { Less, Equal, Greater, Unordered };
enum class Signaling : std::uint8_t { Ordered, Quiet };
Ordering compare(Extended a, Extended b, Signaling signaling = Signaling::Ordered);

// FCHS: the sign bit alone, no flags.
inline Extended negate(Extended a)
{
    return {a.significand, static_cast<std::uint16_t>(a.signExponent ^ 0x8000)};
}

// FRNDINT in the current rounding direction, or in a given one for this step only.
Extended roundToInteger(Extended a);
Extended roundToInteger(Extended a, Rounding direction);
// FSCALE: a x 2^trunc(b).
Extended scale(Extended a, Extended b);

// Loads (exact; FLD m32/m64 flag signalling NaNs and denormals) and rounding stores.
Extended fromInt16(std::int16_t value);
Extended fromSingle(float value);
Extended fromDouble(double value);
// FIST: rounded in the current direction; out of range or not a number: the integer indefinite
// (the most negative value) with invalid.
std::int16_t toInt16(Extended a);
float toSingle(Extended a);
double toDouble(Extended a);

// FLD1, FLDLN2: rounded in the current direction.
Extended one();
Extended lnTwo();

// FYL2X: y x log2(x), correctly rounded in every direction.
Extended yLog2X(Extended y, Extended x);
// F2XM1: 2^x - 1 for -1 <= x <= 1, correctly rounded in every direction.
Extended twoToXMinusOne(Extended x);

// The real indefinite, the default result of an invalid operation.
inline constexpr Extended defaultNaN{0xC000000000000000, 0xFFFF};

}  // namespace soft

#include "support/soft_float/fast_path.h"

#pragma once

#include <cstdint>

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

// The unit's control word (masks, precision control bits 8-9, rounding control bits 10-11) and
// status word (sticky exception flags). Starts as after FNINIT: control 0x037F, status 0.
struct Environment {
    std::uint16_t control = 0x037F;
    std::uint16_t status = 0;
};
Environment& environment();

// An exact intermediate result before rounding: the value is significand x 2^(exponent - 127),
// so that with the top bit set the integer bit sits at bit 127 and exponent is the unbiased
// exponent. Bits below what the target precision keeps act as round and sticky bits; a caller
// that dropped non-zero bits further down ORs a 1 into bit 0.
struct Unpacked {
    bool sign = false;
    std::int32_t exponent = 0;
    unsigned __int128 significand = 0;
};

// Rounds an exact result under the environment's precision and rounding control, handles
// overflow and underflow (denormals, tininess after rounding), records the flags and delivers
// the unmasked ones. Every arithmetic result goes through here.
Extended roundPack(const Unpacked& exact);

// Records exception flags in the status word and delivers those the control word leaves
// unmasked through the exception handler.
void signalExceptions(std::uint16_t flags);

// Called with the unmasked exceptions of an operation before it completes. The program installs
// one that raises its run-time error; without one the flags are only recorded.
using ExceptionHandler = void (*)(std::uint16_t unmaskedFlags);
void setExceptionHandler(ExceptionHandler handler);

}  // namespace soft

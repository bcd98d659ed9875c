#pragma once

#include <cstdint>

#include "support/soft_float/extended.h"

// The x87 operations the program does not use, for the tools and tests that check the software
// unit against the x87 and the reference vectors. A library of their own, which only those link.
namespace soft {

// FPREM: a partial remainder of a / b with the quotient truncated. When the exponents are more
// than 63 apart only a partial reduction is made and C2 is set; otherwise C2 is clear and C0,
// C3, C1 hold the low three quotient bits.
Extended partialRemainder(Extended a, Extended b);
// FPREM1: the same with the quotient rounded to nearest (the IEEE remainder when complete).
Extended partialRemainderNearest(Extended a, Extended b);
// FPREM1 repeated until complete: the IEEE remainder.
Extended remainder(Extended a, Extended b);

// FTST: a against +0, as compare leaves it.
Ordering test(Extended a);
// FXAM: the class in C3, C2, C0 and the sign in C1; returns the condition bits it set.
std::uint16_t examine(Extended a);

// Loads and rounding stores of the other widths, as fromInt16 and toInt16, fromSingle and
// toSingle do, on the IEEE formats' bits.
Extended fromInt32(std::int32_t value);
Extended fromSingleBits(std::uint32_t bits);
Extended fromDoubleBits(std::uint64_t bits);
std::int32_t toInt32(Extended a);
std::uint32_t toSingleBits(Extended a);
std::uint64_t toDoubleBits(Extended a);

// FLDZ, FLDL2E, FLDL2T, FLDLG2, FLDPI: rounded in the current direction.
Extended zero();
Extended log2E();
Extended log2Ten();
Extended log10Two();
Extended pi();

}  // namespace soft

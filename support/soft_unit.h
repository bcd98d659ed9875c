#pragma once

#include <cstdint>

#include "support/float_back_end.h"
#include "support/float_unit.h"
#include "support/soft_float/extended.h"

// Our own software implementation of the x87's arithmetic as a back end. A value is the 80-bit
// extended format, and every operation on it is a routine of support/soft_float, carried out
// under the software unit's control word. An unmasked exception reaches the handler that
// SoftUnit::reset installs, which raises the run-time error before the operation completes.
//
// Why the operations are out of line, in support/soft_unit.cpp: an error is placed at the
// program's statement that failed, the return address of the call into the unit, as on the
// x87. Each operation notes its return address as it is entered; the handler raises there.
struct SoftReal {
    soft::Extended value;
};

SoftReal operator+(SoftReal x, SoftReal y);
SoftReal operator-(SoftReal x, SoftReal y);
SoftReal operator*(SoftReal x, SoftReal y);
SoftReal operator/(SoftReal x, SoftReal y);
inline SoftReal operator-(SoftReal x) { return {soft::negate(x.value)}; }
// Ordered comparisons signal invalid on any NaN, equality only on a signalling one.
bool operator<(SoftReal x, SoftReal y);
bool operator>(SoftReal x, SoftReal y);
bool operator<=(SoftReal x, SoftReal y);
bool operator>=(SoftReal x, SoftReal y);
bool operator==(SoftReal x, SoftReal y);

struct SoftUnit {
    using Real = SoftReal;

    static Real fromInteger(std::int16_t i);
    static Real fromSingle(float f);
    static Real fromDouble(double d);
    static Real squareRoot(Real x);
    // ln 2 x log2(x) in one step (the ln 2 constant, y log2 x); x not a positive finite normal:
    // "Illegal function call".
    static Real naturalLog(Real x);
    // 2^t with t = exponent x log2(base) in one step, the power formed as 2^whole x
    // 2^fraction, the same steps as on the x87. A negative base takes a whole exponent only, a
    // zero base a non-negative one ("Illegal function call"); beyond the range: "Overflow".
    static Real raisePower(Real base, Real exponent);
    // Rounded to an integer toward minus infinity, for this one step.
    static Real floorOf(Real x);
    static float toSingle(Real x);
    static double toDouble(Real x);
    // Nearest, ties to even; out of range: "Overflow".
    static std::int16_t toInteger(Real x);
    // Clears the flags, loads floatControl and installs the error handler.
    static void reset();
};

static_assert(FloatBackEnd<SoftUnit>);

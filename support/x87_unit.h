#pragma once

#include <cstdint>

#include "support/float_back_end.h"
#include "support/float_unit.h"

// The machine's x87 as a back end. A value is the x87's own 80-bit register format (long double
// on x86-64), and every operation on it is one of the primitives below, each a few x87
// instructions ending in a waiting instruction (fwait).
//
// Why the primitives are out of line, in support/x87_unit.cpp: the x87 reports an unmasked
// exception only at the next waiting instruction, and the error signal's handler throws the
// RuntimeError from there. Compiler-generated long double code would leave that point at some
// later instruction the compiler does not expect to throw (std::terminate). A primitive has no
// cleanups of its own and ends in fwait, so the error arises inside it and unwinds through its
// call, which the caller knows may throw. Keeping them in their own translation unit stops the
// compiler from proving a primitive cannot throw and dropping the call from its tables. Each
// primitive notes its return address as it is entered: an error is placed at the statement that
// called it.
struct X87Real {
    long double value;
};

namespace x87 {

X87Real fromInteger(std::int16_t i);
X87Real fromSingle(float f);
X87Real fromDouble(double d);
X87Real add(X87Real x, X87Real y);
X87Real subtract(X87Real x, X87Real y);
X87Real multiply(X87Real x, X87Real y);
X87Real divide(X87Real x, X87Real y);
bool less(X87Real x, X87Real y);
bool lessOrEqual(X87Real x, X87Real y);
bool equal(X87Real x, X87Real y);
X87Real squareRoot(X87Real x);  // fsqrt: a negative is the invalid operation of a square root
X87Real naturalLog(X87Real x);
X87Real raisePower(X87Real base, X87Real exponent);
X87Real floorOf(X87Real x);
float toSingle(X87Real x);
double toDouble(X87Real x);
std::int16_t toInteger(X87Real x);

// The place of the primitive running now, or of the last one run: the return address of its
// call, noted as it is entered. The error signal's handler places the error there.
const void* runningPrimitivePlace();

// fninit, then the given control word.
void reset(std::uint16_t controlWord);

}  // namespace x87

[[gnu::always_inline]] inline X87Real operator+(X87Real x, X87Real y) { return x87::add(x, y); }
[[gnu::always_inline]] inline X87Real operator-(X87Real x, X87Real y)
{
    return x87::subtract(x, y);
}
[[gnu::always_inline]] inline X87Real operator*(X87Real x, X87Real y)
{
    return x87::multiply(x, y);
}
[[gnu::always_inline]] inline X87Real operator/(X87Real x, X87Real y) { return x87::divide(x, y); }
[[gnu::always_inline]] inline bool operator<(X87Real x, X87Real y) { return x87::less(x, y); }
[[gnu::always_inline]] inline bool operator>(X87Real x, X87Real y) { return x87::less(y, x); }
[[gnu::always_inline]] inline bool operator<=(X87Real x, X87Real y)
{
    return x87::lessOrEqual(x, y);
}
[[gnu::always_inline]] inline bool operator>=(X87Real x, X87Real y)
{
    return x87::lessOrEqual(y, x);
}
[[gnu::always_inline]] inline bool operator==(X87Real x, X87Real y) { return x87::equal(x, y); }

// The wrappers below always fold into their callers, so that an error's place, the return
// address of the primitive's call, is the program's own code in every build.
struct X87Unit {
    using Real = X87Real;

    [[gnu::always_inline]] static Real fromInteger(std::int16_t i) { return x87::fromInteger(i); }
    [[gnu::always_inline]] static Real fromSingle(float f) { return x87::fromSingle(f); }
    [[gnu::always_inline]] static Real fromDouble(double d) { return x87::fromDouble(d); }
    [[gnu::always_inline]] static Real squareRoot(Real x) { return x87::squareRoot(x); }
    // ln 2 x log2(x) (fldln2, fyl2x); x not a positive finite normal: "Illegal function call".
    [[gnu::always_inline]] static Real naturalLog(Real x) { return x87::naturalLog(x); }
    // 2^t with t = exponent x log2(base) in one step (fyl2x), the power formed as 2^whole x
    // 2^fraction (frndint, f2xm1, fscale). A negative base takes a whole exponent only, a zero
    // base a non-negative one ("Illegal function call"); beyond the range: "Overflow".
    [[gnu::always_inline]] static Real raisePower(Real base, Real exponent)
    {
        return x87::raisePower(base, exponent);
    }
    // frndint with the rounding set down for this one step.
    [[gnu::always_inline]] static Real floorOf(Real x) { return x87::floorOf(x); }
    [[gnu::always_inline]] static float toSingle(Real x) { return x87::toSingle(x); }
    [[gnu::always_inline]] static double toDouble(Real x) { return x87::toDouble(x); }
    [[gnu::always_inline]] static std::int16_t toInteger(Real x) { return x87::toInteger(x); }
    // Empties the register stack, clears the flags and loads floatControl.
    [[gnu::always_inline]] static void reset() { x87::reset(floatControl); }
};

static_assert(FloatBackEnd<X87Unit>);

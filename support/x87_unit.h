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
// compiler from proving a primitive cannot throw and dropping the call from its tables.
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

// fninit, then the given control word.
void reset(std::uint16_t controlWord);
std::uint16_t controlWord();
std::uint16_t statusWord();

}  // namespace x87

inline X87Real operator+(X87Real x, X87Real y) { return x87::add(x, y); }
inline X87Real operator-(X87Real x, X87Real y) { return x87::subtract(x, y); }
inline X87Real operator*(X87Real x, X87Real y) { return x87::multiply(x, y); }
inline X87Real operator/(X87Real x, X87Real y) { return x87::divide(x, y); }
inline bool operator<(X87Real x, X87Real y) { return x87::less(x, y); }
inline bool operator>(X87Real x, X87Real y) { return x87::less(y, x); }
inline bool operator<=(X87Real x, X87Real y) { return x87::lessOrEqual(x, y); }
inline bool operator>=(X87Real x, X87Real y) { return x87::lessOrEqual(y, x); }
inline bool operator==(X87Real x, X87Real y) { return x87::equal(x, y); }

struct X87Unit {
    using Real = X87Real;

    static Real fromInteger(std::int16_t i) { return x87::fromInteger(i); }
    static Real fromSingle(float f) { return x87::fromSingle(f); }
    static Real fromDouble(double d) { return x87::fromDouble(d); }
    static Real squareRoot(Real x) { return x87::squareRoot(x); }
    // ln 2 x log2(x) (fldln2, fyl2x); x not a positive finite normal: "Illegal function call".
    static Real naturalLog(Real x) { return x87::naturalLog(x); }
    // 2^t with t = exponent x log2(base) in one step (fyl2x), the power formed as 2^whole x
    // 2^fraction (frndint, f2xm1, fscale). A negative base takes a whole exponent only, a zero
    // base a non-negative one ("Illegal function call"); beyond the range: "Overflow".
    static Real raisePower(Real base, Real exponent) { return x87::raisePower(base, exponent); }
    // frndint with the rounding set down for this one step.
    static Real floorOf(Real x) { return x87::floorOf(x); }
    static float toSingle(Real x) { return x87::toSingle(x); }
    static double toDouble(Real x) { return x87::toDouble(x); }
    static std::int16_t toInteger(Real x) { return x87::toInteger(x); }
    // Empties the register stack, clears the flags and loads floatControl.
    static void reset() { x87::reset(floatControl); }
};

static_assert(FloatBackEnd<X87Unit>);

#pragma once

#include <cstdint>

#include "support/float_back_end.h"
#include "support/float_unit.h"
#include "support/soft_float/extended.h"

// Our own software implementation of the x87's arithmetic as a back end. A value is the 80-bit
// extended format, and every operation on it is a routine of support/soft_float, carried out
// under the software unit's control word. An unmasked exception reaches the handler that
// SoftUnit::reset installs, which raises the run-time error before the operation completes.
struct SoftReal {
    soft::Extended value;
};

namespace soft_unit {

// While one lives, an invalid operation is the invalid operation of a square root ("Illegal
// function call" rather than "Overflow").
class SquareRootScope {
public:
    SquareRootScope();
    ~SquareRootScope();
    SquareRootScope(const SquareRootScope&) = delete;
    SquareRootScope& operator=(const SquareRootScope&) = delete;

private:
    bool outer_;
};

// Raises "Illegal function call", for the arguments the kernel's primitives do not take.
[[noreturn]] void illegalFunctionCall();

// Installs the handler that turns unmasked exceptions into run-time errors.
void installErrorHandler();

}  // namespace soft_unit

inline SoftReal operator+(SoftReal x, SoftReal y) { return {soft::add(x.value, y.value)}; }
inline SoftReal operator-(SoftReal x, SoftReal y) { return {soft::subtract(x.value, y.value)}; }
inline SoftReal operator*(SoftReal x, SoftReal y) { return {soft::multiply(x.value, y.value)}; }
inline SoftReal operator/(SoftReal x, SoftReal y) { return {soft::divide(x.value, y.value)}; }
inline SoftReal operator-(SoftReal x) { return {soft::negate(x.value)}; }
// Ordered comparisons signal invalid on any NaN, equality only on a signalling one.
inline bool operator<(SoftReal x, SoftReal y)
{
    return soft::compare(x.value, y.value) == soft::Ordering::Less;
}
inline bool operator>(SoftReal x, SoftReal y)
{
    return soft::compare(x.value, y.value) == soft::Ordering::Greater;
}
inline bool operator<=(SoftReal x, SoftReal y)
{
    const auto ordering = soft::compare(x.value, y.value);
    return ordering == soft::Ordering::Less || ordering == soft::Ordering::Equal;
}
inline bool operator>=(SoftReal x, SoftReal y)
{
    const auto ordering = soft::compare(x.value, y.value);
    return ordering == soft::Ordering::Greater || ordering == soft::Ordering::Equal;
}
inline bool operator==(SoftReal x, SoftReal y)
{
    return soft::compare(x.value, y.value, soft::Signaling::Quiet) == soft::Ordering::Equal;
}

struct SoftUnit {
    using Real = SoftReal;

    static Real fromInteger(std::int16_t i) { return {soft::fromInt16(i)}; }
    static Real fromSingle(float f) { return {soft::fromSingle(f)}; }
    static Real fromDouble(double d) { return {soft::fromDouble(d)}; }
    static Real squareRoot(Real x)
    {
        const soft_unit::SquareRootScope scope;
        return {soft::squareRoot(x.value)};
    }
    // ln 2 x log2(x) in one step (the ln 2 constant, y log2 x); x not a positive finite normal:
    // "Illegal function call".
    static Real naturalLog(Real x)
    {
        if (soft::classify(x.value) != soft::Class::Normal || (x.value.signExponent & 0x8000))
            soft_unit::illegalFunctionCall();
        return {soft::yLog2X(soft::lnTwo(), x.value)};
    }
    // 2^t with t = exponent x log2(base) in one step, the power formed as 2^whole x
    // 2^fraction, the same steps as on the x87. A negative base takes a whole exponent only, a
    // zero base a non-negative one ("Illegal function call"); beyond the range: "Overflow".
    static Real raisePower(Real base, Real exponent)
    {
        const bool zeroBase = soft::classify(base.value) == soft::Class::Zero;
        const bool zeroExponent = soft::classify(exponent.value) == soft::Class::Zero;
        if (zeroBase) {
            if ((exponent.value.signExponent & 0x8000) && !zeroExponent)
                soft_unit::illegalFunctionCall();
            return fromInteger(zeroExponent ? 1 : 0);
        }
        if (base.value.signExponent & 0x8000) {
            if (!isWhole(exponent)) soft_unit::illegalFunctionCall();
            const Real magnitude = twoToThe(soft::yLog2X(exponent.value, soft::negate(base.value)));
            return isWhole(exponent / fromInteger(2)) ? magnitude : -magnitude;
        }
        return twoToThe(soft::yLog2X(exponent.value, base.value));
    }
    // Rounded to an integer toward minus infinity, for this one step.
    static Real floorOf(Real x) { return {soft::roundToInteger(x.value, soft::Rounding::Down)}; }
    static float toSingle(Real x) { return soft::toSingle(x.value); }
    static double toDouble(Real x) { return soft::toDouble(x.value); }
    // Nearest, ties to even; out of range: "Overflow".
    static std::int16_t toInteger(Real x) { return soft::toInt16(x.value); }
    // Clears the flags, loads floatControl and installs the error handler.
    static void reset()
    {
        soft_unit::installErrorHandler();
        soft::initialize();
        soft::loadControlWord(floatControl);
    }

private:
    static bool isWhole(Real x) { return floorOf(x) == x; }
    static Real twoToThe(soft::Extended t)
    {
        const soft::Extended whole = soft::roundToInteger(t);
        const soft::Extended fractionPower = soft::twoToXMinusOne(soft::subtract(t, whole));
        return {soft::scale(soft::add(fractionPower, soft::one()), whole)};
    }
};

static_assert(FloatBackEnd<SoftUnit>);

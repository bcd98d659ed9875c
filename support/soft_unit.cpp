/*
 * Carries out the program's floating-point operations on the software unit and turns its unmasked
 * exceptions into run-time errors. Each operation notes its caller's address in entryPlace, then
 * calls into soft; if an exception is unmasked there, onUnmaskedException picks the error and
 * raises it at that address. The notes are per thread, and the handler is in place only once reset
 * has run.
 */
#include "support/soft_unit.h"

#include "support/runtime_error.h"

namespace {

// The return address of the operation the program is in; set as each one is entered, so that
// the handler raises the error at the statement that called it.
thread_local const void* entryPlace = nullptr;
// The handler is given nothing but flags, so this is how it learns which kind of operation is
// running.
thread_local bool inSquareRoot = false;

// Notes the place of the running operation.
#define QUORIVN_ENTER_OPERATION() entryPlace = callerPlace()

// While one lives, an invalid operation is the invalid operation of a square root ("Illegal
// function call" rather than "Overflow"); an error leaving the square root ends it too.
struct SquareRootScope {
    SquareRootScope() { inSquareRoot = true; }
    ~SquareRootScope() { inSquareRoot = false; }
    SquareRootScope(const SquareRootScope&) = delete;
    SquareRootScope& operator=(const SquareRootScope&) = delete;
};

[[noreturn]] void raiseHere(ErrorNumber number) { raiseRuntimeErrorAt(number, entryPlace); }

// Invalid operation, overflow: "Overflow" (a square root's invalid operation: "Illegal
// function call"); division by zero: "Division by zero"; a stack fault: "Illegal function
// call". Underflow, inexact and denormal operands stay masked under floatControl.
void onUnmaskedException(std::uint16_t flags)
{
    if (flags & soft::stackFaultFlag) raiseHere(ErrorNumber::IllegalFunctionCall);
    if (flags & soft::zeroDivideFlag) raiseHere(ErrorNumber::DivisionByZero);
    // Must come before the next test, which would report the same invalid flag as an overflow.
    if ((flags & soft::invalidFlag) && inSquareRoot) raiseHere(ErrorNumber::IllegalFunctionCall);
    if (flags & (soft::invalidFlag | soft::overflowFlag)) raiseHere(ErrorNumber::Overflow);
}

// Looks at the sign bit alone, so negative zero counts as negative; raisePower tests for zero
// separately.
bool isNegative(soft::Extended x) { return (x.signExponent & 0x8000) != 0; }

bool isZero(soft::Extended x) { return soft::classify(x) == soft::Class::Zero; }

soft::Extended roundedDown(soft::Extended x)
{
    return soft::roundToInteger(x, soft::Rounding::Down);
}

// The comparison is quiet, so a quiet NaN is simply not whole.
bool isWhole(soft::Extended x)
{
    return soft::compare(roundedDown(x), x, soft::Signaling::Quiet) == soft::Ordering::Equal;
}

// Splits t because the 2^x - 1 step takes only a small argument. With rounding to nearest, t =
// 3.25 gives whole 3 and fraction 0.25; 2^0.25 is about 1.189, and scaling by 2^3 gives about
// 9.51.
soft::Extended twoToThe(soft::Extended t)
{
    const soft::Extended whole = soft::roundToInteger(t);
    const soft::Extended fractionPower = soft::twoToXMinusOne(soft::subtract(t, whole));
    return soft::scale(soft::add(fractionPower, soft::one()), whole);
}

soft::Ordering ordering(SoftReal x, SoftReal y) { return soft::compare(x.value, y.value); }

}  // namespace

SoftReal operator+(SoftReal x, SoftReal y)
{
    // Comes before the arithmetic, as in every operation here: the handler runs inside the soft
    // call, and a stale address would place the error at an earlier statement.
    QUORIVN_ENTER_OPERATION();
    return {soft::add(x.value, y.value)};
}

SoftReal operator-(SoftReal x, SoftReal y)
{
    QUORIVN_ENTER_OPERATION();
    return {soft::subtract(x.value, y.value)};
}

SoftReal operator*(SoftReal x, SoftReal y)
{
    QUORIVN_ENTER_OPERATION();
    return {soft::multiply(x.value, y.value)};
}

SoftReal operator/(SoftReal x, SoftReal y)
{
    QUORIVN_ENTER_OPERATION();
    return {soft::divide(x.value, y.value)};
}

bool operator<(SoftReal x, SoftReal y)
{
    QUORIVN_ENTER_OPERATION();
    return ordering(x, y) == soft::Ordering::Less;
}

bool operator>(SoftReal x, SoftReal y)
{
    QUORIVN_ENTER_OPERATION();
    return ordering(x, y) == soft::Ordering::Greater;
}

bool operator<=(SoftReal x, SoftReal y)
{
    QUORIVN_ENTER_OPERATION();
    const soft::Ordering o = ordering(x, y);
    // Asks for the two accepted outcomes rather than for "not Greater", so that an unordered pair
    // gives false.
    return o == soft::Ordering::Less || o == soft::Ordering::Equal;
}

bool operator>=(SoftReal x, SoftReal y)
{
    QUORIVN_ENTER_OPERATION();
    const soft::Ordering o = ordering(x, y);
    return o == soft::Ordering::Greater || o == soft::Ordering::Equal;
}

bool operator==(SoftReal x, SoftReal y)
{
    QUORIVN_ENTER_OPERATION();
    return soft::compare(x.value, y.value, soft::Signaling::Quiet) == soft::Ordering::Equal;
}

SoftReal SoftUnit::fromInteger(std::int16_t i)
{
    QUORIVN_ENTER_OPERATION();
    return {soft::fromInt16(i)};
}

SoftReal SoftUnit::fromSingle(float f)
{
    QUORIVN_ENTER_OPERATION();
    return {soft::fromSingle(f)};
}

SoftReal SoftUnit::fromDouble(double d)
{
    QUORIVN_ENTER_OPERATION();
    return {soft::fromDouble(d)};
}

SoftReal SoftUnit::squareRoot(SoftReal x)
{
    QUORIVN_ENTER_OPERATION();
    // Needs its name: an unnamed temporary would end before the root is computed.
    const SquareRootScope scope;
    return {soft::squareRoot(x.value)};
}

SoftReal SoftUnit::naturalLog(SoftReal x)
{
    QUORIVN_ENTER_OPERATION();
    // Tested up front, since the handler would report an invalid operand of the logarithm as
    // "Overflow".
    if (soft::classify(x.value) != soft::Class::Normal || isNegative(x.value))
        raiseHere(ErrorNumber::IllegalFunctionCall);
    return {soft::yLog2X(soft::lnTwo(), x.value)};
}

SoftReal SoftUnit::raisePower(SoftReal base, SoftReal exponent)
{
    QUORIVN_ENTER_OPERATION();
    if (isZero(base.value)) {
        const bool zeroExponent = isZero(exponent.value);
        // An exponent of negative zero has its sign bit set but still counts as zero, so the
        // result is 1.
        if (isNegative(exponent.value) && !zeroExponent)
            raiseHere(ErrorNumber::IllegalFunctionCall);
        return {soft::fromInt16(zeroExponent ? 1 : 0)};
    }
    if (isNegative(base.value)) {
        if (!isWhole(exponent.value)) raiseHere(ErrorNumber::IllegalFunctionCall);
        // The logarithm needs a positive operand, so the power is taken of the magnitude and the
        // sign follows from the exponent's parity.
        const soft::Extended magnitude =
            twoToThe(soft::yLog2X(exponent.value, soft::negate(base.value)));
        // An exponent is even when its half is whole: (-2)^3 has half 1.5 and gives -8, (-2)^4 has
        // half 2 and gives 16.
        const soft::Extended half = soft::divide(exponent.value, soft::fromInt16(2));
        return {isWhole(half) ? magnitude : soft::negate(magnitude)};
    }
    return {twoToThe(soft::yLog2X(exponent.value, base.value))};
}

SoftReal SoftUnit::floorOf(SoftReal x)
{
    QUORIVN_ENTER_OPERATION();
    return {roundedDown(x.value)};
}

float SoftUnit::toSingle(SoftReal x)
{
    QUORIVN_ENTER_OPERATION();
    return soft::toSingle(x.value);
}

double SoftUnit::toDouble(SoftReal x)
{
    QUORIVN_ENTER_OPERATION();
    return soft::toDouble(x.value);
}

std::int16_t SoftUnit::toInteger(SoftReal x)
{
    QUORIVN_ENTER_OPERATION();
    return soft::toInt16(x.value);
}

void SoftUnit::reset()
{
    soft::setExceptionHandler(onUnmaskedException);
    // Replaces this thread's whole environment, so the control word has to be loaded after it or
    // floatControl would be lost. Other threads keep their own settings.
    soft::initialize();
    soft::loadControlWord(floatControl);
}

#include "support/x87_unit.h"

#include <cstring>

#include "support/runtime_error.h"

// Each primitive ends in fwait, so that an unmasked exception of its instructions is reported
// inside it (see x87_unit.h). An input operand tied to the fwait ("+t", "+m") keeps the
// compiler from moving the operation behind it.
namespace x87 {
namespace {

// The fields of an 80-bit value, read without touching the x87.
struct Fields {
    bool negative;
    std::uint16_t exponent;  // biased; 0 zero or denormal, 0x7FFF infinity or NaN
    std::uint64_t significand;
};

Fields fieldsOf(X87Real x)
{
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &x.value, sizeof bytes);
    Fields fields{};
    std::memcpy(&fields.significand, bytes, 8);
    std::uint16_t signExponent;
    std::memcpy(&signExponent, bytes + 8, 2);
    fields.negative = (signExponent & 0x8000) != 0;
    fields.exponent = signExponent & 0x7FFF;
    return fields;
}

bool isZero(const Fields& f) { return f.exponent == 0 && f.significand == 0; }

// Positive, finite and normal (the integer bit set), the only arguments a logarithm takes.
bool isPositiveNormal(const Fields& f)
{
    return !f.negative && f.exponent != 0 && f.exponent != 0x7FFF && (f.significand >> 63) != 0;
}

long double yLog2X(long double y, long double x)
{
    long double product;
    asm("fyl2x" : "=t"(product) : "0"(x), "u"(y) : "st(1)");
    return product;
}

// 2^t for a positive finite base's t: f2xm1 takes only |f| <= 1, so t is split at its nearest
// integer and the whole part goes in through fscale, which raises the overflow.
long double twoToThe(long double t)
{
    long double whole;
    asm("frndint" : "=t"(whole) : "0"(t));
    long double fractionPower;
    asm("f2xm1" : "=t"(fractionPower) : "0"(t - whole));
    long double power;
    asm("fscale" : "=t"(power) : "0"(fractionPower + 1.0L), "u"(whole));
    asm volatile("fwait" : "+t"(power));
    return power;
}

// The steps the primitives share. They note no place: the primitive that runs them has.
[[gnu::always_inline]] inline long double loadInteger(std::int16_t i)
{
    long double r;
    asm("filds %1\n\tfwait" : "=t"(r) : "m"(i));
    return r;
}

[[gnu::always_inline]] inline long double quotient(long double x, long double y)
{
    long double r = x / y;
    asm volatile("fwait" : "+t"(r));
    return r;
}

[[gnu::always_inline]] inline bool equalValues(long double x, long double y)
{
    volatile bool r = x == y;
    asm volatile("fwait" ::: "memory");
    return r;
}

[[gnu::always_inline]] inline long double roundedDown(long double x)
{
    std::uint16_t saved;
    asm volatile("fnstcw %0" : "=m"(saved));
    const std::uint16_t down = (saved & ~0x0C00) | 0x0400;
    long double r;
    asm volatile("fldcw %2\n\tfrndint\n\tfldcw %3\n\tfwait"
                 : "=t"(r)
                 : "0"(x), "m"(down), "m"(saved));
    return r;
}

bool isWhole(long double x) { return equalValues(roundedDown(x), x); }

}  // namespace

// The return address of the primitive the program is in; set as each one is entered, so that
// an error is placed at the statement that called it.
static thread_local const void* entryPlace = nullptr;

const void* runningPrimitivePlace() { return entryPlace; }

X87Real fromInteger(std::int16_t i)
{
    entryPlace = callerPlace();
    return {loadInteger(i)};
}

X87Real fromSingle(float f)
{
    entryPlace = callerPlace();
    long double r;
    asm("flds %1\n\tfwait" : "=t"(r) : "m"(f));
    return {r};
}

X87Real fromDouble(double d)
{
    entryPlace = callerPlace();
    long double r;
    asm("fldl %1\n\tfwait" : "=t"(r) : "m"(d));
    return {r};
}

X87Real add(X87Real x, X87Real y)
{
    entryPlace = callerPlace();
    long double r = x.value + y.value;
    asm volatile("fwait" : "+t"(r));
    return {r};
}

X87Real subtract(X87Real x, X87Real y)
{
    entryPlace = callerPlace();
    long double r = x.value - y.value;
    asm volatile("fwait" : "+t"(r));
    return {r};
}

X87Real multiply(X87Real x, X87Real y)
{
    entryPlace = callerPlace();
    long double r = x.value * y.value;
    asm volatile("fwait" : "+t"(r));
    return {r};
}

X87Real divide(X87Real x, X87Real y)
{
    entryPlace = callerPlace();
    return {quotient(x.value, y.value)};
}

bool less(X87Real x, X87Real y)
{
    entryPlace = callerPlace();
    volatile bool r = x.value < y.value;
    asm volatile("fwait" ::: "memory");
    return r;
}

bool lessOrEqual(X87Real x, X87Real y)
{
    entryPlace = callerPlace();
    volatile bool r = x.value <= y.value;
    asm volatile("fwait" ::: "memory");
    return r;
}

bool equal(X87Real x, X87Real y)
{
    entryPlace = callerPlace();
    return equalValues(x.value, y.value);
}

X87Real squareRoot(X87Real x)
{
    entryPlace = callerPlace();
    long double r;
    asm volatile("fsqrt\n\tfwait" : "=t"(r) : "0"(x.value));
    return {r};
}

X87Real naturalLog(X87Real x)
{
    entryPlace = callerPlace();
    if (!isPositiveNormal(fieldsOf(x)))
        raiseRuntimeErrorAt(ErrorNumber::IllegalFunctionCall, entryPlace);
    long double ln2;
    asm("fldln2" : "=t"(ln2));
    long double r = yLog2X(ln2, x.value);
    asm volatile("fwait" : "+t"(r));
    return {r};
}

X87Real raisePower(X87Real base, X87Real exponent)
{
    entryPlace = callerPlace();
    const Fields fields = fieldsOf(base);
    if (isZero(fields)) {
        if (fieldsOf(exponent).negative && !isZero(fieldsOf(exponent)))
            raiseRuntimeErrorAt(ErrorNumber::IllegalFunctionCall, entryPlace);
        return {loadInteger(isZero(fieldsOf(exponent)) ? 1 : 0)};
    }
    if (fields.negative) {
        if (!isWhole(exponent.value))
            raiseRuntimeErrorAt(ErrorNumber::IllegalFunctionCall, entryPlace);
        const long double magnitude = twoToThe(yLog2X(exponent.value, -base.value));
        const long double half = quotient(exponent.value, loadInteger(2));
        return {isWhole(half) ? magnitude : -magnitude};
    }
    return {twoToThe(yLog2X(exponent.value, base.value))};
}

X87Real floorOf(X87Real x)
{
    entryPlace = callerPlace();
    return {roundedDown(x.value)};
}

float toSingle(X87Real x)
{
    entryPlace = callerPlace();
    float f;
    asm volatile("fstps %0\n\tfwait" : "=m"(f) : "t"(x.value) : "st");
    return f;
}

double toDouble(X87Real x)
{
    entryPlace = callerPlace();
    double d;
    asm volatile("fstpl %0\n\tfwait" : "=m"(d) : "t"(x.value) : "st");
    return d;
}

std::int16_t toInteger(X87Real x)
{
    entryPlace = callerPlace();
    std::int16_t i;
    asm volatile("fistps %0\n\tfwait" : "=m"(i) : "t"(x.value) : "st");
    return i;
}

void reset(std::uint16_t controlWord) { asm volatile("fninit\n\tfldcw %0" : : "m"(controlWord)); }

}  // namespace x87

#pragma once

#include <cstdint>

#include "support/float_back_end.h"

// The benchmark's kernel: one pass's two results from the pass index, every expression in the
// back end's extended precision, rounded only where a value is stored.
namespace kernel {

// Singles, as the formulas load them.
inline constexpr float q = 1.363577f;
inline constexpr float a = 0.693f;
inline constexpr float b = 0.795453f;
// The double nearest to 2.736584569.
inline constexpr double k = 2.736584569;
// Doubles holding the single roundings of their decimals, not the doubles nearest to them: the
// nearest doubles would change the shown values from the eighth digit on.
inline constexpr double d1 = double(1.49751f);
inline constexpr double m2 = double(3.6854f);
inline constexpr double d3 = double(0.6347f);
inline constexpr double m4 = double(7.874f);
inline constexpr double d5 = double(4.745f);

inline constexpr std::int16_t firstPass = 2;
inline constexpr std::int16_t lastPass = 200;

}  // namespace kernel

// Y = k x (ln((sqrt(q x i))^a))^b: the power, then the logarithm of it, each with its own
// rounding, as the measured work does it.
template <FloatBackEnd Unit>
double kernelY(std::int16_t i)
{
    using namespace kernel;
    const auto s = Unit::squareRoot(Unit::fromInteger(i) * Unit::fromSingle(q));
    const auto v = Unit::naturalLog(Unit::raisePower(s, Unit::fromSingle(a)));
    return Unit::toDouble(Unit::raisePower(v, Unit::fromSingle(b)) * Unit::fromDouble(k));
}

// Z = ln(i x y) / d1 + ln(i / y) x m2 + ln(y) / d3 from the kept double y; the first two terms
// are added first.
template <FloatBackEnd Unit>
double kernelZ(std::int16_t i, double y)
{
    using namespace kernel;
    const auto index = Unit::fromInteger(i);
    const auto kept = Unit::fromDouble(y);
    const auto firstTwo = Unit::naturalLog(index * kept) / Unit::fromDouble(d1) +
                          Unit::naturalLog(index / kept) * Unit::fromDouble(m2);
    return Unit::toDouble(firstTwo + Unit::naturalLog(kept) / Unit::fromDouble(d3));
}

// The Test 2 value, Y x m4, rounded to double before it is shown.
template <FloatBackEnd Unit>
double scaledY(double y)
{
    return Unit::toDouble(Unit::fromDouble(y) * Unit::fromDouble(kernel::m4));
}

// The Test 4 value, Z / d5, rounded to double before it is shown.
template <FloatBackEnd Unit>
double scaledZ(double z)
{
    return Unit::toDouble(Unit::fromDouble(z) / Unit::fromDouble(kernel::d5));
}

// The seconds in a day: the clock starts again from 0 at midnight.
inline constexpr float secondsPerDay = 86400;

// The elapsed seconds between two readings, end minus start, as a single. An end below the
// start was read after midnight, so it counts one day more; the sum and the difference are one
// expression, rounded once where it is stored.
template <FloatBackEnd Unit>
float elapsedBetween(float start, float end)
{
    const auto from = Unit::fromSingle(start);
    auto to = Unit::fromSingle(end);
    if (to < from) to = to + Unit::fromSingle(secondsPerDay);
    return Unit::toSingle(to - from);
}

#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "support/float_back_end.h"

// Prints the speed factor for elapsed seconds t, with the scale stretch and the blinking marker
// or one of the two messages, then continues in the idle loop. Entered by the benchmark run of
// the same back end.
template <FloatBackEnd Unit>
[[noreturn]] void showScoreOn(float elapsedSeconds);

// The seconds the run takes on the reference machine, a 4.77 MHz XT without an 8087.
inline constexpr double referenceSeconds = 40.75;

inline constexpr std::string_view factorCaption =
    "Faster than the 4.77mhz XT without an 8087 by a factor of";
inline constexpr std::string_view slowMessage =
    "For some reason, your machine measures slower than a 4.77mhz XT";
inline constexpr std::string_view fastMessage =
    "I didn't think a machine could be this fast!  Graph ends at 301!!";

// One six-unit stretch of the scale: its bounds, the base the marker is measured from, and the
// seven numbers printed under the ticks of the graph's tick line.
struct FactorRange {
    static constexpr int labelLength = 67;

    double low;
    double high;
    float base;
    std::array<char, labelLength> label;

    constexpr std::string_view labelText() const { return {label.data(), label.size()}; }
};

inline constexpr int factorRangeCount = 50;
inline constexpr int scoreColumn = 7;         // the first tick, and where a label line starts
inline constexpr float maxMarkerOffset = 66;  // the last tick

namespace score_detail {

constexpr void putNumber(std::array<char, FactorRange::labelLength>& label, int end, int number)
{
    for (; number > 0; number /= 10) label[end--] = static_cast<char>('0' + number % 10);
}

constexpr int digitCount(int number) { return number >= 100 ? 3 : number >= 10 ? 2 : 1; }

// Row k (1-50): low = 6k - 5. The first number starts at the first tick, the last ends at the
// last; the middle ones end under their tick, or are centred on it when they have three digits.
constexpr FactorRange makeFactorRange(int k)
{
    const int low = 6 * k - 5;
    FactorRange range{double(low), double(low + 6), float(low), {}};
    for (char& c : range.label) c = ' ';
    putNumber(range.label, digitCount(low) - 1, low);
    for (int j = 1; j <= 5; ++j) {
        const int number = low + j;
        putNumber(range.label, digitCount(number) == 3 ? 11 * j + 1 : 11 * j, number);
    }
    putNumber(range.label, FactorRange::labelLength - 1, low + 6);
    return range;
}

constexpr std::array<FactorRange, factorRangeCount> makeFactorRanges()
{
    std::array<FactorRange, factorRangeCount> ranges{};
    for (int k = 1; k <= factorRangeCount; ++k) ranges[k - 1] = makeFactorRange(k);
    return ranges;
}

}  // namespace score_detail

// Rows 1 to 50, from 1-7 to 295-301.
inline constexpr std::array<FactorRange, factorRangeCount> factorRanges =
    score_detail::makeFactorRanges();

// Row k (1-50) holds factor f: row 1 both ends inclusive, every other row its upper end only,
// so that a shared bound belongs to the lower row.
template <FloatBackEnd Unit>
bool rangeHolds(int k, double factor)
{
    const FactorRange& range = factorRanges[k - 1];
    const auto f = Unit::fromDouble(factor);
    const bool aboveLow =
        k == 1 ? f >= Unit::fromDouble(range.low) : f > Unit::fromDouble(range.low);
    return aboveLow && f <= Unit::fromDouble(range.high);
}

// A run that ends within the clock step it began in: no time to divide the reference by.
template <FloatBackEnd Unit>
bool noTimeMeasured(float elapsedSeconds)
{
    return Unit::fromSingle(elapsedSeconds) == Unit::fromInteger(0);
}

// floor(reference / t x 100) / 100: cut down, toward minus infinity, to whole hundredths. t = 0
// divides by zero, which the unit reports; the score asks noTimeMeasured first.
template <FloatBackEnd Unit>
double speedFactor(float elapsedSeconds)
{
    const auto hundred = Unit::fromInteger(100);
    const auto quotient = Unit::fromDouble(referenceSeconds) / Unit::fromSingle(elapsedSeconds);
    return Unit::toDouble(Unit::floorOf(quotient * hundred) / hundred);
}

// The marker's offset from the first tick: floor((f - base) x 67 / 6), before the limit.
template <FloatBackEnd Unit>
float markerOffset(double factor, float base)
{
    const auto span = Unit::fromDouble(factor) - Unit::fromSingle(base);
    return Unit::toSingle(Unit::floorOf(span * Unit::fromDouble(67) / Unit::fromDouble(6)));
}

template <FloatBackEnd Unit>
bool beyondLastTick(float offset)
{
    return Unit::fromSingle(offset) > Unit::fromSingle(maxMarkerOffset);
}

template <FloatBackEnd Unit>
std::int16_t markerColumn(float offset)
{
    return Unit::toInteger(Unit::fromSingle(offset) + Unit::fromInteger(scoreColumn));
}

template <FloatBackEnd Unit>
bool belowScale(double factor)
{
    return Unit::fromDouble(factor) < Unit::fromInteger(1);
}

template <FloatBackEnd Unit>
bool aboveScale(double factor)
{
    return Unit::fromDouble(factor) > Unit::fromInteger(301);
}

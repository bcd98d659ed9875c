// formatNumber against a second, independent computation of the same text: the digits come
// from the C library's printf instead of to_chars, and the reduction and the forms are done in
// integer arithmetic instead of on characters.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "console/formatting.h"

namespace {

// The exponents passed in here reach at most 9 (16 digits cut to 7), so the product stays far from
// the 64-bit limit; an exponent of 0 gives 1.
std::uint64_t powerOfTen(int exponent)
{
    std::uint64_t power = 1;
    while (exponent-- > 0) power *= 10;
    return power;
}

// printf's "%.15e" is the 16-digit expansion, correctly rounded by the C library's own exact
// arithmetic. (Going through 17 digits and rounding again would round twice.)
std::string expectedText(double value, int precision, char letter)
{
    // Both zeros leave here: -0.0 compares equal to 0 and loses its sign, and stripZeros would
    // loop forever on a significand of 0.
    if (value == 0) return " 0";
    std::string text(1, value < 0 ? '-' : ' ');
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15e", std::fabs(value));
    // The buffer reads "d.ddddddddddddddde+XX": a digit at 0, the point at 1, fifteen digits at 2
    // to 16, the e at 17 and the signed exponent from 18. 1234.5 gives significand
    // 1234500000000000 and scale 3 - 15 = -12.
    auto significand = static_cast<std::uint64_t>(buffer[0] - '0');
    for (int i = 2; i < 17; ++i) significand = significand * 10 + (buffer[i] - '0');
    int scale = std::atoi(buffer + 18) - 15;  // the value is significand * 10^scale

    const auto stripZeros = [&] {
        while (significand % 10 == 0) {
            significand /= 10;
            ++scale;
        }
    };
    // Stripping first makes the length count significant digits alone: 1234500000000000 with scale
    // -12 becomes 12345 with scale -1, and needs no rounding at either precision.
    stripZeros();
    const int length = static_cast<int>(std::to_string(significand).size());
    if (length > precision) {
        const std::uint64_t unit = powerOfTen(length - precision);
        // The first dropped digit alone decides, so ties go away from zero: for the single
        // 1234566.5 the significand 12345665 has unit 10, drops a 5 and becomes 1234567.
        const std::uint64_t firstDropped = significand % unit / (unit / 10);
        significand = significand / unit + (firstDropped >= 5 ? 1 : 0);
        scale += length - precision;
        // A carry can bring new zeros: 999999999999999.5 rounds to 1000000000000000 with scale 0,
        // which must shrink to 1 with scale 15 before the form is chosen.
        stripZeros();
    }

    const std::string digits = std::to_string(significand);
    const int n = static_cast<int>(digits.size());
    // The number of places before the point; zero or less means that many zeros follow the point
    // before the first digit.
    const int whole = n + scale;
    const auto count = [](int n) { return static_cast<std::size_t>(n); };
    // The fixed form holds as long as neither side of the point needs more than precision places:
    // 1e-15 has scale -15 and stays fixed, 1.5e-15 has scale -16 and takes an exponent.
    if (whole > precision || scale < -precision) {
        text += digits[0];
        if (n > 1) text.append(".").append(digits, 1);
        char exponent[16];
        std::snprintf(exponent, sizeof exponent, "%c%c%02d", letter, whole - 1 < 0 ? '-' : '+',
                      std::abs(whole - 1));
        text += exponent;
    } else if (scale >= 0) {
        text.append(digits).append(count(scale), '0');
    } else if (whole > 0) {
        text.append(digits, 0, count(whole)).append(".").append(digits, count(whole));
    } else {
        text.append(".").append(count(-whole), '0').append(digits);
    }
    return text;
}

std::uint64_t testSeed()
{
    // A fixed seed repeats a failing run; without one each run draws new values.
    if (const char* fixed = std::getenv("CONSOLE_TEST_SEED"))
        return std::strtoull(fixed, nullptr, 10);
    return std::random_device{}();
}

// A decimal with the given number of random significant digits ending in tail, at a random
// exponent: values whose expansion sits on or next to a rounding tie.
std::string decimalNear(std::mt19937_64& random, int digits, const char* tail, int lowExponent,
                        int highExponent)
{
    // A first digit from 1 to 9 makes the digit count exact, so 15 digits with the tail "5" put
    // the tie at the 16th digit.
    std::string text = std::to_string(1 + random() % 9) + ".";
    for (int i = 1; i < digits; ++i) text += static_cast<char>('0' + random() % 10);
    text += tail;
    std::uniform_int_distribution<int> exponent(lowExponent, highExponent);
    return text + "e" + std::to_string(exponent(random));
}

// Values that are not finite are skipped but use up a turn, and ten failures end the run. Real
// cannot be deduced from a lambda, which is why the callers keep their generators in std::function
// objects.
template <typename Real>
void checkAll(std::uint64_t seed, int count, const std::function<Real(std::mt19937_64&)>& next,
              int precision, char letter)
{
    std::mt19937_64 random(seed);
    int failures = 0;
    for (int i = 0; i < count && failures < 10; ++i) {
        const Real value = next(random);
        if (!std::isfinite(value)) continue;
        const std::string expected = expectedText(static_cast<double>(value), precision, letter);
        // The value goes in as Real, so singles and doubles each reach their own overload; the
        // expected text can use the widened value because widening is exact.
        const auto got = formatNumber(value);
        if (got.view() != expected) {
            ++failures;
            char exact[64];
            std::snprintf(exact, sizeof exact, "%a", static_cast<double>(value));
            ADD_FAILURE() << "seed " << seed << " (set CONSOLE_TEST_SEED to repeat), value "
                          << exact << ": got \"" << got.view() << "\", expected \"" << expected
                          << "\"";
        }
    }
}

TEST(FormatNumberRandom, DoublesMatchAnIndependentComputation)
{
    const std::uint64_t seed = testSeed();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const std::function<double(std::mt19937_64&)> anyBits = [](std::mt19937_64& r) {
        return std::bit_cast<double>(r());
    };
    const std::function<double(std::mt19937_64&)> nearTies = [](std::mt19937_64& r) {
        static const char* const tails[] = {"5", "50", "49", "51", "4999", "5001", "", "9999"};
        const int digits = 14 + static_cast<int>(r() % 2);
        // Exponents at the ends of the range can give infinity, which checkAll skips, or
        // subnormals and zero, which it compares.
        return std::strtod(decimalNear(r, digits, tails[r() % 8], -310, 308).c_str(), nullptr);
    };
    const std::function<double(std::mt19937_64&)> wholeNumbers = [](std::mt19937_64& r) {
        // A shift of 11 to 63 leaves 53 bits down to 1, so the whole number converts to a double
        // without rounding.
        const auto whole = static_cast<double>(r() >> (11 + r() % 53));
        return r() % 2 ? whole : -whole;
    };
    const std::function<double(std::mt19937_64&)> nearPowersOfTen = [](std::mt19937_64& r) {
        // Starts at 1e-20 to 1e19 and moves up to three neighbouring doubles up or down, where the
        // digits are about to carry or have just done so.
        const double power = std::pow(10.0, static_cast<int>(r() % 40) - 20);
        double value = power;
        for (int steps = static_cast<int>(r() % 4); steps > 0; --steps)
            value = std::nextafter(value, r() % 2 ? 0.0 : 1e300);
        return value;
    };
    checkAll(seed, 500000, anyBits, 15, 'D');
    checkAll(seed + 1, 300000, nearTies, 15, 'D');
    checkAll(seed + 2, 150000, wholeNumbers, 15, 'D');
    checkAll(seed + 3, 50000, nearPowersOfTen, 15, 'D');
}

TEST(FormatNumberRandom, SinglesMatchAnIndependentComputation)
{
    const std::uint64_t seed = testSeed();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const std::function<float(std::mt19937_64&)> anyBits = [](std::mt19937_64& r) {
        return std::bit_cast<float>(static_cast<std::uint32_t>(r()));
    };
    const std::function<float(std::mt19937_64&)> nearTies = [](std::mt19937_64& r) {
        static const char* const tails[] = {"5", "50", "49", "51", ""};
        const int digits = 6 + static_cast<int>(r() % 2);
        return std::strtof(decimalNear(r, digits, tails[r() % 5], -46, 38).c_str(), nullptr);
    };
    const std::function<float(std::mt19937_64&)> halves = [](std::mt19937_64& r) {
        // Below 2^23 every whole number plus a half is a single: exact ties at the 8th digit.
        return static_cast<float>(1000000 + r() % 7388608) + 0.5f;
    };
    checkAll(seed, 600000, anyBits, 7, 'E');
    checkAll(seed + 1, 300000, nearTies, 7, 'E');
    checkAll(seed + 2, 100000, halves, 7, 'E');
}

}  // namespace

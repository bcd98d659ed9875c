#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "support/soft_float/extended.h"
#include "tests/support/soft_oracle.h"

// y x log2(x) and 2^x - 1 against MPFR's correctly rounded values: within one unit in the last
// place. The machine's x87 is measured the same way, for information. Square roots next to a
// rounding boundary against MPFR's, on every machine.
namespace {

using oracle::Operation;
using soft::Extended;

constexpr std::uint16_t nearestFullPrecision = 0x037F;

// The value of an extended finite number, exactly.
void setExtended(mpfr_t target, Extended x)
{
    const int biased = x.signExponent & 0x7FFF;
    mpfr_set_ui_2exp(target, 0, 0, MPFR_RNDN);
    mpz_t significand;
    mpz_init(significand);
    mpz_import(significand, 1, 1, sizeof x.significand, 0, 0, &x.significand);
    mpfr_set_z_2exp(target, significand, (biased ? biased : 1) - 16383 - 63, MPFR_RNDN);
    mpz_clear(significand);
    if (x.signExponent & 0x8000) mpfr_neg(target, target, MPFR_RNDN);
}

// The units in the last place between a result and the exact value (both normal, the exact one
// rounded to extended first): 0 when correctly rounded.
long ulpsApart(Extended result, mpfr_t exact)
{
    mpfr_t rounded;
    mpfr_init2(rounded, 64);
    mpfr_set(rounded, exact, MPFR_RNDN);
    mpfr_t difference;
    mpfr_init2(difference, 256);
    mpfr_t ours;
    mpfr_init2(ours, 64);
    setExtended(ours, result);
    mpfr_sub(difference, ours, rounded, MPFR_RNDN);
    // One unit in the last place of the rounded value.
    const long exponent = mpfr_get_exp(rounded);  // rounded = 0.1xxx x 2^exponent
    mpfr_abs(difference, difference, MPFR_RNDN);
    mpfr_mul_2si(difference, difference, 64 - exponent, MPFR_RNDN);
    const long ulps = mpfr_get_si(difference, MPFR_RNDU);
    mpfr_clears(rounded, difference, ours, nullptr);
    return ulps;
}

struct Tally {
    long worst = 0;
    long notCorrectlyRounded = 0;
    long count = 0;

    void add(long ulps)
    {
        ++count;
        if (ulps > worst) worst = ulps;
        if (ulps) ++notCorrectlyRounded;
    }
};

// The software unit's tally, and the x87's beside it where there is one.
void printTallies(const char* name, const Tally& ours, const Tally& machine)
{
    std::printf("%s over %ld arguments: software worst %ld ulp, %ld not correctly rounded\n", name,
                ours.count, ours.worst, ours.notCorrectlyRounded);
    if constexpr (oracle::hasX87)
        std::printf("%s on the x87: worst %ld ulp, %ld not correctly rounded\n", name,
                    machine.worst, machine.notCorrectlyRounded);
}

Extended finite(std::uint16_t signExponent, std::uint64_t significand)
{
    return {significand | 0x8000000000000000, signExponent};
}

// The factor y of y log2 x: 1 half the time, else of either sign, from 2^-20 to 2^20.
Extended randomFactor(oracle::OperandSource& source)
{
    return source.below(2) ? finite(0x3FFF, 0)
                           : finite(static_cast<std::uint16_t>((source.below(2) ? 0x8000 : 0) |
                                                               (0x3FFF + source.below(41) - 20)),
                                    source.bits());
}

// Arguments of the logarithm: every binade's edges, values next to 1 from both sides, the
// kernel's range, and random ones over the whole exponent range.
std::vector<Extended> logArguments()
{
    oracle::OperandSource source(42);
    std::vector<Extended> xs = {
        finite(0x3FFF, 0x8000000000000000), finite(0x3FFF, 0x8000000000000001),
        finite(0x3FFE, 0xFFFFFFFFFFFFFFFF), finite(0x3FFF, 0xB504F333F9DE6484),
        finite(0x3FFE, 0xB504F333F9DE6484), finite(0x4000, 0x8000000000000000),
        finite(0x0001, 0x8000000000000000), finite(0x7FFE, 0xFFFFFFFFFFFFFFFF),
        finite(0x3FFF, 0xC000000000000000), finite(0x3FFE, 0xC000000000000000),
    };
    for (int n = 0; n < 20000; ++n) {
        switch (source.below(4)) {
            case 0:
                xs.push_back(
                    finite(0x3FFF, 0x8000000000000000 | source.bits() >> source.below(64)));
                break;
            case 1:
                xs.push_back(finite(0x3FFE, ~(source.bits() >> source.below(64))));
                break;
            case 2:
                xs.push_back(finite(static_cast<std::uint16_t>(0x3FFF + source.below(12) - 4),
                                    source.bits()));
                break;
            default:
                xs.push_back(
                    finite(static_cast<std::uint16_t>(1 + source.below(0x7FFD)), source.bits()));
                break;
        }
    }
    return xs;
}

std::vector<Extended> logFactors()
{
    soft::initialize();
    return {finite(0x3FFF, 0x8000000000000000), soft::lnTwo(), finite(0xBFFF, 0xB17217F7D1CF79AC),
            finite(0x3FFE, 0xB168F20000000000), finite(0x4005, 0xC90FDAA22168C235)};
}

TEST(YLog2X, IsWithinOneUlpOfTheCorrectlyRoundedValue)
{
    mpfr_t x, y, exact;
    mpfr_inits2(512, x, y, exact, nullptr);
    Tally ours, machine;
    for (const auto& factor : logFactors()) {
        for (const auto& argument : logArguments()) {
            setExtended(x, argument);
            setExtended(y, factor);
            mpfr_log2(exact, x, MPFR_RNDN);
            mpfr_mul(exact, exact, y, MPFR_RNDN);
            if (mpfr_zero_p(exact)) continue;
            const auto soft =
                oracle::onSoft(Operation::YLog2X, argument, factor, nearestFullPrecision);
            const long ulps = ulpsApart(soft.value, exact);
            ours.add(ulps);
            if constexpr (oracle::hasX87)
                machine.add(ulpsApart(
                    oracle::onX87(Operation::YLog2X, argument, factor, nearestFullPrecision).value,
                    exact));
            if (ulps > 1)
                ADD_FAILURE() << "x=" << oracle::hex(argument) << " y=" << oracle::hex(factor)
                              << ": " << oracle::hex(soft.value) << " is " << ulps << " ulps off";
        }
    }
    mpfr_clears(x, y, exact, nullptr);
    EXPECT_EQ(ours.notCorrectlyRounded, 0);
    printTallies("fyl2x", ours, machine);
}

TEST(TwoToXMinusOne, IsWithinOneUlpOfTheCorrectlyRoundedValue)
{
    oracle::OperandSource source(7);
    std::vector<Extended> xs = {
        finite(0x3FFF, 0x8000000000000000), finite(0xBFFF, 0x8000000000000000),
        finite(0x3FFE, 0x8000000000000000), finite(0xBFFE, 0x8000000000000000),
        finite(0x3FF8, 0x8000000000000000), finite(0x3FF7, 0xFFFFFFFFFFFFFFFF),
        finite(0x3F00, 0x8000000000000001), finite(0x0001, 0x8000000000000000),
        // -1/128 (j = 0 in the table), and both sides of 2^-40, where the evaluation in words
        // gives way to the one at x's own precision.
        finite(0xBFF8, 0x8000000000000000), finite(0xBFF7, 0xFFFFFFFFFFFFFFFF),
        finite(0x3FD7, 0x8000000000000000), finite(0xBFD7, 0x8000000000000000),
        finite(0x3FD6, 0xFFFFFFFFFFFFFFFF), finite(0xBFD6, 0xFFFFFFFFFFFFFFFF),
        finite(0x3FD7, 0xFFFFFFFFFFFFFFFF), finite(0xBFD6, 0x8000000000000000)};
    for (int n = 0; n < 100000; ++n) {
        const bool negative = source.below(2);
        const int exponent = source.below(3) ? -source.below(12) - 1 : -source.below(200) - 1;
        xs.push_back(
            finite(static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (0x3FFF + exponent)),
                   source.significand()));
    }
    mpfr_t x, exact, lnTwo;
    mpfr_inits2(512, x, exact, lnTwo, nullptr);
    mpfr_const_log2(lnTwo, MPFR_RNDN);
    Tally ours, machine;
    for (const auto& argument : xs) {
        // 2^x - 1 as expm1(x ln 2), which keeps the relative precision of the tiniest x.
        setExtended(x, argument);
        mpfr_mul(x, x, lnTwo, MPFR_RNDN);
        mpfr_expm1(exact, x, MPFR_RNDN);
        const auto soft =
            oracle::onSoft(Operation::TwoToXMinusOne, argument, {}, nearestFullPrecision);
        const long ulps = ulpsApart(soft.value, exact);
        ours.add(ulps);
        if constexpr (oracle::hasX87)
            machine.add(ulpsApart(
                oracle::onX87(Operation::TwoToXMinusOne, argument, {}, nearestFullPrecision).value,
                exact));
        if (ulps > 1)
            ADD_FAILURE() << "x=" << oracle::hex(argument) << ": " << oracle::hex(soft.value)
                          << " is " << ulps << " ulps off";
    }
    mpfr_clears(x, exact, lnTwo, nullptr);
    EXPECT_EQ(ours.notCorrectlyRounded, 0);
    printTallies("f2xm1", ours, machine);
}

// The rounding direction of an x87 control word.
mpfr_rnd_t directionOf(std::uint16_t control)
{
    static constexpr mpfr_rnd_t directions[4] = {MPFR_RNDN, MPFR_RNDD, MPFR_RNDU, MPFR_RNDZ};
    return directions[(control >> 10) & 3];
}

// A normal value of 64 bits as an extended number.
Extended toExtended(mpfr_t value)
{
    mpz_t significand;
    mpz_init(significand);
    const long exponent = mpfr_get_z_2exp(significand, value);
    const bool negative = mpz_sgn(significand) < 0;
    mpz_abs(significand, significand);
    std::uint64_t bits = 0;
    mpz_export(&bits, nullptr, -1, sizeof bits, 0, 0, significand);
    mpz_clear(significand);
    return {bits, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (exponent + 63 + 16383))};
}

// 2^x - 1 rounded to 64 bits by MPFR in the direction of an x87 control word.
Extended correctlyRoundedTwoToXMinusOne(Extended argument, std::uint16_t control)
{
    mpfr_t x, rounded;
    mpfr_inits2(64, x, rounded, nullptr);
    setExtended(x, argument);
    mpfr_exp2m1(rounded, x, directionOf(control));
    const Extended result = toExtended(rounded);
    mpfr_clears(x, rounded, nullptr);
    return result;
}

// y log2 x from 400 bits, rounded to 64 by MPFR in the direction of an x87 control word.
Extended correctlyRoundedYLog2X(Extended x, Extended y, std::uint16_t control)
{
    mpfr_t xValue, yValue, exact, rounded;
    mpfr_inits2(400, xValue, yValue, exact, nullptr);
    mpfr_init2(rounded, 64);
    setExtended(xValue, x);
    setExtended(yValue, y);
    mpfr_log2(exact, xValue, MPFR_RNDN);
    mpfr_mul(exact, exact, yValue, MPFR_RNDN);
    mpfr_set(rounded, exact, directionOf(control));
    const Extended result = toExtended(rounded);
    mpfr_clears(xValue, yValue, exact, rounded, nullptr);
    return result;
}

constexpr std::uint16_t nearest = 0x037F, down = 0x077F, up = 0x0B7F, towardZero = 0x0F7F;

// Arguments whose 2^x - 1 lies so close to a rounding boundary (halfway between two neighbours
// when rounding to nearest, a neighbour itself when rounding in a direction) that an evaluation
// carrying double-precision terms rounds them the wrong way: with the table (1/128 <= |x| < 1)
// and without it (|x| < 1/128; in 64-bit words down to 2^-40, at x's own precision below), of
// either sign, in every direction.
TEST(TwoToXMinusOne, IsCorrectlyRoundedNextToARoundingBoundary)
{
    const struct {
        std::uint16_t signExponent;
        std::uint64_t significand;
        std::uint16_t control;
    } cases[] = {
        {0x3FF8, 0x91D7C6EAA2158D53, nearest   },
        {0xBFF9, 0xA218695EE191A703, nearest   },
        {0x3FF9, 0xBF1013CE9D869539, nearest   },
        {0xBFF8, 0x9D6E397067484014, nearest   },
        {0x3FF7, 0xF59CBD0BBE647370, nearest   },
        {0xBFF6, 0xB569E1E50AC94575, nearest   },
        {0x3FF7, 0xCDBE5D227A453CCD, nearest   },
        {0xBFF7, 0xADE05DB611FCF523, down      },
        {0xBFF5, 0xBDED3069703FA049, down      },
        {0x3FF8, 0x97C5E4D0D2CCDBF6, down      },
        {0xBFF9, 0xC309550942B279D3, up        },
        {0x3FFA, 0x994A98C21ED6B7FE, up        },
        {0xBFFA, 0xE1C5C3BBCB5C76E7, up        },
        {0x3FF7, 0xFA4BE338271F3F29, towardZero},
        {0xBFF8, 0x8F0F9E197F245E0A, towardZero},
        {0x3FF8, 0xA1E81C4E12F9F335, towardZero},
        {0x3FEB, 0x8ECB812446A25C5D, nearest   },
        {0xBFEB, 0xC591CDC534BBCC92, nearest   },
        {0xBFDE, 0xBACF5CDA1AE80870, nearest   },
        {0x3FDE, 0xD5FCE02F477ED299, nearest   },
        {0x3FD7, 0x846B9D3BE0769327, nearest   },
        {0x3FD7, 0xF1E5D48F5D48AE80, nearest   },
        {0xBFD6, 0x96B9EA2FD308E75E, nearest   },
        {0x3FD6, 0xB6A32264A3CC3EDC, nearest   },
    };
    for (const auto& c : cases) {
        const Extended argument{c.significand, c.signExponent};
        const auto soft = oracle::onSoft(Operation::TwoToXMinusOne, argument, {}, c.control);
        const Extended expected = correctlyRoundedTwoToXMinusOne(argument, c.control);
        EXPECT_EQ(oracle::hex(soft.value), oracle::hex(expected))
            << "x=" << oracle::hex(argument) << " control " << std::hex << c.control;
        EXPECT_TRUE(soft.status & 0x20) << "inexact, x=" << oracle::hex(argument);
    }
}

// Every rounding direction, on random arguments over the domain's binades.
TEST(TwoToXMinusOne, IsCorrectlyRoundedInEveryDirection)
{
    oracle::OperandSource source(1990);
    for (const std::uint16_t control : {nearest, down, up, towardZero}) {
        for (int n = 0; n < 10000; ++n) {
            const std::uint16_t sign = source.below(2) ? 0x8000 : 0;
            const Extended argument = finite(
                static_cast<std::uint16_t>(sign | (0x3FFF - 1 - source.below(40))), source.bits());
            const auto soft = oracle::onSoft(Operation::TwoToXMinusOne, argument, {}, control);
            ASSERT_EQ(oracle::hex(soft.value),
                      oracle::hex(correctlyRoundedTwoToXMinusOne(argument, control)))
                << "x=" << oracle::hex(argument) << " control " << std::hex << control;
        }
    }
}

// Arguments whose y log2 x lies so close to a rounding boundary that an evaluation carrying
// double-precision terms rounds them the wrong way: x next to 1 (from both sides, where the
// logarithm keeps its relative precision) and away from it, y 1 or not, in every direction.
TEST(YLog2X, IsCorrectlyRoundedNextToARoundingBoundary)
{
    const struct {
        Extended x;
        Extended y;
        std::uint16_t control;
    } cases[] = {
        {{0xFF09DBB2B00C8FF9, 0x3FFE}, {0x8000000000000000, 0x3FFF}, nearest   },
        {{0x87F554FD2C666977, 0x3FFF}, {0xDF268A4370054F45, 0x3FFB}, nearest   },
        {{0x80D0E44BAE16A599, 0x3FFF}, {0xD1273D37F4A34853, 0x3FFD}, nearest   },
        {{0xDA28887CC02CADA8, 0x4001}, {0x8000000000000000, 0x3FFF}, nearest   },
        {{0x80E0FC7468134EC5, 0x3FFF}, {0x8000000000000000, 0x3FFF}, nearest   },
        {{0xD3F6E650B59C500F, 0x4000}, {0x8221B2F1BEC06580, 0x3FFF}, nearest   },
        {{0xFE871A0362DCFB9D, 0x3FFE}, {0xB86C0C8999D7B535, 0x4009}, down      },
        {{0x809EFD7AB56E0C33, 0x3FFF}, {0xE687DB6EDC28C5D0, 0x4009}, up        },
        {{0xF9B13052002CB122, 0x3FFE}, {0xBF8CE9D6F0A1F228, 0x4006}, up        },
        {{0xFE5BAA53DC0E1B9E, 0x3FFE}, {0x8000000000000000, 0x3FFF}, towardZero},
        {{0x83C48EADF19F47F2, 0x3FFF}, {0x8000000000000000, 0x3FFF}, towardZero},
    };
    for (const auto& c : cases) {
        const auto soft = oracle::onSoft(Operation::YLog2X, c.x, c.y, c.control);
        EXPECT_EQ(oracle::hex(soft.value), oracle::hex(correctlyRoundedYLog2X(c.x, c.y, c.control)))
            << "x=" << oracle::hex(c.x) << " y=" << oracle::hex(c.y) << " control " << std::hex
            << c.control;
        EXPECT_TRUE(soft.status & 0x20) << "inexact, x=" << oracle::hex(c.x);
    }
}

// Every rounding direction, on random x next to 1 and between 1/16 and 16, y 1 or any.
TEST(YLog2X, IsCorrectlyRoundedInEveryDirection)
{
    oracle::OperandSource source(1991);
    for (const std::uint16_t control : {nearest, down, up, towardZero}) {
        for (int n = 0; n < 5000; ++n) {
            const Extended x =
                source.below(2)
                    ? (source.below(2) ? finite(0x3FFF, source.bits() >> (1 + source.below(20)))
                                       : finite(0x3FFE, ~(source.bits() >> (2 + source.below(20)))))
                    : finite(static_cast<std::uint16_t>(0x3FFF + source.below(9) - 4),
                             source.bits());
            if (x.significand == 0x8000000000000000 && x.signExponent == 0x3FFF) continue;
            const Extended y = randomFactor(source);
            const auto soft = oracle::onSoft(Operation::YLog2X, x, y, control);
            ASSERT_EQ(oracle::hex(soft.value), oracle::hex(correctlyRoundedYLog2X(x, y, control)))
                << "x=" << oracle::hex(x) << " y=" << oracle::hex(y) << " control " << std::hex
                << control;
        }
    }
}

// The first and last significand of each of the 96 steps of the reduction, where |m c - 1| is
// largest and the terms from r^5 on weigh most, in binades whose logarithm is smallest away from
// 1 (exponent 0), small, and largest (the smallest and largest normals); y 1 or any.
TEST(YLog2X, IsCorrectlyRoundedAtTheEndsOfEveryStep)
{
    oracle::OperandSource source(96);
    std::vector<std::uint64_t> ends;
    for (std::uint64_t k = 96; k < 192; ++k) {
        // m in [0.75, 1) as a significand of the binade below (1.5 to 2), [1, 1.5) as it is.
        const int width = k < 128 ? 57 : 56;
        const std::uint64_t first = k << width;
        ends.push_back(first);
        ends.push_back(first + ((std::uint64_t{1} << width) - 1));
    }
    for (const std::uint16_t binade : {0x3FFF, 0x4000, 0x3FFC, 0x4010, 0x0001, 0x7FFE}) {
        for (const std::uint64_t significand : ends) {
            // Its exponent is the binade's own once m below 1 has moved it down one.
            const bool belowOne = significand >> 62 == 3;
            const Extended x{significand,
                             static_cast<std::uint16_t>(binade - (belowOne && binade > 1))};
            if (x.significand == 0x8000000000000000 && x.signExponent == 0x3FFF) continue;
            for (const Extended& y : {finite(0x3FFF, 0), randomFactor(source)}) {
                const auto soft = oracle::onSoft(Operation::YLog2X, x, y, nearest);
                ASSERT_EQ(oracle::hex(soft.value),
                          oracle::hex(correctlyRoundedYLog2X(x, y, nearest)))
                    << "x=" << oracle::hex(x) << " y=" << oracle::hex(y);
            }
        }
    }
}

// How far the exact value lies from halfway between its two extended neighbours, in units in
// the last place (0 to 1/2), to double precision.
double distanceFromHalfway(mpfr_t exact)
{
    mpfr_t scaled;
    mpfr_init2(scaled, mpfr_get_prec(exact));
    mpfr_abs(scaled, exact, MPFR_RNDN);
    mpfr_mul_2si(scaled, scaled, 64 - mpfr_get_exp(scaled), MPFR_RNDN);  // 2^63 <= scaled < 2^64
    mpfr_frac(scaled, scaled, MPFR_RNDN);
    const double fraction = mpfr_get_d(scaled, MPFR_RNDN);
    mpfr_clear(scaled);
    return std::abs(fraction - 0.5);
}

// Checks arguments whose exact result (set by exactOf) lies within 2^-6 of a unit from halfway
// between two extended neighbours, on both sides of the distance (2^-10 of a unit) within which a
// fast evaluation leaves the rounding to the 124-bit one: each must be rounded correctly.
template <typename Next, typename ExactOf, typename Ours>
void checkNextToHalfway(Next next, ExactOf exactOf, Ours ours)
{
    mpfr_t exact;
    mpfr_init2(exact, 192);
    long nearHalfway = 0, withinFallbackDistance = 0;
    while (nearHalfway < 4000) {
        const auto arguments = next();
        exactOf(exact, arguments);
        const double distance = distanceFromHalfway(exact);
        if (distance >= 0x1p-6) continue;
        ++nearHalfway;
        if (distance < 0x1p-10) ++withinFallbackDistance;
        const Extended result = ours(arguments);
        EXPECT_EQ(ulpsApart(result, exact), 0)
            << "x=" << oracle::hex(arguments.first) << " y=" << oracle::hex(arguments.second)
            << ": " << distance << " of a unit from halfway";
    }
    mpfr_clear(exact);
    EXPECT_GT(withinFallbackDistance, 100);  // both sides of the fallback distance are reached
}

// |x| < 1, where 2^x - 1 has its fast evaluations: from 1/128 on with the table, below it
// without.
TEST(TwoToXMinusOne, RoundsValuesNextToHalfwayCorrectly)
{
    oracle::OperandSource source(2026);
    mpfr_t x, lnTwo;
    mpfr_inits2(192, x, lnTwo, nullptr);
    mpfr_const_log2(lnTwo, MPFR_RNDN);
    checkNextToHalfway(
        [&] {
            const std::uint16_t sign = source.below(2) ? 0x8000 : 0;
            return std::pair{
                finite(static_cast<std::uint16_t>(
                           sign | (0x3FFF - 1 -
                                   (source.below(2) ? source.below(7) : 7 + source.below(60)))),
                       source.bits()),
                Extended{}};
        },
        [&](mpfr_t exact, const std::pair<Extended, Extended>& arguments) {
            setExtended(x, arguments.first);
            mpfr_mul(x, x, lnTwo, MPFR_RNDN);
            mpfr_expm1(exact, x, MPFR_RNDN);
        },
        [](const std::pair<Extended, Extended>& arguments) {
            return oracle::onSoft(Operation::TwoToXMinusOne, arguments.first, {},
                                  nearestFullPrecision)
                .value;
        });
    mpfr_clears(x, lnTwo, nullptr);
}

// x near 1 (where the fast evaluation of y log2 x stops), between 1/4 and 4 and over the whole
// range; y 1 or any.
TEST(YLog2X, RoundsValuesNextToHalfwayCorrectly)
{
    oracle::OperandSource source(1990);
    mpfr_t x, y;
    mpfr_inits2(192, x, y, nullptr);
    checkNextToHalfway(
        [&] {
            // Half of them a little above or below 1, where log2 x is smallest.
            Extended argument;
            switch (source.below(4)) {
                case 0:
                    argument = finite(0x3FFF, source.bits() >> (1 + source.below(6)));
                    break;
                case 1:
                    argument = finite(0x3FFE, ~(source.bits() >> (2 + source.below(6))));
                    break;
                case 2:
                    argument = finite(static_cast<std::uint16_t>(0x3FFF + source.below(5) - 2),
                                      source.bits());
                    break;
                default:
                    argument =
                        finite(static_cast<std::uint16_t>(1 + source.below(0x7FFD)), source.bits());
            }
            const Extended factor = randomFactor(source);
            return std::pair{argument, factor};
        },
        [&](mpfr_t exact, const std::pair<Extended, Extended>& arguments) {
            setExtended(x, arguments.first);
            setExtended(y, arguments.second);
            mpfr_log2(exact, x, MPFR_RNDN);
            mpfr_mul(exact, exact, y, MPFR_RNDN);
        },
        [](const std::pair<Extended, Extended>& arguments) {
            return oracle::onSoft(Operation::YLog2X, arguments.first, arguments.second,
                                  nearestFullPrecision)
                .value;
        });
    mpfr_clears(x, y, nullptr);
}

// Radicands whose roots lie next to a rounding boundary, in every direction: the same bits as
// MPFR's correctly rounded root, and inexact.
TEST(SquareRoot, IsCorrectlyRoundedNextToARoundingBoundary)
{
    mpfr_t x, root;
    mpfr_inits2(64, x, root, nullptr);
    long mismatches = 0;
    for (const Extended& radicand : oracle::nearBoundaryRoots(1990, 20000)) {
        for (const std::uint16_t control : {nearest, down, up, towardZero}) {
            setExtended(x, radicand);
            mpfr_sqrt(root, x, directionOf(control));
            const Extended expected = toExtended(root);
            const auto soft = oracle::onSoft(Operation::SquareRoot, radicand, {}, control);
            if (soft.value == expected && (soft.status & 0x20)) continue;
            if (++mismatches <= 5)
                ADD_FAILURE() << "sqrt " << oracle::hex(radicand) << " control " << std::hex
                              << control << ": " << oracle::hex(soft.value) << " status "
                              << soft.status << ", expected " << oracle::hex(expected);
        }
    }
    mpfr_clears(x, root, nullptr);
    EXPECT_EQ(mismatches, 0);
}

}  // namespace

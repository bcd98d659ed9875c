/*
 * Checks X87Unit's floor, stores, powers, logarithms, square root and comparisons against values
 * known in advance. Numbers enter as doubles, integers or singles, are worked on as Real, and are
 * expected to lose precision only when stored. Nearly all results must match exactly, so the tests
 * depend on the run's rounding to nearest being in force.
 */
#include "support/x87_unit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/x87_errors.h"
#include "support/float_unit.h"
#include "support/x87_extras.h"
#include "tests/support_lib/run_settings.h"

namespace {

class X87UnitTest : public RunSettings {};

using Real = X87Unit::Real;
Real real(double d) { return X87Unit::fromDouble(d); }
double value(Real x) { return X87Unit::toDouble(x); }

TEST_F(X87UnitTest, FloorRoundsDownForThatStepOnly)
{
    struct Case {
        double x, floor;
    };
    // The small negative value tells floor from truncation, which would give 0 and not -1. 1e300
    // is beyond any built-in integer, so the rounding must stay in floating point.
    const Case cases[] = {
        {2.5,      2    },
        {-0.5,     -1   },
        {-0.00047, -1   },
        {7409.09,  7409 },
        {-3,       -3   },
        {0,        0    },
        {1e300,    1e300},
    };
    // The control words are compared without bit 0x40, a reserved bit that the x87 may read back
    // as set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(value(X87Unit::floorOf(real(c.x))), c.floor);
        // The run's rounding, to nearest, is back in force at once.
        EXPECT_EQ(x87::controlWord() & ~0x40, floatControl);
        EXPECT_EQ(X87Unit::toInteger(real(2.5)), 2);
    }
}

TEST_F(X87UnitTest, StoresRoundToNearestEven)
{
    // Ties go to the even neighbour: rounding halves away from zero would give 3 and -3 for 2.5
    // and -2.5. The last two values are the ends of the 16-bit range.
    EXPECT_EQ(X87Unit::toInteger(real(2.5)), 2);
    EXPECT_EQ(X87Unit::toInteger(real(3.5)), 4);
    EXPECT_EQ(X87Unit::toInteger(real(-2.5)), -2);
    EXPECT_EQ(X87Unit::toInteger(real(32767)), 32767);
    EXPECT_EQ(X87Unit::toInteger(real(-32768)), -32768);
    // 1 + 2^-24 lies halfway between two singles; the even one is 1.
    EXPECT_EQ(X87Unit::toSingle(real(1 + std::ldexp(1.0, -24))), 1.0f);
    // Extended keeps what double drops until the store: (1 + 2^-60) - 1.
    const Real tiny = X87Unit::fromDouble(std::ldexp(1.0, -60));
    // 1 + 2^-60 needs 61 significant bits: the extended format has 64, a double 53. If the sum
    // passed through a double, it would become 1 and the difference 0.
    EXPECT_EQ(value((X87Unit::fromInteger(1) + tiny) - X87Unit::fromInteger(1)),
              std::ldexp(1.0, -60));
}

TEST_F(X87UnitTest, PowersAndLogarithms)
{
    struct Case {
        const char* name;
        double result, expected;
    };
    // The rows are computed while the table is built, before the loop compares them. A negative
    // base has no real logarithm, so the sign must come from the exponent: (-2)^3 is -8, (-2)^2 is
    // 4. A zero base is another special case, with 0^0 expected to be 1.
    const Case cases[] = {
        {"2^10",                               value(X87Unit::raisePower(real(2),   real(10))),                                                            1024},
        {"4^0.5",                                    value(X87Unit::raisePower(real(4),                                                                 real(0.5))),                                                                  2},
        {"(-2)^3",                                   value(X87Unit::raisePower(real(-2),                                                                      real(3))),                                                                   -8},
        {"(-2)^2",                           value(X87Unit::raisePower(real(-2),real(2))),4},
        {"0^0",value(X87Unit::raisePower(real(0),            real(0))),                                                                                       1},
        {"0^2",                                value(X87Unit::raisePower(real(0),                                                           real(2))),                                                                                                            0},
        {"2^-1",                                    value(X87Unit::raisePower(real(2),                                                                   real(-1))),                                                                        0.5},
        {"ln 1",                                   value(X87Unit::naturalLog(real(1))),                                                                      0                          },
        {"ln 2",                          value(X87Unit::naturalLog(real(2))),M_LN2},
        {"sqrt 2.25",value(X87Unit::squareRoot(real(2.25))),1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
    // M_E is e rounded to a double, so its logarithm is not exactly 1 and needs a tolerance.
    EXPECT_NEAR(value(X87Unit::naturalLog(real(M_E))), 1, 1e-15);
}

TEST_F(X87UnitTest, ComparisonsAreExact)
{
    const Real one = X87Unit::fromInteger(1);
    // 2^-63 is the last place of an extended significand at 1. As doubles both values would be 1,
    // and the strict comparisons would fail.
    const Real justAbove = one + X87Unit::fromDouble(std::ldexp(1.0, -63));
    EXPECT_TRUE(one < justAbove);
    EXPECT_TRUE(justAbove > one);
    EXPECT_TRUE(one <= one);
    EXPECT_TRUE(one >= one);
    EXPECT_FALSE(one == justAbove);
    EXPECT_TRUE(X87Unit::fromSingle(0.5f) == X87Unit::fromDouble(0.5));
}

}  // namespace

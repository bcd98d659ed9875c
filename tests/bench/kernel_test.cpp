/*
 * Checks the benchmark's arithmetic apart from its printing: the constants, the values of each
 * pass, and the conversion of clock readings into seconds and elapsed time. Except for the
 * constants, each test runs once for every back end in BackEnds. Pass values are compared as text
 * of fifteen digits, which leaves room for differences further down, while constants and times
 * must match exactly.
 */
#include "bench/kernel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bench/time_of_day.h"
#include "support/float_unit.h"
#include "tests/support_lib/run_settings.h"

namespace {

template <typename Unit>
class KernelTest : public RunSettings {
};
TYPED_TEST_SUITE(KernelTest, BackEnds);

// Fifteen significant digits, as the display shows them.
std::string fifteenDigits(double x)
{
    char text[32];
    // One digit before the point and fourteen after it make fifteen. The exponent form keeps that
    // count whatever the size of the value.
    std::snprintf(text, sizeof text, "%.14e", x);
    return text;
}

TEST(KernelConstants, HoldTheirExactValues)
{
    using namespace kernel;
    // The literals spell out stored binary values in full, and widening to double rounds nothing.
    // A constant held in another precision would fail: the double nearest 0.693 is not
    // 0.693000018596649169921875.
    EXPECT_EQ(double(q), 1.36357700824737548828125);
    EXPECT_EQ(double(a), 0.693000018596649169921875);
    EXPECT_EQ(double(b), 0.795453011989593505859375);
    EXPECT_EQ(k, 2.736584569000000133343064590007998049259185791015625);
    EXPECT_EQ(d1, 1.49750995635986328125);
    EXPECT_EQ(m2, 3.6854000091552734375);
    EXPECT_EQ(d3, 0.634700000286102294921875);
    EXPECT_EQ(m4, 7.874000072479248046875);
    EXPECT_EQ(d5, 4.74499988555908203125);
}

TYPED_TEST(KernelTest, PassValuesMatchReferenceFigures)
{
    struct Case {
        std::int16_t i;
        double y, scaledY, z, scaledZ;
    };
    const Case cases[] = {
        {2,   1.18083256041900, 9.29787566632506, 2.77768938806888, 0.585392930466129},
        {200, 4.64229177031256, 36.5534057359109, 20.8506149121955, 4.39422874922551 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pass " << c.i);
        const double y = kernelY<TypeParam>(c.i);
        const double z = kernelZ<TypeParam>(c.i, y);
        // The reference figure goes through the same formatting, so trailing zeros such as those
        // of 1.18083256041900 match.
        EXPECT_EQ(fifteenDigits(y), fifteenDigits(c.y));
        EXPECT_EQ(fifteenDigits(scaledY<TypeParam>(y)), fifteenDigits(c.scaledY));
        EXPECT_EQ(fifteenDigits(z), fifteenDigits(c.z));
        EXPECT_EQ(fifteenDigits(scaledZ<TypeParam>(z)), fifteenDigits(c.scaledZ));
    }
}

TYPED_TEST(KernelTest, ResultsGrowWithEveryPass)
{
    // Starting from 0 also requires the first y to be positive. The start for z is merely far
    // below it, so z's sign is left open.
    double previousY = 0;
    double previousZ = -1e300;
    for (std::int16_t i = kernel::firstPass; i <= kernel::lastPass; ++i) {
        SCOPED_TRACE(::testing::Message() << "pass " << i);
        const double y = kernelY<TypeParam>(i);
        const double z = kernelZ<TypeParam>(i, y);
        EXPECT_GT(y, previousY);
        EXPECT_GT(z, previousZ);
        previousY = y;
        previousZ = z;
    }
}

TYPED_TEST(KernelTest, ClockReadingsBecomeSecondsOfTheDay)
{
    struct Case {
        host::WallClock clock;
        float seconds;
    };
    // 9:06:07.99 is 32400 + 360 + 7 + 0.99 = 32767.99, just past the largest 16-bit integer. Near
    // 86400 singles lie 1/128 apart, so 86399.99 becomes 86399 + 127/128 = 86399.9921875.
    const Case cases[] = {
        {{0, 0, 0, 0, 2026, 12, 20},     0.0f          },
        {{0, 0, 0, 1, 2026, 12, 20},     0.01f         },
        {{9, 6, 7, 99, 2026, 12, 20},    32767.99f     },
        {{12, 0, 0, 55, 2026, 12, 20},   43200.55f     },
        {{23, 59, 59, 99, 2026, 12, 20}, 86399.9921875f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.clock.hours << ":" << c.clock.minutes << ":"
                                          << c.clock.seconds << "." << c.clock.hundredths);
        EXPECT_EQ(secondsOfDay<TypeParam>(c.clock), c.seconds);
    }
}

// An end reading below the start was taken after midnight and counts one day more; the sum and
// the difference are rounded once, so the hundredths read after midnight are not lost to the
// coarse steps of a single near 86400.
TYPED_TEST(KernelTest, ElapsedTimeIsEndMinusStartAcrossMidnightToo)
{
    struct Case {
        float start;
        float end;
        float elapsed;
    };
    // Equal readings give 0, not a whole day. In the last case 0.01 + 86400 - 86399.9921875 is
    // about 0.0178; rounding the sum to a single first would make it 86400.0078125 and the result
    // 0.015625.
    const Case cases[] = {
        {43200.55f,      43200.55f, 0.0f                            },
        {36000.0f,       36002.0f,  2.0f                            },
        {0.0f,           0.01f,     0.01f                           },
        {86399.0f,       1.0f,      2.0f                            },
        {86395.5f,       2.25f,     6.75f                           },
        {86399.9921875f, 0.0f,      0.0078125f                      },
        {86399.9921875f, 0.01f,     float(double(0.01f) + 0.0078125)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " to " << c.end);
        EXPECT_EQ(elapsedBetween<TypeParam>(c.start, c.end), c.elapsed);
    }
}

}  // namespace

/*
 * Checks the summary, the speed factor and the ratio of medians against values worked out by hand.
 * The summary and the factor have closed answers and are compared directly. The ratio's interval
 * comes from resampling, so for scattered times only its bounds and its repeatability are checked,
 * while times without scatter must give an exact interval.
 */
#include "tools/measure/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace measure;

TEST(Statistics, SummaryOfSmallFixedSets)
{
    struct Case {
        std::vector<std::int64_t> times;
        double min, median, mean, sd, max, mad;
    };
    // The deviation divides by one less than the number of runs: 4, 1, 3, 2 has squared deviations
    // adding up to 5, hence the root of 5/3. A single run gives 0. In the last set the distances
    // from the median 7 are 0, 0, 5, 6, 43 and 93, whose middle pair averages 5.5.
    const Case cases[] = {
        {{1000},                1000, 1000, 1000,      0,                  1000, 0  },
        {{3, 1, 2},             1,    2,    2,         1,                  3,    1  },
        {{4, 1, 3, 2},          1,    2.5,  2.5,       std::sqrt(5.0 / 3), 4,    1  },
        {{10, 10, 40, 10},      10,   10,   17.5,      15,                 40,   0  },
        {{5, 1, 9, 3, 7},       1,    5,    5,         std::sqrt(10.0),    9,    2  },
        {{7, 7, 100, 1, 2, 50}, 1,    7,    167.0 / 6, 39.8869235,         100,  5.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.times));
        const Summary s = summarize(c.times);
        EXPECT_EQ(s.runs, c.times.size());
        EXPECT_DOUBLE_EQ(s.min, c.min);
        EXPECT_DOUBLE_EQ(s.median, c.median);
        EXPECT_DOUBLE_EQ(s.mean, c.mean);
        EXPECT_NEAR(s.standardDeviation, c.sd, 1e-6);
        EXPECT_DOUBLE_EQ(s.max, c.max);
        EXPECT_DOUBLE_EQ(s.medianAbsoluteDeviation, c.mad);
    }
}

TEST(Statistics, FactorIsTheXtTimeOverTheRunTime)
{
    // The factor is 40.75 seconds divided by the run time in nanoseconds: 5 ms goes into 40.75 s
    // 8150 times, and a shorter run gives a larger factor.
    EXPECT_DOUBLE_EQ(factorOf(40.75e9), 1);
    EXPECT_DOUBLE_EQ(factorOf(1e9), 40.75);
    EXPECT_DOUBLE_EQ(factorOf(5e6), 8150);
}

TEST(Statistics, RatioOfMediansWithItsInterval)
{
    // Without spread there is nothing to be unsure of.
    const RatioInterval exact =
        medianRatio(std::vector<std::int64_t>(7, 500), std::vector<std::int64_t>(9, 100));
    EXPECT_DOUBLE_EQ(exact.ratio, 5);
    EXPECT_DOUBLE_EQ(exact.low, 5);
    EXPECT_DOUBLE_EQ(exact.high, 5);

    // Unsorted and of different lengths. Sorted, the nine soft times have 1005 in the middle, and
    // the eight x87 times have 100 on both sides of the middle, so the ratio is 10.05.
    const std::vector<std::int64_t> soft = {1030, 990, 1010, 1000, 1100, 970, 1005, 995, 1020};
    const std::vector<std::int64_t> x87 = {101, 99, 100, 98, 103, 100, 97, 102};
    const RatioInterval spread = medianRatio(soft, x87);
    EXPECT_DOUBLE_EQ(spread.ratio, 1005.0 / 100);
    EXPECT_LT(spread.low, spread.ratio);
    EXPECT_GT(spread.high, spread.ratio);
    // A resampled median lies within its set: the interval within the extreme ratios.
    EXPECT_GE(spread.low, 970.0 / 103);
    EXPECT_LE(spread.high, 1100.0 / 97);
    // Seeded: the same times give the same interval.
    const RatioInterval again = medianRatio(soft, x87);
    // Compared for exact equality, since a repeated resampling must pick the same runs and not
    // merely land close.
    EXPECT_EQ(again.low, spread.low);
    EXPECT_EQ(again.high, spread.high);
}

}  // namespace

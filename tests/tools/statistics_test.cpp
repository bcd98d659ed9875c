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
        double min, median, mean, sd, max, mad;  // sd below 0: none
    };
    const Case cases[] = {
        {{1000},                1000, 1000, 1000,      -1,                 1000, 0  },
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
        if (c.sd < 0)
            EXPECT_FALSE(s.standardDeviation);
        else
            EXPECT_NEAR(s.standardDeviation.value_or(-1), c.sd, 1e-6);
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
    EXPECT_DOUBLE_EQ(exact.low.value_or(0), 5);
    EXPECT_DOUBLE_EQ(exact.high.value_or(0), 5);

    const std::vector<std::int64_t> soft = {1030, 990, 1010, 1000, 1100, 970, 1005, 995, 1020};
    const std::vector<std::int64_t> x87 = {101, 99, 100, 98, 103, 100, 97, 102};
    const RatioInterval spread = medianRatio(soft, x87);
    EXPECT_DOUBLE_EQ(spread.ratio, 1005.0 / 100);
    ASSERT_TRUE(spread.low && spread.high);
    EXPECT_LT(*spread.low, spread.ratio);
    EXPECT_GT(*spread.high, spread.ratio);
    // A resampled median lies within its set: the interval within the extreme ratios.
    EXPECT_GE(*spread.low, 970.0 / 103);
    EXPECT_LE(*spread.high, 1100.0 / 97);
    // Seeded: the same times give the same interval.
    const RatioInterval again = medianRatio(soft, x87);
    EXPECT_EQ(again.low, spread.low);
    EXPECT_EQ(again.high, spread.high);
}

// With a single run on a side there is nothing to resample: the ratio, and no interval.
TEST(Statistics, ASingleRunGivesNoInterval)
{
    for (const auto& [top, bottom] : {
             std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>>{{500},      {100, 110}},
             {{500, 510}, {100}     },
             {{500},      {100}     }
    }) {
        const RatioInterval r = medianRatio(top, bottom);
        EXPECT_DOUBLE_EQ(r.ratio, summarize(top).median / summarize(bottom).median);
        EXPECT_FALSE(r.low);
        EXPECT_FALSE(r.high);
    }
}

// Runs of a spread around 1000 (numerator) and around 100 (denominator).
std::vector<std::int64_t> spreadRuns(std::int64_t centre, int count, int step)
{
    std::vector<std::int64_t> runs;
    runs.reserve(std::size_t(count));
    for (int k = 0; k < count; ++k) runs.push_back(centre + (k - count / 2) * step);
    return runs;
}

// The hierarchical bootstrap against tables whose answer is known: identical processes add no
// uncertainty, so the interval is the flat bootstrap's of the same runs; processes whose
// medians lie apart widen it, the more the farther; one process is the flat bootstrap.
TEST(Statistics, HierarchicalBootstrapOfKnownTables)
{
    const auto top = spreadRuns(1000, 21, 3), bottom = spreadRuns(100, 21, 1);
    const auto width = [](const RatioInterval& r) { return r.high.value() - r.low.value(); };
    const auto pooled = [](const ProcessRuns& processes) {
        std::vector<std::int64_t> all;
        for (const auto& runs : processes) all.insert(all.end(), runs.begin(), runs.end());
        return all;
    };

    const ProcessRuns sameTop(8, top), sameBottom(8, bottom);
    const RatioInterval flat = medianRatio(pooled(sameTop), pooled(sameBottom));
    const RatioInterval identical = hierarchicalMedianRatio(sameTop, sameBottom, true);
    EXPECT_DOUBLE_EQ(identical.ratio, 10);
    EXPECT_NEAR(width(identical), width(flat), 0.15 * width(flat));
    EXPECT_NEAR(*identical.low, *flat.low, 0.05);
    EXPECT_NEAR(*identical.high, *flat.high, 0.05);

    // Half the numerator's processes shifted up, half down, by a share of the median.
    struct Case {
        int shiftPercent;
        double leastWidening;
    };
    double before = width(identical);
    for (const Case c : {
             Case{2,  1.2},
             Case{5,  2.5},
             Case{10, 5.0}
    }) {
        SCOPED_TRACE(c.shiftPercent);
        ProcessRuns shifted;
        for (int p = 0; p < 8; ++p) {
            auto runs = top;
            const std::int64_t shift = (p % 2 == 0 ? 1 : -1) * 10 * c.shiftPercent;
            for (auto& t : runs) t += shift;
            shifted.push_back(runs);
        }
        const RatioInterval wider = hierarchicalMedianRatio(shifted, sameBottom, true);
        EXPECT_GT(width(wider), c.leastWidening * width(identical));
        EXPECT_GT(width(wider), before);
        EXPECT_LE(*wider.low, wider.ratio);
        EXPECT_GE(*wider.high, wider.ratio);
        // The interval stays within what the processes can give.
        EXPECT_GE(*wider.low, (1000.0 - 30 - 10 * c.shiftPercent) / 110);
        before = width(wider);
    }

    // One process a side: the flat bootstrap itself.
    const RatioInterval one = hierarchicalMedianRatio({top}, {bottom}, true);
    const RatioInterval plain = medianRatio(top, bottom);
    EXPECT_EQ(one.low, plain.low);
    EXPECT_EQ(one.high, plain.high);
    // Unpaired, the sides are drawn on their own: the same known ratio, an interval around it.
    const RatioInterval unpaired = hierarchicalMedianRatio(sameTop, sameBottom, false);
    EXPECT_DOUBLE_EQ(unpaired.ratio, 10);
    EXPECT_NEAR(width(unpaired), width(flat), 0.15 * width(flat));
}

// Hand-computed: U counts the pairs in which the first sample's value is the greater, a tie a
// half; p by the normal approximation, its variance corrected for ties, with the continuity
// correction of a half.
TEST(Statistics, MannWhitneyAgainstHandComputedCases)
{
    struct Case {
        std::vector<std::int64_t> first, second;
        double u, p;
    };
    const Case cases[] = {
  // Every first above every second: U = 3 * 3 = 9, mean 4.5, variance 3 * 3 * 7 / 12 =
  // 5.25; z = (4.5 - 0.5) / sqrt(5.25) = 1.7457, p = 0.08086.
        {{4, 5, 6},     {1, 2, 3},       9, 0.080856},
 // Ties across the samples: ranks 1, 2.5, 2.5, 4.5, 4.5, 6; the first {1, 2, 3} takes
  // 1 + 2.5 + 4.5 = 8, U = 8 - 6 = 2 (0 + 0.5 + 1.5 by pairs); the tie term
  // 2 * (8 - 2) = 12, variance 9 / 12 * (7 - 12 / 30) = 4.95; |2 - 4.5| - 0.5 = 2,
  // z = 0.89893, p = 0.36869.
        {{1, 2, 3},     {2, 3, 4},       2, 0.368688},
 // Equal samples: U at its mean, p 1.
        {{7, 8, 9, 10}, {7, 8, 9, 10},   8, 1       },
 // Every value the same: no variance, p 1.
        {{5, 5},        {5, 5, 5},       3, 1       },
 // 4 and 5 values, first all below: U = 0, mean 10, variance 4 * 5 * 10 / 12 = 16.667;
  // z = 9.5 / 4.0825 = 2.3270, p = 0.019964.
        {{1, 2, 3, 4},  {5, 6, 7, 8, 9}, 0, 0.019964},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.first) + " " + ::testing::PrintToString(c.second));
        const MannWhitney test = mannWhitney(c.first, c.second);
        EXPECT_DOUBLE_EQ(test.u, c.u);
        EXPECT_NEAR(test.p, c.p, 1e-5);
        // The test is symmetric: the samples swapped give the other U and the same p.
        const MannWhitney swapped = mannWhitney(c.second, c.first);
        EXPECT_DOUBLE_EQ(swapped.u, double(c.first.size() * c.second.size()) - c.u);
        EXPECT_NEAR(swapped.p, test.p, 1e-12);
    }
}

}  // namespace

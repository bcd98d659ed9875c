#pragma once

#include <cstdint>
#include <vector>

namespace measure {

// The time of the run on a 4.77 MHz XT without coprocessor, in seconds.
inline constexpr double xtSeconds = 40.75;

// A run's time as the speed factor against the XT: 40.75 s divided by the time.
double factorOf(double nanoseconds);

// The statistics of a set of run times, all in nanoseconds. The standard deviation is the
// sample's (n - 1), 0 for a single run; the median of an even count is the mean of the middle
// two; the median absolute deviation is the median of the distances from the median.
struct Summary {
    std::size_t runs = 0;
    double min = 0;
    double median = 0;
    double mean = 0;
    double standardDeviation = 0;
    double max = 0;
    double medianAbsoluteDeviation = 0;
};

// Of at least one time.
Summary summarize(const std::vector<std::int64_t>& times);

// The ratio of two medians with its 95% confidence interval by the percentile bootstrap: both
// sets resampled with replacement, the ratio of the resampled medians taken each time, and the
// 2.5th and 97.5th percentiles of those ratios. Seeded, so that the same times give the same
// interval.
struct RatioInterval {
    double ratio = 0;
    double low = 0;
    double high = 0;
};
inline constexpr int bootstrapResamples = 10000;
RatioInterval medianRatio(const std::vector<std::int64_t>& numerator,
                          const std::vector<std::int64_t>& denominator,
                          int resamples = bootstrapResamples);

}  // namespace measure

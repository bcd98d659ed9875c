#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace measure {

// The time of the run on a 4.77 MHz XT without coprocessor, in seconds.
inline constexpr double xtSeconds = 40.75;

// A run's time as the speed factor against the XT: 40.75 s divided by the time.
double factorOf(double nanoseconds);

// The statistics of a set of run times, all in nanoseconds. The standard deviation is the
// sample's (n - 1), none for a single run; the median of an even count is the mean of the
// middle two; the median absolute deviation is the median of the distances from the median.
struct Summary {
    std::size_t runs = 0;
    double min = 0;
    double median = 0;
    double mean = 0;
    std::optional<double> standardDeviation;
    double max = 0;
    double medianAbsoluteDeviation = 0;
};

// Of at least one time.
Summary summarize(const std::vector<std::int64_t>& times);

// The median of the values.
double medianOf(std::vector<double> values);

// The run times of one unit, process by process: each inner set the runs of one process.
using ProcessRuns = std::vector<std::vector<std::int64_t>>;

// The ratio of two medians with its 95% confidence interval by the percentile bootstrap, the
// 2.5th and 97.5th percentiles of the ratios of resampled medians; none when either side has
// fewer than two runs. Seeded, so that the same times give the same interval.
struct RatioInterval {
    double ratio = 0;
    std::optional<double> low;
    std::optional<double> high;
};
inline constexpr int bootstrapResamples = 2000;

// Both sets of runs resampled with replacement.
RatioInterval medianRatio(const std::vector<std::int64_t>& numerator,
                          const std::vector<std::int64_t>& denominator,
                          int resamples = bootstrapResamples);

// The hierarchical bootstrap for runs made in several processes: the processes resampled with
// replacement, then the runs within each drawn process, and the median taken over all the runs
// drawn. Paired: numerator and denominator ran in the same processes, which are drawn as one
// (the units taking turns in each); else each side's processes are drawn on their own. With
// one process a side, this is the bootstrap of its runs.
RatioInterval hierarchicalMedianRatio(const ProcessRuns& numerator, const ProcessRuns& denominator,
                                      bool paired, int resamples = bootstrapResamples);

// The words for the interval's method, for the report and the JSON.
std::string bootstrapMethod(std::size_t processes);

// The Mann-Whitney U test of two samples: U of the first (the pairs in which its value is the
// greater, ties counted half) and the two-sided p-value by the normal approximation with the
// correction for ties and for continuity; p is 1 when every value is the same.
struct MannWhitney {
    double u = 0;
    double p = 1;
};
MannWhitney mannWhitney(const std::vector<std::int64_t>& first,
                        const std::vector<std::int64_t>& second);

}  // namespace measure

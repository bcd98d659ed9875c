/*
 * Reduces lists of run times to the figures that are reported: a summary for one list, and the
 * ratio of two medians with a bootstrap interval. Both rest on medianOf, which works in place, so
 * they hand it scratch copies and the recorded times keep their run order.
 */
#include "tools/measure/statistics.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace measure {

namespace {

// The median of the values, which it reorders.
double medianOf(std::vector<double>& values)
{
    const std::size_t n = values.size();
    const auto middle = values.begin() + n / 2;
    // After this nothing before middle is greater than *middle, so for an even count the lower
    // middle value is the largest of the front part: 4, 1, 3, 2 gives 3 and 2, hence 2.5. The
    // values must not be empty.
    std::nth_element(values.begin(), middle, values.end());
    if (n % 2 == 1) return *middle;
    const double below = *std::max_element(values.begin(), middle);
    return (below + *middle) / 2;
}

// The percentile p (0 to 1) of sorted values, interpolated between neighbours.
double percentileOf(const std::vector<double>& sorted, double p)
{
    // With 10000 ratios and p = 0.025 the position is 249.975: 0.025 of element 249 plus 0.975 of
    // element 250.
    const double position = p * double(sorted.size() - 1);
    const auto below = std::size_t(position);
    if (below + 1 >= sorted.size()) return sorted.back();
    const double weight = position - double(below);
    return sorted[below] * (1 - weight) + sorted[below + 1] * weight;
}

}  // namespace

double factorOf(double nanoseconds) { return xtSeconds / (nanoseconds * 1e-9); }

Summary summarize(const std::vector<std::int64_t>& times)
{
    Summary s;
    s.runs = times.size();
    // No times leave every figure 0, and medianOf is never reached.
    if (times.empty()) return s;
    std::vector<double> values(times.begin(), times.end());
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    s.min = *lowest;
    s.max = *highest;
    double sum = 0;
    for (double v : values) sum += v;
    s.mean = sum / double(values.size());
    if (values.size() > 1) {
        double squares = 0;
        for (double v : values) squares += (v - s.mean) * (v - s.mean);
        s.standardDeviation = std::sqrt(squares / double(values.size() - 1));
    }
    s.median = medianOf(values);
    // The values are no longer needed, so their distances from the median overwrite them.
    for (double& v : values) v = std::fabs(v - s.median);
    s.medianAbsoluteDeviation = medianOf(values);
    return s;
}

RatioInterval medianRatio(const std::vector<std::int64_t>& numerator,
                          const std::vector<std::int64_t>& denominator, int resamples)
{
    RatioInterval r;
    r.ratio = summarize(numerator).median / summarize(denominator).median;
    std::mt19937_64 random(20261221);
    std::vector<double> a(numerator.size()), b(denominator.size()), ratios;
    ratios.reserve(resamples);
    // The bounds are inclusive, hence the - 1; both sets need at least one time, or it would wrap.
    std::uniform_int_distribution<std::size_t> pickA(0, numerator.size() - 1);
    std::uniform_int_distribution<std::size_t> pickB(0, denominator.size() - 1);
    for (int k = 0; k < resamples; ++k) {
        for (double& v : a) v = double(numerator[pickA(random)]);
        for (double& v : b) v = double(denominator[pickB(random)]);
        ratios.push_back(medianOf(a) / medianOf(b));
    }
    std::sort(ratios.begin(), ratios.end());
    r.low = percentileOf(ratios, 0.025);
    r.high = percentileOf(ratios, 0.975);
    return r;
}

}  // namespace measure

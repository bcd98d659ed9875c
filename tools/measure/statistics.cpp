/*
 * Turns lists of run times in nanoseconds into summaries, speed factors, ratios with confidence
 * intervals and a rank test. The summaries and both bootstrap entry points rest on one median
 * helper that reorders its input, so callers hand it a copy or a buffer of their own. The plain
 * bootstrap is the hierarchical one with a single process on each side. There, empty processes are
 * dropped first, then resampled medians are collected, sorted and read at two percentiles. Samples
 * too small for a statistic leave its field at the default instead of raising an error.
 */
#include "tools/measure/statistics.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace measure {

namespace {

// The median of the values, which it reorders.
double medianInPlace(std::vector<double>& values)
{
    // Needs at least one value, since an empty vector has no middle to read. For four values the
    // middle is index 2, the upper of the two; nth_element leaves nothing greater before it, so
    // the greatest of that front part is the lower one.
    const std::size_t n = values.size();
    const auto middle = values.begin() + std::ptrdiff_t(n / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (n % 2 == 1) return *middle;
    const double below = *std::max_element(values.begin(), middle);
    return (below + *middle) / 2;
}

// The percentile p (0 to 1) of sorted values, interpolated between neighbours.
double percentileOf(const std::vector<double>& sorted, double p)
{
    // With 2000 sorted ratios and p = 0.025 the position is 49.975, giving 0.025 of element 49
    // plus 0.975 of element 50.
    const double position = p * double(sorted.size() - 1);
    const auto below = std::size_t(position);
    if (below + 1 >= sorted.size()) return sorted.back();
    const double weight = position - double(below);
    return sorted[below] * (1 - weight) + sorted[below + 1] * weight;
}

std::size_t runCount(const ProcessRuns& processes)
{
    std::size_t count = 0;
    for (const auto& runs : processes) count += runs.size();
    return count;
}

std::vector<std::int64_t> allRuns(const ProcessRuns& processes)
{
    std::vector<std::int64_t> all;
    for (const auto& runs : processes) all.insert(all.end(), runs.begin(), runs.end());
    return all;
}

// Draws processes, then runs within each, into drawn: as many runs as there were, each drawn
// process giving as many runs as it had.
class HierarchicalDraw {
public:
    explicit HierarchicalDraw(const ProcessRuns& processes) : processes_(processes)
    {
        // Unequal processes can draw more runs than exist: with 1 and 9 runs, picking the longer
        // twice draws 18.
        drawn_.reserve(runCount(processes) * 2);
    }
    // The median of one draw, with the given processes.
    double median(const std::vector<std::size_t>& picks, std::mt19937_64& random)
    {
        drawn_.clear();
        for (const std::size_t p : picks) {
            const auto& runs = processes_[p];
            // A process without runs would wrap size() - 1 round to a huge bound, so the caller
            // filters such processes out beforehand.
            std::uniform_int_distribution<std::size_t> pick(0, runs.size() - 1);
            for (std::size_t k = 0; k < runs.size(); ++k)
                drawn_.push_back(double(runs[pick(random)]));
        }
        return medianInPlace(drawn_);
    }

private:
    // Held by reference: the runs must outlive this object.
    const ProcessRuns& processes_;
    std::vector<double> drawn_;
};

}  // namespace

double factorOf(double nanoseconds) { return xtSeconds / (nanoseconds * 1e-9); }

double medianOf(std::vector<double> values) { return medianInPlace(values); }

Summary summarize(const std::vector<std::int64_t>& times)
{
    Summary s;
    s.runs = times.size();
    if (times.empty()) return s;
    std::vector<double> values(times.begin(), times.end());
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    s.min = *lowest;
    s.max = *highest;
    double sum = 0;
    for (double v : values) sum += v;
    s.mean = sum / double(values.size());
    // A single run would divide by zero here, so its deviation stays unset.
    if (values.size() > 1) {
        double squares = 0;
        for (double v : values) squares += (v - s.mean) * (v - s.mean);
        s.standardDeviation = std::sqrt(squares / double(values.size() - 1));
    }
    s.median = medianInPlace(values);
    // The distances overwrite the times, so every statistic of the times themselves has to be
    // taken before this.
    for (double& v : values) v = std::fabs(v - s.median);
    s.medianAbsoluteDeviation = medianInPlace(values);
    return s;
}

RatioInterval medianRatio(const std::vector<std::int64_t>& numerator,
                          const std::vector<std::int64_t>& denominator, int resamples)
{
    // With one process a side every process pick is 0, so pairing ties nothing together and the
    // runs of each side are still drawn separately.
    return hierarchicalMedianRatio({numerator}, {denominator}, true, resamples);
}

RatioInterval hierarchicalMedianRatio(const ProcessRuns& numerator, const ProcessRuns& denominator,
                                      bool paired, int resamples)
{
    RatioInterval r;
    const auto top = allRuns(numerator), bottom = allRuns(denominator);
    if (top.empty() || bottom.empty()) return r;
    r.ratio = summarize(top).median / summarize(bottom).median;
    // The ratio is kept, but without an interval.
    if (top.size() < 2 || bottom.size() < 2) return r;
    const auto nonEmpty = [](const ProcessRuns& processes) {
        ProcessRuns kept;
        for (const auto& runs : processes)
            if (!runs.empty()) kept.push_back(runs);
        return kept;
    };
    const ProcessRuns a = nonEmpty(numerator), b = nonEmpty(denominator);
    // Paired draws need the same processes on both sides.
    paired = paired && a.size() == b.size();
    std::mt19937_64 random(20261221);
    HierarchicalDraw drawA(a), drawB(b);
    std::vector<std::size_t> picksA(a.size()), picksB(b.size());
    std::uniform_int_distribution<std::size_t> pickA(0, a.size() - 1), pickB(0, b.size() - 1);
    std::vector<double> ratios;
    ratios.reserve(std::size_t(resamples));
    for (int k = 0; k < resamples; ++k) {
        for (std::size_t& p : picksA) p = pickA(random);
        if (paired)
            picksB = picksA;
        else
            for (std::size_t& p : picksB) p = pickB(random);
        // Both sides draw from one generator. Taking the numerator's median in its own statement
        // fixes the order of the draws, which the operands of a division would not.
        const double top = drawA.median(picksA, random);
        ratios.push_back(top / drawB.median(picksB, random));
    }
    std::sort(ratios.begin(), ratios.end());
    r.low = percentileOf(ratios, 0.025);
    r.high = percentileOf(ratios, 0.975);
    return r;
}

std::string bootstrapMethod(std::size_t processes)
{
    const std::string resamples = std::to_string(bootstrapResamples) + " resamples";
    if (processes < 2) return "percentile bootstrap of the runs, " + resamples;
    return "hierarchical percentile bootstrap, processes resampled, then runs within each, " +
           resamples;
}

MannWhitney mannWhitney(const std::vector<std::int64_t>& first,
                        const std::vector<std::int64_t>& second)
{
    MannWhitney result;
    const double n1 = double(first.size()), n2 = double(second.size());
    if (first.empty() || second.empty()) return result;
    // Ranks over both samples, ties given the mean of their ranks.
    std::vector<std::pair<std::int64_t, int>> all;
    all.reserve(first.size() + second.size());
    for (const std::int64_t v : first) all.emplace_back(v, 0);
    for (const std::int64_t v : second) all.emplace_back(v, 1);
    std::sort(all.begin(), all.end());
    double rankSumFirst = 0, tieTerm = 0;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = start;
        while (end < all.size() && all[end].first == all[start].first) ++end;
        const double tied = double(end - start);
        // For {10, 20} against {20, 30} the two 20s hold ranks 2 and 3 and get 2.5 each; the first
        // sample's ranks sum to 3.5 and its U is 0.5.
        const double rank = (double(start + 1) + double(end)) / 2;
        for (std::size_t k = start; k < end; ++k)
            if (all[k].second == 0) rankSumFirst += rank;
        tieTerm += tied * tied * tied - tied;
        start = end;
    }
    result.u = rankSumFirst - n1 * (n1 + 1) / 2;
    const double n = n1 + n2;
    const double variance = n1 * n2 / 12 * ((n + 1) - tieTerm / (n * (n - 1)));
    // When all values are equal the tie term cancels n + 1 and the variance is 0; returning here
    // keeps p at 1 and avoids dividing by zero.
    if (variance <= 0) return result;
    // The continuity correction of 0.5 must not push the distance below zero, where erfc would
    // exceed 1.
    const double distance = std::max(0.0, std::fabs(result.u - n1 * n2 / 2) - 0.5);
    result.p = std::min(1.0, std::erfc(distance / std::sqrt(variance) / std::sqrt(2.0)));
    return result;
}

}  // namespace measure

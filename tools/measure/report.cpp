/*
 * Writes the results of a measurement as text: a table of times per unit, the ratio of the two
 * units, the spread and the tool's own cost, the verdict on the printed texts, and a histogram.
 * writeReport goes through the result once per section and leaves units without a finished run out
 * of whatever would need their times. Durations go through durationText, which picks the unit of
 * time by size.
 */
#include "tools/measure/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/measure/build_info.h"

namespace measure {

namespace {

// Holds 255 characters at most; snprintf cuts off anything longer rather than writing past the
// buffer. Strings have to be passed as C strings.
std::string format(const char* pattern, auto... values)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

std::string percentOf(double part, double whole) { return format("%.2f%%", 100 * part / whole); }

}  // namespace

std::string durationText(double nanoseconds)
{
    const char* unit = "ns";
    double value = nanoseconds;
    if (value >= 1e9) {
        value /= 1e9;
        unit = "s";
    } else if (value >= 1e6) {
        value /= 1e6;
        unit = "ms";
    } else if (value >= 1e3) {
        value /= 1e3;
        unit = "us";
    }
    // Keeps four significant digits at any size: 1234567 ns becomes 1.235 ms, 12345678 ns becomes
    // 12.35 ms and 123456789 ns becomes 123.5 ms.
    const int decimals = value >= 100 ? 1 : value >= 10 ? 2 : 3;
    return format("%.*f %s", decimals, value, unit);
}

// The time below which the given share of a unit's runs lie.
double percentileOf(std::vector<std::int64_t> times, double share)
{
    // times is a copy, so sorting it leaves the caller's runs in their order. It must not be
    // empty, or size() - 1 would wrap around.
    std::sort(times.begin(), times.end());
    // The position is rounded down to a run that was really measured: for 10 times and a share of
    // 0.95, 0.95 * 9 = 8.55 gives index 8, the ninth smallest.
    return double(times[std::size_t(share * double(times.size() - 1))]);
}

std::string histogram(const MeasureResult& result, Glyphs glyphs, int width)
{
    // The axis ends at the 95th percentile of the slower unit, so that a few runs the machine
    // held up do not squeeze the rest into a column or two; those beyond are counted.
    double lowest = INFINITY, highest = 0;
    std::size_t nameWidth = 0;
    for (const UnitResult& unit : result.units) {
        if (unit.runTimes.empty()) continue;
        lowest = std::min(lowest, unit.summary.min);
        highest = std::max(highest, percentileOf(unit.runTimes, 0.95));
        nameWidth = std::max(nameWidth, unit.name.size());
    }
    // Still 0 when no unit has a run; there is then no axis to draw, and the logarithms below
    // would have nothing to work on.
    if (highest == 0) return "";
    // A tenth of a percent either side, so that equal times still make an axis.
    const double logLow = std::log(lowest * 0.999), logHigh = std::log(highest * 1.001);
    // A time at the very end of the axis gives width itself, one column too far: with a width of
    // 60 it would be 60, and the clamp makes it 59.
    const auto column = [&](double t) {
        return std::clamp(int((std::log(t) - logLow) / (logHigh - logLow) * width), 0, width - 1);
    };
    // Index 0 is an empty column and 1 to 8 are rising heights. Both sets need nine entries, as
    // the same index is used for either; the plain one repeats characters to fill them.
    static const char* const unicodeLevels[] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
    static const char* const asciiLevels[] = {" ", ".", ".", ":", ":", "+", "+", "#", "#"};
    const char* const* levels = glyphs == Glyphs::Unicode ? unicodeLevels : asciiLevels;
    const std::string edge = glyphs == Glyphs::Unicode ? "│" : "|";

    std::string out = format("run times, logarithmic axis from %s to %s:\n",
                             durationText(lowest).c_str(), durationText(highest).c_str());
    for (const UnitResult& unit : result.units) {
        if (unit.runTimes.empty()) continue;
        std::vector<int> counts(width);
        int beyond = 0;
        for (std::int64_t t : unit.runTimes) {
            // This uses the same edge as logHigh. Without the test, the clamp would pile these
            // runs into the last column and show a peak that is not there.
            if (double(t) > highest * 1.001)
                ++beyond;
            else
                ++counts[column(double(t))];
        }
        // The scale is per unit, so each line with a run on the axis reaches full height and bars
        // compare within a line, not between lines.
        const int most = std::max(1, *std::max_element(counts.begin(), counts.end()));
        std::string line = unit.name + std::string(nameWidth - unit.name.size() + 1, ' ') + edge;
        // Rounds up so that a single run stays visible. With most = 10, a count of 1 gives 1 + 7 /
        // 10 = 1 and a count of 10 gives 1 + 79 / 10 = 8, the top level.
        for (int c : counts) line += levels[c == 0 ? 0 : 1 + (c * 8 - 1) / most];
        line += edge;
        if (beyond > 0) line += format(" %d beyond", beyond);
        out += line + "\n";
    }
    return out;
}

void writeReport(std::ostream& out, const Settings& settings, const MeasureResult& result,
                 Glyphs glyphs)
{
    out << "quorivn-measure " << buildInfo().version << ": the benchmark's 199 passes on the "
        << (settings.display == Display::Model ? "screen model" : "screen model and a pty") << ", "
        << settings.warmup << (settings.warmup == 1 ? " warm-up run" : " warm-up runs")
        << (settings.cpu ? ", pinned to processor " + std::to_string(*settings.cpu) : "") << "\n\n";
    // The widths here and in the rows below have to match, or the columns drift apart.
    out << format("%-5s %6s %11s %11s %11s %11s %11s %12s %12s\n", "unit", "runs", "min", "median",
                  "mean", "sd", "max", "factor(min)", "factor(med)");
    for (const UnitResult& unit : result.units) {
        const Summary& s = unit.summary;
        if (s.runs == 0) {
            out << format("%-5s %6d   no run finished\n", unit.name.c_str(), 0);
            continue;
        }
        out << format("%-5s %6zu %11s %11s %11s %11s %11s %12.1f %12.1f\n", unit.name.c_str(),
                      s.runs, durationText(s.min).c_str(), durationText(s.median).c_str(),
                      durationText(s.mean).c_str(), durationText(s.standardDeviation).c_str(),
                      durationText(s.max).c_str(), factorOf(s.min), factorOf(s.median));
    }
    out << "(factor: 40.75 s, the run on a 4.77 MHz XT, divided by the time)\n";
    if (result.softOverX87) {
        const RatioInterval& r = *result.softOverX87;
        out << format(
            "\nsoft / x87, ratio of the medians: %.3f (95%% confidence interval %.3f to "
            "%.3f, percentile bootstrap of %d resamples)\n",
            r.ratio, r.low, r.high, bootstrapResamples);
    }
    out << "\n";
    // Units without a run are passed over because their median would be the divisor of the
    // percentages.
    for (const UnitResult& unit : result.units) {
        if (unit.summary.runs == 0) continue;
        // Both shares are taken of the median run. With a median of 1 ms, 2 us inside and 3 us
        // after the run, the line says 0.50% in all and 0.20% inside the timed interval.
        const double median = unit.summary.median;
        out << unit.name << ": median absolute deviation "
            << durationText(unit.summary.medianAbsoluteDeviation) << " ("
            << percentOf(unit.summary.medianAbsoluteDeviation, median)
            << " of the median); the tool's own work per run, replayed alone, "
            << durationText(unit.overheadInsideRun + unit.overheadAfterRun) << " ("
            << percentOf(unit.overheadInsideRun + unit.overheadAfterRun, median) << ", "
            << percentOf(unit.overheadInsideRun, median) << " inside the timed interval)\n";
    }
    out << "\n";
    // The sums take in every unit, even one whose runs did not finish, so its mismatches still
    // show.
    std::uint64_t verified = 0, mismatches = 0;
    for (const UnitResult& unit : result.units) {
        verified += unit.textsVerified;
        mismatches += unit.mismatchCount;
    }
    out << "verified " << verified << " printed texts (I and Test 1 to 4 of every pass of every "
        << "run, warm-up included): " << (mismatches == 0 ? "all right" : "")
        << (mismatches == 0 ? "" : std::to_string(mismatches) + " wrong") << "\n";
    for (const UnitResult& unit : result.units) {
        for (const RunMismatch& m : unit.firstMismatches)
            out << "  " << unit.name << " " << m.run << ", " << describe(m.mismatch) << "\n";
        // firstMismatches may hold fewer than were counted: 25 counted and 10 listed gives "15
        // more". The test also keeps the unsigned subtraction from wrapping.
        if (unit.mismatchCount > unit.firstMismatches.size())
            out << "  " << unit.name << ": " << unit.mismatchCount - unit.firstMismatches.size()
                << " more\n";
    }
    const std::string bars = histogram(result, glyphs);
    if (!bars.empty()) out << "\n" << bars;
}

}  // namespace measure

/*
 * Turns a measurement's results into the plain-text report. writeReport goes through result.units
 * once per section, from the table of times to the check of the printed texts, and ends with the
 * histogram. It streams to out, while the helpers return strings and keep no state between calls.
 * Each section that needs a median passes over units without a run by itself, since there is no
 * time to print or divide by. Paragraphs go through wrapText, which breaks them into lines; table
 * rows rely on the widths in their formats instead.
 */
#include "tools/measure/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/measure/build_info.h"
#include "tools/measure/json_export.h"

namespace measure {

namespace {

// Cuts a result at 255 characters, so only short pieces go through it; longer text is joined as
// strings. The values have to match the pattern's conversions in number and type.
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
    // Four digits in all, chosen after scaling: 1234567 ns reads 1.235 ms, 45678 ns reads 45.68
    // us.
    const int decimals = value >= 100 ? 1 : value >= 10 ? 2 : 3;
    return format("%.*f %s", decimals, value, unit);
}

// The time below which the given share of a unit's runs lie.
double percentileOf(std::vector<std::int64_t> times, double share)
{
    // Sorts its own copy, so the caller's runs keep their order. times must not be empty, as
    // size() - 1 would wrap round.
    std::sort(times.begin(), times.end());
    // The position is cut to a whole one: for 10 runs and a share of 0.95 it is 8.55, so index 8,
    // the ninth smallest.
    return double(times[std::size_t(share * double(times.size() - 1))]);
}

// One line per unit that has runs, on an axis they share; empty when there is none. width has to
// be at least 1, for the clamp and for the search of the fullest column.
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
    if (highest == 0) return "";
    // A tenth of a percent either side, so that equal times still make an axis.
    const double logLow = std::log(lowest * 0.999), logHigh = std::log(highest * 1.001);
    // On a logarithmic axis equal ratios are equal distances: from 1 ms to 4 ms in 60 columns, 2
    // ms falls in column 30. The clamp keeps a time at the axis's very end in the last column.
    const auto column = [&](double t) {
        return std::clamp(int((std::log(t) - logLow) / (logHigh - logLow) * width), 0, width - 1);
    };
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
            // The same bound as the axis's end; without it the clamp would pile the late runs into
            // the last column.
            if (double(t) > highest * 1.001)
                ++beyond;
            else
                ++counts[column(double(t))];
        }
        const int most = std::max(1, *std::max_element(counts.begin(), counts.end()));
        std::string line = unit.name + std::string(nameWidth - unit.name.size() + 1, ' ') + edge;
        // The - 1 keeps the fullest column at level 8, the last, while a column with a single run
        // still shows. With most at 20, 1 run gives 1 + 7 / 20 = 1, 10 runs give 1 + 79 / 20 = 4
        // and 20 give 1 + 159 / 20 = 8.
        for (int c : counts) line += levels[c == 0 ? 0 : 1 + (c * 8 - 1) / most];
        line += edge;
        if (beyond > 0) line += format(" %d beyond", beyond);
        out += line + "\n";
    }
    return out;
}

// Fills lines word by word, counting bytes; indent leads the first line and more the later ones.
// Even an empty text gives one line.
std::string wrapText(const std::string& indent, const std::string& text, const std::string& more)
{
    constexpr std::size_t width = 79;
    std::string out, line = indent;
    bool first = true;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        const std::string& lead = first ? indent : more;
        // A word stays if it fits with its space: after 70 characters one of 8 makes 79 and stays,
        // one of 9 starts a new line. The first test keeps a word too wide for a whole line from
        // leaving an empty one before it.
        if (line.size() > lead.size() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = more + word;
            first = false;
        } else {
            line += (line.size() > lead.size() ? " " : "") + word;
        }
        start = end + 1;
    }
    return out + line + "\n";
}

namespace {

std::string factorText(double factor)
{
    return factor < 1e5 ? format("%.1f", factor) : format("%.0f", factor);
}

// A mismatch on one line, or, where that is too wide, with the expected text under the printed
// one, their quotes aligned so that the two compare character by character.
std::string mismatchLine(const std::string& unit, const RunMismatch& m)
{
    const std::string line = "  " + unit + " " + m.run + ", " + describe(m.mismatch);
    const auto split = line.rfind(", expected ");
    if (line.size() <= 79 || split == std::string::npos) return line + "\n";
    const auto printed = line.rfind(": printed ", split);
    // "expected" is one letter longer than "printed", so it starts one column further left: with
    // the colon at 28, printed starts at 30 and its quote stands at 38; expected starts at 29, its
    // quote at 38 too.
    const std::size_t column = printed == std::string::npos ? 4 : printed + 1;
    return line.substr(0, split + 1) + "\n" + std::string(column, ' ') + line.substr(split + 2) +
           "\n";
}

}  // namespace

void writeReport(std::ostream& out, const Settings& settings, const MeasureResult& result,
                 Glyphs glyphs)
{
    std::string where =
        std::to_string(settings.warmup) + (settings.warmup == 1 ? " warm-up run" : " warm-up runs");
    if (result.processes > 1)
        where += " in each of " + std::to_string(result.processes) + " processes";
    else
        where += " in one process";
    if (settings.cpu) where += ", pinned to processor " + std::to_string(*settings.cpu);
    out << wrapText("", "quorivn-measure " + buildInfo().version +
                            ": the benchmark's 199 passes on the " +
                            (settings.display == Display::Window  ? "screen model and the window"
                             : settings.display == Display::Model ? "screen model"
                                                                  : "screen model and a pty") +
                            ", " + where)
        << "\n";
    // The widths are those of the rows below; they have to change together.
    out << format("%-4s %7s %8s %8s %8s %8s %8s %9s %9s\n", "unit", "runs", "min", "median", "mean",
                  "sd", "max", "fac.min", "fac.med");
    bool anySingle = false;
    std::size_t fewestRuns = SIZE_MAX;
    for (const UnitResult& unit : result.units) {
        const Summary& s = unit.summary;
        // Taken before units without a run are passed over, so that such a unit counts as 0 for
        // the warning on the interval.
        fewestRuns = std::min(fewestRuns, s.runs);
        if (s.runs == 0) {
            out << format("%-4s %7d   no run finished\n", unit.name.c_str(), 0);
            continue;
        }
        anySingle = anySingle || !s.standardDeviation;
        out << format("%-4s %7zu %8s %8s %8s %8s %8s %9s %9s\n", unit.name.c_str(), s.runs,
                      durationText(s.min).c_str(), durationText(s.median).c_str(),
                      durationText(s.mean).c_str(),
                      s.standardDeviation ? durationText(*s.standardDeviation).c_str() : "n/a",
                      durationText(s.max).c_str(), factorText(factorOf(s.min)).c_str(),
                      factorText(factorOf(s.median)).c_str());
    }
    out << "(fac.: factor, 40.75 s, the run on a 4.77 MHz XT, divided by the time)\n";
    if (anySingle) out << "(sd n/a: a single run has no standard deviation)\n";

    // The spread between the processes: what a repeated measurement would meet.
    out << "\n";
    for (const UnitResult& unit : result.units) {
        if (unit.summary.runs == 0) continue;
        const std::vector<double> medians = processMedians(unit);
        // Two medians are the least that have a spread. Leaving here is also the guard for
        // spread.standardDeviation, which is read below without a check.
        if (medians.size() < 2) {
            out << wrapText("", unit.name +
                                    ": spread between processes n/a: all runs in one "
                                    "process");
            continue;
        }
        const ProcessSpread spread = processSpread(unit);
        out << wrapText(
            "",
            unit.name + ": the " + std::to_string(medians.size()) + " processes' medians from " +
                durationText(spread.least) + " to " + durationText(spread.greatest) + ", sd " +
                percentOf(*spread.standardDeviation, unit.summary.median) + " of the median",
            "  ");
    }
    if (result.softOverX87) {
        const RatioInterval& r = *result.softOverX87;
        out << "\n" << format("soft / x87, ratio of the medians: %.3f\n", r.ratio);
        if (r.low && r.high)
            out << wrapText(
                "",
                format("95%% confidence interval %.3f to %.3f, by the ", *r.low, *r.high) +
                    bootstrapMethod(result.processes),
                "  ");
        else
            out << "95% confidence interval n/a: a unit has fewer than 2 runs\n";
        if (r.low && fewestRuns < std::size_t(minimumRuns))
            out << "warning: fewer than " << minimumRuns
                << " runs of a unit; the interval is rough\n";
    }
    out << "\n";
    for (const UnitResult& unit : result.units) {
        if (unit.summary.runs == 0) continue;
        const double median = unit.summary.median;
        // A single run has no deviation to tell.
        const std::string deviation =
            unit.summary.runs < 2
                ? std::string("n/a")
                : durationText(unit.summary.medianAbsoluteDeviation) + " (" +
                      percentOf(unit.summary.medianAbsoluteDeviation, median) + " of the median)";
        // Both shares are of the median run: at 2 ms, with 10 us inside and 30 us after, this
        // reads 40.00 us (2.00%, 0.50% inside the timed interval).
        out << wrapText("",
                        unit.name + ": median absolute deviation " + deviation +
                            "; the tool's own work per run, replayed alone, " +
                            durationText(unit.overheadInsideRun + unit.overheadAfterRun) + " (" +
                            percentOf(unit.overheadInsideRun + unit.overheadAfterRun, median) +
                            ", " + percentOf(unit.overheadInsideRun, median) +
                            " inside the timed interval)",
                        "  ");
    }
    out << "\n";
    std::uint64_t verified = 0, mismatches = 0;
    for (const UnitResult& unit : result.units) {
        // No unit is skipped here: the texts of warm-up runs count too, even when no timed run
        // finished.
        verified += unit.textsVerified;
        mismatches += unit.mismatchCount;
    }
    out << "verified " << verified << " printed texts: "
        << (mismatches == 0 ? "all right" : std::to_string(mismatches) + " wrong") << "\n";
    for (const UnitResult& unit : result.units) {
        for (const RunMismatch& m : unit.firstMismatches) out << mismatchLine(unit.name, m);
        // firstMismatches may hold fewer than were counted, and the test keeps the unsigned
        // difference from wrapping. With 25 counted and 10 kept, it says 15 more.
        if (unit.mismatchCount > unit.firstMismatches.size())
            out << "  " << unit.name << ": " << unit.mismatchCount - unit.firstMismatches.size()
                << " more\n";
    }
    out << "(I and Test 1 to 4 of every pass of every run, warm-up included)\n";
    const std::string bars = histogram(result, glyphs);
    if (!bars.empty()) out << "\n" << bars;
}

}  // namespace measure

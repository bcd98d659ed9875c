/*
 * Feeds hand-made run times and mismatches to the report's text functions and compares the text
 * that comes back. No unit is run, so the figures are fixed and the expected lines can be exact.
 * The times pass through the real summarize on their way into a result, which keeps each summary
 * in step with its runs. ASCII glyphs keep the bars and columns comparable as plain characters.
 */
#include "tools/measure/report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace measure;

UnitResult unitOf(const std::string& name, std::vector<std::int64_t> times)
{
    UnitResult unit;
    unit.name = name;
    // The summary is taken from the member, since times has been moved from by then.
    unit.runTimes = std::move(times);
    unit.summary = summarize(unit.runTimes);
    return unit;
}

std::vector<std::string> linesOf(const std::string& text)
{
    // getline drops the line ends, and a newline at the end of the text adds no empty line, so the
    // number of lines is the number of printed rows.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Both units on one axis from the fastest run to the slower unit's 95th percentile; a run the
// machine held up is counted beside its unit's bars, not drawn.
TEST(Report, HistogramPutsBothUnitsOnOneAxis)
{
    std::vector<std::int64_t> x87(20, 1000);
    // One run of 1 ms among 21 is under 5 percent of them, so it must not stretch the axis, which
    // still ends at the soft unit's 2000 ns.
    x87.push_back(1000000);
    MeasureResult result;
    result.units = {unitOf("x87", x87), unitOf("soft", std::vector<std::int64_t>(20, 2000))};
    const auto lines = linesOf(histogram(result, Glyphs::Ascii, 10));
    // An assertion and not an expectation: the lines are indexed next, which needs all three to be
    // there.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "run times, logarithmic axis from 1.000 us to 2.000 us:");
    EXPECT_EQ(lines[1], "x87  |#         | 1 beyond");
    EXPECT_EQ(lines[2], "soft |         #|");
}

TEST(Report, DurationsInFourFigures)
{
    // The input is in nanoseconds and the unit changes by thousands. The figures are rounded, not
    // cut: 45678 ns is 45.678 us and gives 45.68 us.
    const struct {
        double nanoseconds;
        const char* text;
    } cases[] = {
        {999,        "999.0 ns"},
        {1234,       "1.234 us"},
        {45678,      "45.68 us"},
        {276900,     "276.9 us"},
        {3141592,    "3.142 ms"},
        {2500000000, "2.500 s" },
    };
    for (const auto& c : cases) EXPECT_EQ(durationText(c.nanoseconds), c.text);
}

TEST(Report, MismatchesAreListedUnderTheVerification)
{
    MeasureResult result;
    result.units = {unitOf("soft", {1000, 1100})};
    // Two runs of 199 passes with five texts each make 1990.
    result.units[0].textsVerified = 1990;
    result.units[0].mismatchCount = 1;
    result.units[0].firstMismatches = {
        {"run 2", {100, 2, "\" 1.5 \"", "\" 1.6 \""}}
    };
    Settings settings;
    settings.units = {"soft"};
    std::ostringstream out;
    writeReport(out, settings, result, Glyphs::Ascii);
    EXPECT_NE(out.str().find("verified 1990 printed texts"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(": 1 wrong\n  soft run 2, pass 100, Test 2: printed \" 1.5 \", "
                             "expected \" 1.6 \"\n"),
              std::string::npos)
        << out.str();
}

}  // namespace

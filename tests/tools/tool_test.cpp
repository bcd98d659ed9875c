/*
 * Runs the whole measuring tool in-process with units handed to it, and checks its exit code,
 * report and error text. A unit with a known fault must give 1, a right one 0, and a setting that
 * cannot be met 2. fewRuns keeps the tests short with three runs, the warm-up included, and the
 * expected totals follow from that.
 */
#include "tools/measure/tool.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "console/text_screen.h"
#include "test_hooks/text_screen_hooks.h"
#include "tests/tools/skewed_unit.h"
#include "tools/measure/session.h"
#include "tools/measure/units.h"

namespace {

using namespace measure;

Settings fewRuns()
{
    Settings settings;
    settings.warmup = 1;
    settings.runs = 2;
    return settings;
}

TEST(Tool, AWrongUnitIsReportedWithPassTestAndBothTextsAndExitsOne)
{
    Settings settings = fewRuns();
    // The skewed unit below is given this same name, so the setting selects it.
    settings.units = {"soft"};
    std::ostringstream out, err;
    const int exitCode =
        runTool(settings, {measuredUnitOf<SkewedUnit>("soft")}, out, err, false, Glyphs::Ascii);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(err.str(), "");
    const std::string report = out.str();
    // Three runs, each wrong in the same four texts of pass 100.
    EXPECT_NE(report.find("verified 2985 printed texts"), std::string::npos) << report;
    // Three runs with four wrong texts each; the warm-up is checked like the others.
    EXPECT_NE(report.find("12 wrong"), std::string::npos) << report;
    // Row 98 of the table is pass 100, and its text 1 is Test 1.
    const std::string expected = kernelReference()[skewedPass - 2][1];
    for (const char* run : {"warm-up 1", "run 1", "run 2"})
        EXPECT_NE(report.find(std::string("soft ") + run + ", pass 100, Test 1: printed \""),
                  std::string::npos)
            << run << "\n"
            << report;
    EXPECT_NE(report.find("expected \"" + expected + "\""), std::string::npos) << report;
}

TEST(Tool, RightUnitsExitZeroWithTheirStatistics)
{
    Settings settings = fewRuns();
    settings.units = {"soft"};
    std::ostringstream out, err;
    EXPECT_EQ(runTool(settings, {softMeasuredUnit()}, out, err, false, Glyphs::Ascii), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_NE(out.str().find("verified 2985 printed texts"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(": all right"), std::string::npos) << out.str();
    // The 2 is the number of timed runs: the warm-up's texts are in the 2985, 3 * 199 * 5, but its
    // time is not in the statistics.
    EXPECT_TRUE(std::regex_search(out.str(), std::regex("\nsoft +2 +[0-9.]+ (us|ms|s) ")))
        << out.str();
}

// Counts the changes it is shown.
class CountingDisplay : public ScreenObserver {
public:
    int changes = 0;
    // Counts calls and not cells, so the totals below hold only if a print arrives as one call.
    void cellsChanged(const TextScreen&, int, int) override { ++changes; }
    void consoleRestored(const TextScreen&) override {}
};

// A display behind the checking sees every print of every run, and nothing once the runs are
// over.
TEST(Tool, ADisplayIsShownEveryPrintWhileTheRunsAreChecked)
{
    Settings settings = fewRuns();
    settings.units = {"soft"};
    CountingDisplay display;
    // Needs the qualified name: with the using directive, a bare measure could mean the namespace
    // or the function.
    const MeasureResult result = measure::measure(settings, {softMeasuredUnit()}, &display);
    EXPECT_TRUE(result.allVerified());
    EXPECT_EQ(result.units.at(0).textsVerified, 3u * passCount * textsPerPass);
    EXPECT_EQ(display.changes, 3 * printsPerRun);
    // Printed after the runs to show that the display is no longer told of changes.
    printText("after", LineEnd::No);
    EXPECT_EQ(display.changes, 3 * printsPerRun);
    // The screen is shared, so the text is cleared away for the tests that follow.
    resetTextScreen();
}

TEST(Tool, AProcessorThatCannotBeHadIsAnErrorBeforeAnyRun)
{
    Settings settings = fewRuns();
    settings.units = {"soft"};
    settings.cpu = 100000;
    std::ostringstream out, err;
    EXPECT_EQ(runTool(settings, {softMeasuredUnit()}, out, err, false, Glyphs::Ascii), 2);
    // An empty report shows that the tool stopped before it had anything to say about a run.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "quorivn-measure: --cpu: there is no processor 100000\n");
}

}  // namespace

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include "bench/score.h"
#include "console/formatting.h"
#include "tests/support_lib/output_hold.h"
#include "tests/support_lib/screens.h"
#include "tests/support_lib/target_program.h"
#include "tests/support_lib/terminal_session.h"

namespace {

using namespace e2e;

using target::fakeTimeLibrary;

// A wall clock the test sets while the program runs: libfaketime reads the time from this file
// on every call, frozen at the time written.
class ClockFile {
public:
    ClockFile()
    {
        char name[] = "/tmp/quorivn-clock-XXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        path_ = name;
    }
    ~ClockFile() { std::remove(path_.c_str()); }

    void set(const std::string& time)
    {
        const std::string next = path_ + ".next";
        std::ofstream(next) << time << "\n";
        std::rename(next.c_str(), path_.c_str());  // whole, never half written
    }

    SessionOptions options(const std::string& time)
    {
        set(time);
        SessionOptions options;
        options.output = StandardOutput::Capture;
        options.environment = {std::string("LD_PRELOAD=") + fakeTimeLibrary,
                               "FAKETIME_TIMESTAMP_FILE=" + path_, "FAKETIME_NO_CACHE=1",
                               "FAKETIME_DONT_FAKE_MONOTONIC=1"};
        return options;
    }

private:
    std::string path_;
};

std::string numberText(double value) { return formatNumber(value).str() + " "; }
std::string numberText(std::int16_t value) { return formatNumber(value).str() + " "; }

// The values of the last pass, as they stay after the run, in light cyan.
void expectLastPassShown(TerminalSession& session)
{
    struct Value {
        int row, column;
        std::string text;
    };
    const Value values[] = {
        {5, 15, numberText(std::int16_t{200})},
        {5, 20, numberText(4.64229177031256) },
        {6, 15, numberText(std::int16_t{200})},
        {6, 20, numberText(36.5534057359109) },
        {5, 49, numberText(std::int16_t{200})},
        {5, 54, numberText(20.8506149121955) },
        {6, 49, numberText(std::int16_t{200})},
        {6, 54, numberText(4.39422874922551) },
    };
    for (const auto& v : values) {
        SCOPED_TRACE(::testing::Message() << "row " << v.row << " column " << v.column);
        EXPECT_EQ(session.rowText(v.row).substr(v.column - 1, v.text.size()), v.text);
        EXPECT_EQ(session.cell(v.row, v.column + 1).foreground, 11);
    }
}

bool showsInfoText(TerminalSession& session)
{
    const ExpectedScreen expected = infoScreen();
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            if (session.cell(row, column).code != expected.at(row, column).code) return false;
        }
    }
    return true;
}

// Starts a run at the clock's start time and lets it end at the end time.
bool runBetween(TerminalSession& session, ClockFile& clock, const std::string& end)
{
    OutputHold hold(session.pid());
    if (!hold.held()) return false;
    session.send(keys::f1);
    if (!hold.waitUntilBlocked()) return false;
    clock.set(end);
    hold.release();
    return session.waitForText(17, 19, " seconds  ");
}

struct ScaleCase {
    const char* name;
    const char* start;
    const char* end;
    const char* timeText;
    double factor;
    int row;
    int markerColumn;
};

const ScaleCase scaleCases[] = {
    {"TwoSeconds",     "2026-12-20 10:00:00", "2026-12-20 10:00:02", "  2.00", 20.37, 4, 22},
    {"OneSecond",      "2026-12-20 10:00:00", "2026-12-20 10:00:01", "  1.00", 40.75, 7, 48},
    {"BelowTheScale",  "2026-12-20 14:59:59", "2026-12-20 15:00:40", " 41.00", 0.99,  0, 0 },
 // Across midnight: the clock starts again from 0, and the run counts the day it crossed.
    {"AcrossMidnight", "2026-12-20 23:59:59", "2026-12-21 00:00:01", "  2.00", 20.37, 4, 22},
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

// Each case on both units: the software unit gives the same run, only more slowly.
class TimeOnTheScale : public ::testing::TestWithParam<std::tuple<ScaleCase, bool>> {};

TEST_P(TimeOnTheScale, ShowsFactorStretchAndMarker)
{
    // Named apart, not bound: clang 14 (clang-tidy) does not let a lambda capture a binding.
    const ScaleCase& c = std::get<0>(GetParam());
    const bool software = std::get<1>(GetParam());
    ClockFile clock;
    SessionOptions options = clock.options(c.start);
    if (software) options.environment.emplace_back("NO87=");
    TerminalSession session(options);
    ASSERT_TRUE(waitForMainScreen(session));
    ASSERT_TRUE(runBetween(session, clock, c.end)) << session.rowText(17);
    // The score's texts are checked here against their own words, elsewhere by their names.
    ASSERT_TRUE(
        session.waitForText(11, 9, "Faster than the 4.77mhz XT without an 8087 by a factor of"));
    // The factor may reach the terminal a moment after its caption.
    ASSERT_TRUE(session.waitForText(11, 66, numberText(c.factor))) << session.rowText(11);

    expectLastPassShown(session);
    EXPECT_EQ(session.rowText(17).substr(12, 16), std::string(c.timeText) + " seconds  ");
    EXPECT_EQ(session.cell(17, 13).foreground, 15);
    EXPECT_EQ(session.cell(11, 66).foreground, 15);
    if (c.row == 0) {
        ASSERT_TRUE(session.waitForText(
            13, 9, "For some reason, your machine measures slower than a 4.77mhz XT"));
        EXPECT_EQ(session.cell(13, 9).foreground, 14);
    } else {
        ASSERT_TRUE(session.waitUntil(
            [&](TerminalSession& s) { return s.cell(12, c.markerColumn).code == 219; }));
        EXPECT_EQ(session.rowText(13).substr(6, FactorRange::labelLength),
                  factorRanges[c.row - 1].labelText());
        EXPECT_EQ(session.cell(13, 7).foreground, 15);
        const Cell marker = session.cell(12, c.markerColumn);
        EXPECT_EQ(marker.foreground, 15);
        EXPECT_TRUE(marker.blink);
        // The tick line keeps its other cells.
        EXPECT_NE(session.cell(12, c.markerColumn == 7 ? 8 : 7).code, 219);
    }
    session.send(keys::f10);
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.standardOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(BenchmarkRun, TimeOnTheScale,
                         ::testing::Combine(::testing::ValuesIn(scaleCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Software" : "X87");
                         });

TEST(BenchmarkRun, RunOnAFastClockShowsTheScoreOfTheTimeShown)
{
    // The clock runs a hundred times fast, so the run's few milliseconds become seconds; the
    // time itself depends on the machine, so the score is checked against the time shown.
    SessionOptions options;
    options.fakeTime = "@2026-12-20 10:00:00 x100";
    options.output = StandardOutput::Capture;
    TerminalSession session(options);
    ASSERT_TRUE(waitForMainScreen(session));
    session.send(keys::f1);
    ASSERT_TRUE(session.waitForText(17, 19, " seconds  ", 20s)) << session.rowText(17);
    ASSERT_TRUE(session.waitForText(11, 9, std::string(factorCaption)));
    // Whatever the factor, row 13 is written inside its box after it: a range's label or a
    // message.
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) {
        return s.rowText(13).substr(5, 69).find_first_not_of(' ') != std::string::npos;
    })) << session.screenDump();
    expectLastPassShown(session);

    const double shownTime = std::stod(session.rowText(17).substr(12, 6));
    const double factor = std::stod(session.rowText(11).substr(65, 12));
    ASSERT_GT(shownTime, 0.02);
    // The picture rounds T to hundredths; each reading is a single of hundredths.
    const double most = std::floor(4075 / (shownTime - 0.01)) / 100;
    const double least = std::floor(4075 / (shownTime + 0.01)) / 100;
    EXPECT_GE(factor, least - 1e-9);
    EXPECT_LE(factor, most + 1e-9);

    if (factor < 1) {
        EXPECT_TRUE(session.waitForText(13, 9, std::string(slowMessage)));
    } else if (factor > 301) {
        EXPECT_TRUE(session.waitForText(13, 8, std::string(fastMessage)));
    } else {
        const int row = factor <= 7 ? 1 : static_cast<int>(std::ceil((factor - 1) / 6));
        const double base = 6.0 * row - 5;
        const int column = 7 + std::min(66, static_cast<int>(std::floor((factor - base) * 67 / 6)));
        SCOPED_TRACE(::testing::Message() << "T " << shownTime << " F " << factor);
        ASSERT_TRUE(
            session.waitUntil([&](TerminalSession& s) { return s.cell(12, column).code == 219; }));
        EXPECT_TRUE(session.cell(12, column).blink);
        EXPECT_EQ(session.rowText(13).substr(6, FactorRange::labelLength),
                  factorRanges[row - 1].labelText());
    }
    session.send(keys::f10);
    EXPECT_EQ(session.waitForExit(), 0);
}

// On a clock that stands still the run measures 0 seconds, the fastest time the clock can give:
// the time line, no factor and no marker, the fast-machine message, and the program goes on.
TEST(BenchmarkRun, RunTakingNoTimeShowsTheFastMachineMessage)
{
    for (const bool software : {false, true}) {
        SCOPED_TRACE(software ? "software unit" : "x87");
        SessionOptions options;
        options.fakeTime = "2026-12-20 10:00:00";  // frozen: both readings agree
        options.output = StandardOutput::Capture;
        if (software) options.environment.emplace_back("NO87=");
        TerminalSession session(options);
        ASSERT_TRUE(waitForMainScreen(session));
        session.send(keys::f1);
        // Two spaces after the first exclamation mark.
        ASSERT_TRUE(session.waitForText(
            13, 8, "I didn't think a machine could be this fast!  Graph ends at 301!!"))
            << session.rowText(13) << session.standardOutput();

        expectLastPassShown(session);
        EXPECT_EQ(session.rowText(17).substr(12, 16), "  0.00 seconds  ");
        EXPECT_EQ(session.cell(17, 13).foreground, 15);
        EXPECT_EQ(session.rowText(11).substr(5, 69), std::string(69, ' '));
        EXPECT_EQ(session.cell(13, 8).foreground, 14);
        for (int column = 7; column <= 73; ++column) {
            SCOPED_TRACE(::testing::Message() << "column " << column);
            EXPECT_NE(session.cell(12, column).code, 219);
            EXPECT_FALSE(session.cell(12, column).blink);
        }
        EXPECT_EQ(session.terminalBytes().find("Faster"), std::string::npos);
        // Still in the idle loop: F10 is taken and ends the program as on the main screen.
        session.send(keys::f10);
        EXPECT_EQ(session.waitForExit(), 0);
        EXPECT_EQ(session.standardOutput(), "");
    }
}

TEST(BenchmarkRun, OtherKeysAbandonARunAndF1IsSuspended)
{
    struct Case {
        const char* name;
        std::string_view key;
    };
    const Case cases[] = {
        {"InformationKey", keys::f2 },
        {"QuitKey",        keys::f10}
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClockFile clock;
        TerminalSession session(clock.options("2026-12-20 10:00:00"));
        ASSERT_TRUE(waitForMainScreen(session));
        {
            OutputHold hold(session.pid());
            ASSERT_TRUE(hold.held());
            session.send(keys::f1);
            ASSERT_TRUE(hold.waitUntilBlocked());
            clock.set("2026-12-20 10:00:02");
            session.send(c.key);
            ASSERT_TRUE(hold.waitUntilInputTaken());
        }
        if (c.key == keys::f10) {
            EXPECT_EQ(session.waitForExit(), 0);
        } else {
            // The page's text; the colours of its unpainted cells are whatever the run had set.
            ASSERT_TRUE(session.waitUntil([](TerminalSession& s) { return showsInfoText(s); }))
                << screenDifferences(session, infoScreen());
            session.send(keys::space);
            ASSERT_TRUE(waitForMainScreen(session));
            session.send(keys::f10);
            EXPECT_EQ(session.waitForExit(), 0);
        }
        // No elapsed time and no score was ever drawn: the run was left before its end.
        EXPECT_EQ(session.terminalBytes().find("seconds"), std::string::npos);
        EXPECT_EQ(session.terminalBytes().find("Faster"), std::string::npos);
        EXPECT_EQ(session.standardOutput(), "");
    }
}

// F1 (its trap suspended by the run) and Ctrl+C (an ordinary key) pressed during a run: the run
// goes on to its end and its score, 40.75 / 2 s on the scale, and F1 starts nothing after it.
class KeyDuringARun : public ::testing::TestWithParam<std::string_view> {};

TEST_P(KeyDuringARun, ChangesNothing)
{
    const auto key = GetParam();
    ClockFile clock;
    TerminalSession session(clock.options("2026-12-20 10:00:00"));
    ASSERT_TRUE(waitForMainScreen(session));
    {
        OutputHold hold(session.pid());
        ASSERT_TRUE(hold.held());
        session.send(keys::f1);
        ASSERT_TRUE(hold.waitUntilBlocked());
        clock.set("2026-12-20 10:00:02");
        session.send(key);
        ASSERT_TRUE(hold.waitUntilInputTaken());
    }
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) { return s.cell(12, 22).code == 219; }));
    // The clock stands still now: another run would show "  0.00" on row 17.
    EXPECT_FALSE(session.waitForExit(1s).has_value()) << session.standardOutput();
    session.send(keys::f1);
    EXPECT_FALSE(session.waitForExit(1s).has_value()) << session.standardOutput();
    expectLastPassShown(session);
    EXPECT_EQ(session.rowText(17).substr(12, 16), "  2.00 seconds  ");
    // Drawn texts reach the terminal whole, so their absence elsewhere means something.
    EXPECT_NE(session.terminalBytes().find("Faster"), std::string::npos);
    session.send(keys::f10);
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.standardOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(BenchmarkRun, KeyDuringARun, ::testing::Values(keys::f1, keys::ctrlC),
                         [](const auto& info) { return info.param == keys::f1 ? "F1" : "CtrlC"; });

}  // namespace

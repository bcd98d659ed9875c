#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "bench/score.h"
#include "tests/support_lib/handler_entries.h"
#include "tests/support_lib/output_hold.h"
#include "tests/support_lib/screens.h"
#include "tests/support_lib/target_program.h"
#include "tests/support_lib/terminal_session.h"
#include "tests/window/x_display.h"

namespace {

using namespace e2e;
using namespace std::chrono_literals;
using xwin::ClockCells;
using xwin::Picture;
using xwin::XServer;

constexpr const char* title = "Quorivane " QUORIVN_VERSION;

// A run of a few milliseconds takes seconds on the program's clock, and so puts the marker on
// the scale.
constexpr const char* fastClock = "@2026-12-20 10:00:00 x2000";

SessionOptions inWindow(const XServer& server, std::string fakeTime = "@2026-12-20 09:41:10")
{
    SessionOptions o;
    o.fakeTime = std::move(fakeTime);
    o.output = StandardOutput::Capture;
    o.environment = {"DISPLAY=" + server.name(), "QUORIVN_DISPLAY=window"};
    // As started from the desktop: no standard input to read keys from.
    o.input = StandardInput::Null;
    return o;
}

SessionOptions onTerminal(std::string fakeTime = "@2026-12-20 09:41:10")
{
    SessionOptions o;
    o.fakeTime = std::move(fakeTime);
    o.output = StandardOutput::Capture;
    return o;
}

// The window and the program in it, and the pictures it shows.
class WindowTest : public ::testing::Test {
protected:
    void start(const std::string& fakeTime = "@2026-12-20 09:41:10")
    {
        session_ = std::make_unique<TerminalSession>(inWindow(server_, fakeTime));
        window_ = server_.waitForWindow(title);
        ASSERT_NE(window_, 0u) << "no window; the program's output: " << session_->standardOutput();
    }

    // Waits until the window shows the cells, blinking characters in the phase asked for, and
    // what else the check asks.
    ::testing::AssertionResult shows(
        const xwin::Cells& cells, bool blinkShown, ClockCells clock = ClockCells::Skip,
        std::chrono::milliseconds timeout = 20s,
        const std::function<bool(const Picture&)>& also = [](const Picture&) { return true; })
    {
        const Picture expected = xwin::renderCells(cells, blinkShown);
        Picture last;
        if (server_.waitForPicture(
                window_,
                [&](const Picture& p) {
                    return xwin::pictureDifferences(expected, p, clock).empty() && also(p);
                },
                last, timeout))
            return ::testing::AssertionSuccess();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        xwin::savePicture(last, name + "_shown.ppm");
        xwin::savePicture(expected, name + "_expected.ppm");
        return ::testing::AssertionFailure() << xwin::pictureDifferences(expected, last, clock);
    }

    // The main screen complete and its clock written once, as the terminal tests wait for it:
    // from then on the program's keys are armed.
    ::testing::AssertionResult showsMainScreen()
    {
        return shows(mainScreen().cells, true, ClockCells::Skip, 20s, [](const Picture& p) {
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 9 * 9; ++x)
                    if (p.pixels[static_cast<std::size_t>(y) * 720 + static_cast<std::size_t>(x)] ==
                        0xFFFF55)
                        return true;  // the clock's yellow
            return false;
        });
    }

    XServer server_;
    std::unique_ptr<TerminalSession> session_;
    unsigned long window_ = 0;
};

TEST_F(WindowTest, ShowsTheMainScreenPixelForPixel)
{
    start();
    EXPECT_EQ(server_.title(window_), title);
    ASSERT_TRUE(showsMainScreen());
    const Picture shown = server_.capture(window_);
    EXPECT_EQ(shown.width, 720) << "a 1024 x 768 screen fits one times 720 x 400";
    EXPECT_EQ(shown.height, 400);
    server_.pressKey("F10");
    EXPECT_EQ(session_->waitForExit(), 0);
    EXPECT_EQ(session_->standardOutput(), "");
}

// The same run on the terminal and in the window: the same cells, drawn by the VGA's rules,
// the blinking marker in both of its phases.
TEST_F(WindowTest, ShowsAFinishedRunWithTheMarkerBlinking)
{
    // On the terminal the run is held at its first drawing while the clock file moves on by
    // two seconds.
    char clockPath[] = "/tmp/quorivn-clock-XXXXXX";
    close(mkstemp(clockPath));
    std::ofstream(clockPath) << "2026-12-20 10:00:00\n";
    SessionOptions o = onTerminal("");
    o.environment = {std::string("LD_PRELOAD=") + target::fakeTimeLibrary,
                     std::string("FAKETIME_TIMESTAMP_FILE=") + clockPath, "FAKETIME_NO_CACHE=1",
                     "FAKETIME_DONT_FAKE_MONOTONIC=1"};
    TerminalSession terminal(o);
    ASSERT_TRUE(waitForMainScreen(terminal));
    {
        OutputHold hold(terminal.pid());
        ASSERT_TRUE(hold.held());
        terminal.send(keys::f1);
        ASSERT_TRUE(hold.waitUntilBlocked());
        const std::string next = std::string(clockPath) + ".next";
        std::ofstream(next) << "2026-12-20 10:00:02\n";
        std::rename(next.c_str(), clockPath);
    }
    ASSERT_TRUE(terminal.waitForText(17, 13, "  2.00 seconds", 20s)) << terminal.screenDump();
    std::remove(clockPath);
    ASSERT_TRUE(terminal.waitUntil([](TerminalSession& s) { return s.cell(12, 22).code == 219; }));
    const xwin::Cells run = xwin::cellsOf(terminal);
    ASSERT_TRUE(run[11 * 80 + 21].blink) << "the marker blinks";

    // In the window the clock runs two thousand times fast: the run's time, and so the marker's
    // place, depend on the machine, so the marker is looked for on the scale, and the rows that
    // tell the time and the factor are taken as shown; everything else is the terminal's run.
    start(fastClock);
    ASSERT_TRUE(showsMainScreen());
    server_.pressKey("F1");
    Picture shown;
    ASSERT_TRUE(server_.waitForPicture(
        window_, [&](const Picture& p) { return xwin::cellsShown(p, run, 17, 20, 26); }, shown))
        << "the run's end";
    const e2e::Cell marker = run[11 * 80 + 21];
    int markerColumn = 0;
    xwin::Cells expected = run;
    const auto scale = mainScreen();
    for (int column = 1; column <= 80; ++column)
        expected[static_cast<std::size_t>(11 * 80 + column - 1)] = scale.at(12, column);
    ASSERT_TRUE(server_.waitForPicture(
        window_,
        [&](const Picture& p) {
            for (int column = 7; column <= 73; ++column) {
                xwin::Cells at = expected;
                at[static_cast<std::size_t>(11 * 80 + column - 1)] = marker;
                if (xwin::cellsShown(p, at, 12, 1, 80)) {
                    markerColumn = column;
                    return true;
                }
            }
            return false;
        },
        shown, 5s))
        << "no marker on the scale; the run took "
        << "too long or too short a time for this test";
    expected[static_cast<std::size_t>(11 * 80 + markerColumn - 1)] = marker;
    // The rows of the time and the factor, and the clock, as the window shows them.
    const auto asShown = [](Picture picture, const Picture& now) {
        if (now.width != 720 || now.height != 400) return picture;
        for (const int row : {1, 11, 13, 17})
            for (int y = (row - 1) * 16; y < row * 16; ++y)
                for (int x = 0; x < 720; ++x)
                    if (row != 1 || x < 9 * 9 || x >= 69 * 9) {
                        const std::size_t at =
                            static_cast<std::size_t>(y) * 720 + static_cast<std::size_t>(x);
                        picture.pixels[at] = now.pixels[at];
                    }
        return picture;
    };
    for (const bool blinkShown : {true, false, true}) {
        SCOPED_TRACE(blinkShown ? "marker shown" : "marker hidden");
        Picture last;
        EXPECT_TRUE(server_.waitForPicture(
            window_,
            [&](const Picture& p) {
                return xwin::pictureDifferences(asShown(xwin::renderCells(expected, blinkShown), p),
                                                p)
                    .empty();
            },
            last, 2s))
            << xwin::pictureDifferences(asShown(xwin::renderCells(expected, blinkShown), last),
                                        last);
    }
    server_.pressKey("F10");
    EXPECT_EQ(session_->waitForExit(), 0);
}

TEST_F(WindowTest, ShowsTheInformationPageAndSpaceLeavesIt)
{
    start();
    ASSERT_TRUE(showsMainScreen());
    server_.pressKey("F2");
    ASSERT_TRUE(shows(infoScreen().cells, true, ClockCells::Compare));
    // Ctrl+C is a key like any other: it ends nothing.
    server_.pressKey("c", {"Control_L"});
    EXPECT_FALSE(session_->waitForExit(300ms).has_value());
    server_.pressKey("space");
    EXPECT_TRUE(showsMainScreen());
    server_.pressKey("F10");
    EXPECT_EQ(session_->waitForExit(), 0);
}

// The report of a run-time error and its prompt stand in the window as on the terminal; a key
// typed in the window answers the prompt.
TEST_F(WindowTest, ShowsTheErrorReportAndItsPromptTakesTheWindowsKey)
{
    SessionOptions o = onTerminal();
    o.output = StandardOutput::Terminal;  // the report on the screen, with its prompt
    TerminalSession terminal(o);
    ASSERT_TRUE(waitForMainScreen(terminal));
    ASSERT_TRUE(visitTheInfoPage(terminal, handlerEntryAllowance));
    terminal.send(keys::f2);
    ASSERT_TRUE(terminal.waitUntil([](TerminalSession& s) {
        return s.screenDump().find("Hit any key to return to system") != std::string::npos;
    }));
    const xwin::Cells report = xwin::cellsOf(terminal);

    start();
    for (int visit = 0; visit < handlerEntryAllowance; ++visit) {
        ASSERT_TRUE(showsMainScreen()) << "visit " << visit;
        server_.pressKey("F2");
        ASSERT_TRUE(shows(infoScreen().cells, true, ClockCells::Compare)) << "visit " << visit;
        server_.pressKey("space");
    }
    ASSERT_TRUE(showsMainScreen());
    server_.pressKey("F2");
    ASSERT_TRUE(shows(report, true));
    EXPECT_FALSE(session_->waitForExit(300ms).has_value()) << "the prompt waits";
    server_.pressKey("x");
    EXPECT_EQ(session_->waitForExit(), 255);
    EXPECT_NE(session_->standardOutput().find("Out of stack space in module QUORIVN"),
              std::string::npos)
        << "standard output keeps the report: " << session_->standardOutput();
}

// F1, F2 and F10 with each modifier, typed in the window, do what their xterm sequences do on
// the terminal: the trapped keys are taken whatever modifier is held. On a clock that stands
// still a run measures 0 seconds and shows the fast-machine message at once.
struct FunctionKeyCase {
    const char* key;
    const char* modifier;  // none: ""
    std::string_view terminalBytes;
};
const FunctionKeyCase functionKeyCases[] = {
    {"F1",  "",          "\x1bOP"    },
    {"F1",  "Shift_L",   "\x1b[1;2P" },
    {"F1",  "Control_L", "\x1b[1;5P" },
    {"F1",  "Alt_L",     "\x1b[1;3P" },
    {"F2",  "Shift_L",   "\x1b[1;2Q" },
    {"F2",  "Control_L", "\x1b[1;5Q" },
    {"F2",  "Alt_L",     "\x1b[1;3Q" },
    {"F10", "",          "\x1b[21~"  },
    {"F10", "Shift_L",   "\x1b[21;2~"},
    {"F10", "Control_L", "\x1b[21;5~"},
    {"F10", "Alt_L",     "\x1b[21;3~"},
};

void PrintTo(const FunctionKeyCase& c, std::ostream* out) { *out << c.modifier << ' ' << c.key; }

class FunctionKeyInWindow : public WindowTest,
                            public ::testing::WithParamInterface<FunctionKeyCase> {};

TEST_P(FunctionKeyInWindow, DoesWhatTheTerminalsKeyDoes)
{
    const auto& c = GetParam();
    constexpr const char* stoppedClock = "2026-12-20 10:00:00";
    const bool ends = std::string_view(c.key) == "F10";
    std::vector<std::string_view> modifiers;
    if (*c.modifier != 0) modifiers.emplace_back(c.modifier);

    xwin::Cells after{};
    if (!ends) {
        TerminalSession terminal(onTerminal(stoppedClock));
        ASSERT_TRUE(waitForMainScreen(terminal));
        terminal.send(c.terminalBytes);
        const bool run = std::string_view(c.key) == "F1";
        ASSERT_TRUE(run ? terminal.waitForText(13, 8, std::string(fastMessage))
                        : terminal.waitForText(22, 12, "***  Hit The SPACE BAR To Continue  ***"))
            << terminal.screenDump();
        after = xwin::cellsOf(terminal);
        if (!run) {
            terminal.send(keys::space);
            ASSERT_TRUE(waitForMainScreen(terminal));
        }
        terminal.send(keys::f10);
        ASSERT_EQ(terminal.waitForExit(), 0);
    }

    start(stoppedClock);
    ASSERT_TRUE(showsMainScreen());
    server_.pressKey(c.key, modifiers);
    if (ends) {
        EXPECT_EQ(session_->waitForExit(), 0);
        return;
    }
    EXPECT_TRUE(shows(after, true));
    if (std::string_view(c.key) == "F2") {
        server_.pressKey("space");
        EXPECT_TRUE(showsMainScreen());
    }
    server_.pressKey("F10");
    EXPECT_EQ(session_->waitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, FunctionKeyInWindow, ::testing::ValuesIn(functionKeyCases),
                         [](const auto& info) {
                             std::string name = info.param.modifier;
                             if (!name.empty()) name.resize(name.size() - 2);  // "_L"
                             return name + info.param.key;
                         });

// Ctrl+C and the space bar on the main screen are keys like any other: nothing ends, nothing
// changes.
TEST_F(WindowTest, CtrlCAndSpaceEndNothing)
{
    start();
    ASSERT_TRUE(showsMainScreen());
    server_.pressKey("c", {"Control_L"});
    server_.pressKey("space");
    EXPECT_FALSE(session_->waitForExit(500ms).has_value());
    EXPECT_TRUE(showsMainScreen());
    server_.pressKey("F10");
    EXPECT_EQ(session_->waitForExit(), 0);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramAsAHangUp)
{
    start();
    ASSERT_TRUE(showsMainScreen());
    const auto before = std::chrono::steady_clock::now();
    server_.closeWindow(window_);
    EXPECT_EQ(session_->waitForExit(5s), 128 + SIGHUP);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(session_->standardOutput(), "");
}

TEST_F(WindowTest, TheDisplayServerGoingAwayEndsTheProgramAsAHangUp)
{
    start();
    ASSERT_TRUE(showsMainScreen());
    server_.kill();
    EXPECT_EQ(session_->waitForExit(5s), 128 + SIGHUP);
}

// Without a controlling terminal (as from the desktop) and without QUORIVN_DISPLAY, a display
// server named by DISPLAY gets the window.
TEST(WindowChoice, TheWindowIsChosenWithoutATerminalWhereThereIsADisplayServer)
{
    XServer server;
    SessionOptions o = onTerminal();
    o.command = {"/usr/bin/setsid", "--wait", QUORIVN_BINARY};
    o.input = StandardInput::Null;
    o.environment = {"DISPLAY=" + server.name()};
    TerminalSession session(o);
    const unsigned long window = server.waitForWindow(title);
    ASSERT_NE(window, 0u) << session.standardOutput();
    Picture last;
    const Picture expected = xwin::renderCells(mainScreen().cells, true);
    EXPECT_TRUE(server.waitForPicture(
        window, [&](const Picture& p) { return xwin::pictureDifferences(expected, p).empty(); },
        last));
    server.closeWindow(window);
    // setsid reports its child's death by a signal as 1.
    EXPECT_TRUE(session.waitForExit().has_value());
}

TEST(WindowChoice, NoDisplayServerFailsAsAMissingTerminalDoes)
{
    SessionOptions o = onTerminal();
    o.environment = {"QUORIVN_DISPLAY=window", "DISPLAY=:99999"};
    TerminalSession session(o);
    EXPECT_EQ(session.waitForExit(), 255);
    EXPECT_NE(session.standardOutput().find("run-time error R6101"), std::string::npos)
        << session.standardOutput();
}

// With a terminal the program stays on it, a display server or not; QUORIVN_DISPLAY=terminal
// too.
TEST(WindowChoice, TheTerminalIsChosenWhereThereIsOne)
{
    XServer server;
    for (const char* choice : {"", "terminal"}) {
        SCOPED_TRACE(choice);
        SessionOptions o = onTerminal();
        o.environment = {"DISPLAY=" + server.name()};
        if (*choice != 0) o.environment.push_back(std::string("QUORIVN_DISPLAY=") + choice);
        TerminalSession session(o);
        ASSERT_TRUE(waitForMainScreen(session));
        EXPECT_EQ(server.waitForWindow(title, 300ms), 0u);
        session.send(keys::f10);
        EXPECT_EQ(session.waitForExit(), 0);
    }
}

}  // namespace

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

#include "tests/support_lib/handler_entries.h"
#include "tests/support_lib/screens.h"
#include "tests/support_lib/terminal_session.h"

namespace {

using namespace e2e;

const std::string stackReportStart = "\r\nOut of stack space in module QUORIVN  at address ";
// The address may be any two groups of four hexadecimal digits. Matched against a whole output,
// the pattern allows nothing before or after the report.
const std::regex stackReport(
    "\r\nOut of stack space in module QUORIVN  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");

SessionOptions runningClock()
{
    SessionOptions o;
    o.fakeTime = "@2026-12-20 09:41:10";
    return o;
}

// The 92nd handler entry, here F2's, reported instead.
bool reachTheHandlerEntryLimit(TerminalSession& session)
{
    // Uses up the whole allowance first, so that the next key is the one too many. The function
    // returns without waiting for the report; callers wait for the exit or the prompt.
    if (!visitTheInfoPage(session, handlerEntryAllowance)) return false;
    session.send(keys::f2);
    return true;
}

// The last colour change the program sent is a reset to the terminal's defaults.
bool coloursReset(TerminalSession& session)
{
    const auto& bytes = session.terminalBytes();
    static const std::regex sgr("\x1b\\[([0-9;]*)m");
    // Stays "none" when no colour sequence was sent at all, which counts as not reset. An empty
    // parameter means the same as 0: "1;44" followed by "" passes, while a last "0;37" does not.
    std::string last = "none";
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), sgr);
         it != std::sregex_iterator(); ++it)
        last = (*it)[1];
    return last.empty() || last == "0";
}

void expectTerminalHandedBack(TerminalSession& session)
{
    EXPECT_TRUE(sameModes(session.terminalModes(), session.initialModes()));
    EXPECT_TRUE(session.cursorVisible());
    EXPECT_TRUE(coloursReset(session));
}

TEST(RuntimeErrorReport, GoesToRedirectedOutputWithoutAPrompt)
{
    SessionOptions o = runningClock();
    o.output = StandardOutput::Capture;
    TerminalSession session(o);
    ASSERT_TRUE(waitForMainScreen(session));
    ASSERT_TRUE(reachTheHandlerEntryLimit(session));
    ASSERT_EQ(session.waitForExit(20s), 255);
    // The whole output has to match, so a prompt after the report would fail here.
    EXPECT_TRUE(std::regex_match(session.standardOutput(), stackReport))
        << session.standardOutput();
    // The report took the place of the 92nd page.
    EXPECT_EQ(session.rowText(22).find("SPACE BAR"), std::string::npos);
    expectTerminalHandedBack(session);
}

// The row where a text stands from column 1, 0 when none.
int rowStarting(TerminalSession& session, const std::string& text)
{
    for (int row = 1; row <= 25; ++row)
        if (session.rowText(row).compare(0, text.size(), text) == 0) return row;
    return 0;
}

// On the terminal the report and the prompt are part of what the program shows, written at the
// cursor as the PC's teletype does: a redraw after a resize keeps them.
TEST(RuntimeErrorReport, OnTheTerminalPromptsSurvivesAResizeAndOnlyAnOrdinaryKeyEndsIt)
{
    const std::string report = stackReportStart.substr(2);
    const std::string prompt = "Hit any key to return to system";
    TerminalSession session(runningClock());
    ASSERT_TRUE(waitForMainScreen(session));
    ASSERT_TRUE(reachTheHandlerEntryLimit(session));
    ASSERT_TRUE(session.waitUntil([&](TerminalSession& s) { return rowStarting(s, prompt) != 0; }))
        << session.screenDump();
    const int reportRow = rowStarting(session, report);
    ASSERT_NE(reportRow, 0) << session.screenDump();
    EXPECT_TRUE(std::regex_match(session.rowText(reportRow).substr(report.size(), 9),
                                 std::regex("[0-9A-F]{4}:[0-9A-F]{4}")));
    // A line end, then the prompt's own: one row lies between them.
    EXPECT_EQ(rowStarting(session, prompt), reportRow + 2);

    session.resize(30, 100);
    session.resize(25, 80);
    ASSERT_TRUE(session.waitUntil([&](TerminalSession& s) {
        return rowStarting(s, report) == reportRow && rowStarting(s, prompt) == reportRow + 2 &&
               s.rowText(reportRow + 2).compare(0, prompt.size(), prompt) == 0;
    })) << session.screenDump();

    // The trapped keys are read and do not answer: the program is still there to read the x.
    for (const auto key : {keys::f1, keys::f2, keys::f10}) session.send(key);
    ASSERT_TRUE(session.waitUntilInputTaken());
    session.send("x");
    ASSERT_EQ(session.waitForExit(), 255);
    EXPECT_EQ(session.unreadInput(), 0) << "a trapped key answered the prompt";
    expectTerminalHandedBack(session);
    // The shell goes on below the prompt.
    EXPECT_EQ(session.cursorRow(), std::min(reportRow + 3, 25));
    EXPECT_EQ(session.cursorColumn(), 1);
}

TEST(ProgramEnd, EveryWayOutHandsTheTerminalBack)
{
    struct Case {
        const char* name;
        std::string_view key;  // sent on the main screen; empty: a signal instead
        int signal;
        // For a signal this is 128 plus its number, as shells report it: SIGTERM is 15, which
        // gives 143.
        int exitCode;
    };
    const Case cases[] = {
        {"F10",              keys::f10, 0,       0            },
        {"SIGTERM",          "",        SIGTERM, 128 + SIGTERM},
        {"SIGHUP",           "",        SIGHUP,  128 + SIGHUP },
        {"SIGINT from kill", "",        SIGINT,  128 + SIGINT },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionOptions o;
        o.fakeTime = "@2026-12-20 09:41:10";
        o.output = StandardOutput::Capture;
        TerminalSession session(o);
        ASSERT_TRUE(waitForMainScreen(session));
        // A signal number of 0 marks the case that is ended by its key.
        if (c.signal != 0)
            ::kill(session.pid(), c.signal);
        else
            session.send(c.key);
        ASSERT_EQ(session.waitForExit(), c.exitCode);
        EXPECT_EQ(session.standardOutput(), "");
        expectTerminalHandedBack(session);
    }
}

TEST(ProgramEnd, EndOfRedirectedInputHandsTheTerminalBack)
{
    // The process number keeps test processes that run at the same time from sharing the file.
    const std::string path =
        ::testing::TempDir() + "quorivn_empty_input_" + std::to_string(::getpid());
    // Opening for writing and closing at once leaves an empty file, so the program's input is at
    // its end from the first read.
    std::ofstream(path).close();
    SessionOptions o;
    o.input = StandardInput::File;
    o.inputPath = path;
    o.output = StandardOutput::Capture;
    TerminalSession session(o);
    ASSERT_TRUE(waitForMainScreen(session));
    session.send(keys::f2);
    ASSERT_EQ(session.waitForExit(), 0);
    expectTerminalHandedBack(session);
    std::remove(path.c_str());
}

TEST(ProgramEnd, WithoutATerminalTheStartUpFailureIsReported)
{
    SessionOptions o;
    // setsid starts the program in a session without a controlling terminal, and --wait makes it
    // return the program's own exit code.
    o.command = {"/usr/bin/setsid", "--wait", QUORIVN_BINARY};
    o.output = StandardOutput::Capture;
    TerminalSession session(o);
    const auto code = session.waitForExit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 255);
    // The reason after the dash may be any text, but a dot does not match a line end, so it has to
    // fit on one line.
    EXPECT_TRUE(std::regex_match(session.standardOutput(),
                                 std::regex("\r\nrun-time error R6101\r\n- .+\r\n")))
        << session.standardOutput();
}

}  // namespace

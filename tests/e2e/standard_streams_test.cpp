#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

#include "tests/support_lib/handler_entries.h"
#include "tests/support_lib/screens.h"
#include "tests/support_lib/target_program.h"
#include "tests/support_lib/terminal_session.h"

namespace {

using namespace e2e;

void expectTerminalHandedBack(TerminalSession& session)
{
    EXPECT_TRUE(sameModes(session.terminalModes(), session.initialModes()));
    EXPECT_TRUE(session.cursorVisible());
}

// A standard output whose reader has gone: the program goes on and ends as it would have, with
// its own exit code and the terminal restored, never by SIGPIPE.
TEST(ClosedPipe, AtStartUpTheProgramGoesOnAndEndsNormally)
{
    SessionOptions o;
    o.environment = {"NO87=OFF"};
    o.output = StandardOutput::Capture;
    TerminalSession session(o);
    session.closeStandardOutput();  // `| true`: gone before the echo
    ASSERT_TRUE(waitForMainScreen(session));
    session.send(keys::f10);
    ASSERT_EQ(session.waitForExit(), 0);
    expectTerminalHandedBack(session);
}

TEST(ClosedPipe, AReportEndsWithItsExitCode)
{
    SessionOptions o;
    o.environment = {"NO87=OFF"};
    o.output = StandardOutput::Capture;
    o.fakeTime = "@2026-12-20 09:41:10";
    TerminalSession session(o);
    // `| head -1`: the echo's line is read, then the reader goes.
    ASSERT_TRUE(
        session.waitUntil([](TerminalSession& s) { return s.standardOutput() == "OFF\r\n"; }));
    session.closeStandardOutput();
    ASSERT_TRUE(waitForMainScreen(session));
    ASSERT_TRUE(visitTheInfoPage(session, handlerEntryAllowance)) << session.screenDump();
    session.send(keys::f2);  // the 92nd entry: "Out of stack space"
    ASSERT_EQ(session.waitForExit(), 255);
    expectTerminalHandedBack(session);
}

// A NO87 value larger than a pipe holds, and a reader that reads nothing: the echo waits, with
// the terminal not yet taken, so a signal or Ctrl+C ends the program and leaves the terminal as
// it was. The echo is the program's only output there: once the pipe is full, it has begun and
// cannot end.
TEST(FullPipe, TheEchoThatWaitsCanBeEnded)
{
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "Ctrl+C" : "SIGTERM");
        SessionOptions o;
        o.environment = {"NO87=" + std::string(100 * 1024, 'x')};
        o.output = StandardOutput::Unread;
        TerminalSession session(o);
        ASSERT_TRUE(session.waitUntil([](TerminalSession& s) { return s.standardOutputFull(); }));
        EXPECT_TRUE(sameModes(session.terminalModes(), session.initialModes()));
        if (typed)
            session.send(keys::ctrlC);
        else
            ::kill(session.pid(), SIGTERM);
        ASSERT_EQ(session.waitForExit(5s), 128 + (typed ? SIGINT : SIGTERM));
        expectTerminalHandedBack(session);
    }
}

std::string linkOf(int pid, int descriptor)
{
    char target[256] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(descriptor);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
}

// Standard descriptors that are closed at start are opened on /dev/null, so that neither the
// terminal nor anything else the program opens takes their numbers: nothing of the program
// lands on the terminal through descriptor 1 or 2.
TEST(ClosedDescriptors, AreOpenedOnDevNull)
{
    struct Case {
        const char* redirection;
        std::vector<int> closed;
    };
    const Case cases[] = {
        {">&-",          {1}      },
        {"<&- >&- 2>&-", {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirection);
        SessionOptions o;
        o.command = {"/bin/sh", "-c", std::string("exec \"$@\" ") + c.redirection, "sh",
                     QUORIVN_BINARY};
        o.environment = {"NO87=OFF"};
        TerminalSession session(o);
        ASSERT_TRUE(waitForMainScreen(session));
        for (const int descriptor : c.closed)
            EXPECT_EQ(linkOf(session.pid(), descriptor), "/dev/null") << descriptor;
        session.send(keys::f10);
        ASSERT_EQ(session.waitForExit(), 0);
        EXPECT_EQ(session.terminalBytes().find("OFF"), std::string::npos)
            << "the echo reached the terminal";
        expectTerminalHandedBack(session);
    }
}

}  // namespace

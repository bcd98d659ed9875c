#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include "tests/support_lib/handler_entries.h"
#include "tests/support_lib/screens.h"
#include "tests/support_lib/terminal_session.h"

namespace {

using namespace e2e;

// The leading @ lets the clock run on from the given time; without it the time would stand still.
SessionOptions options()
{
    SessionOptions o;
    o.fakeTime = "@2026-12-20 09:41:10";
    o.output = StandardOutput::Capture;
    return o;
}

// Polls until no cell differs from the expected page. The parameter is the foreground colour
// expected in cleared cells: 14 once the clock has set yellow, 7 when the page opens before that.
bool waitForInfoScreen(TerminalSession& session, std::uint8_t clearedForeground = 14)
{
    const auto expected = infoScreen(clearedForeground);
    return session.waitUntil(
        [&](TerminalSession& s) { return screenDifferences(s, expected).empty(); });
}

TEST(InfoScreen, ShowsThePageAndOnlySpaceLeavesItForAFreshMainScreen)
{
    TerminalSession session(options());
    ASSERT_TRUE(waitForMainScreen(session));
    session.send(keys::f2);
    ASSERT_TRUE(waitForInfoScreen(session)) << screenDifferences(session, infoScreen());
    EXPECT_FALSE(session.cursorVisible());

    for (const std::string_view key :
         {std::string_view("q"), keys::enter, keys::escape, keys::f1, keys::f10, keys::ctrlC}) {
        session.send(key);
    }
    // Every key is taken and dropped; the page stays as it is and the program runs on: the
    // space after them still leaves the page.
    ASSERT_TRUE(session.waitUntilInputTaken());
    EXPECT_EQ(screenDifferences(session, infoScreen()), "");

    session.send(keys::space);
    ASSERT_TRUE(waitForMainScreen(session));
    EXPECT_EQ(screenDifferences(session, mainScreen(), Clock::Skip), "");
    // F1 and F10 pressed on the page were not remembered: F2 brings the page, with no run and
    // no end before it.
    session.send(keys::f2);
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) { return pagesShown(s) == 2; }));
    EXPECT_EQ(session.terminalBytes().find(" seconds"), std::string::npos);
    ASSERT_TRUE(waitForInfoScreen(session)) << screenDifferences(session, infoScreen());
    session.send(keys::space);
    ASSERT_TRUE(waitForMainScreen(session));
    session.send(keys::f10);
    EXPECT_EQ(session.waitForExit(), 0);
}

TEST(InfoScreen, FunctionTwoPressedOnThePageBringsItBackOnce)
{
    TerminalSession session(options());
    ASSERT_TRUE(waitForMainScreen(session));
    session.send(keys::f2);
    ASSERT_TRUE(waitForInfoScreen(session));
    session.send(keys::f2);
    session.send(keys::f2);
    session.send(keys::f2);
    session.send(keys::space);
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) { return pagesShown(s) == 2; }));
    // Entered right after F2 is armed again, before the clock has set yellow.
    ASSERT_TRUE(waitForInfoScreen(session, 7)) << screenDifferences(session, infoScreen(7));
    session.send(keys::space);
    ASSERT_TRUE(waitForMainScreen(session));
    // No third page: F10 after the space ends the program with no page before it.
    session.send(keys::f10);
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(pagesShown(session), 2);
}

// Typed characters stay queued until a page reads them. The first page takes "a", "b" and the
// space, which ends it; "c" is left for the second page, which drops it and goes on waiting.
TEST(InfoScreen, KeysTypedOnTheMainScreenWaitForTheNextPage)
{
    TerminalSession session(options());
    ASSERT_TRUE(waitForMainScreen(session));
    session.send("ab c");  // the space ends the next page at once
    session.send(keys::f2);
    // This page closes by itself at once, so its picture might be missed; the count can't be.
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) { return pagesShown(s) == 1; }));
    ASSERT_TRUE(waitForMainScreen(session));
    session.send(keys::f2);  // "c" is left: this page waits
    ASSERT_TRUE(waitForInfoScreen(session));
    session.send(keys::space);
    ASSERT_TRUE(waitForMainScreen(session));
    session.send(keys::f10);
    EXPECT_EQ(session.waitForExit(), 0);
}

// Standard input comes from a file here while F2 still arrives through the terminal: the page
// reads its characters from the file.
class RedirectedInput : public ::testing::Test {
protected:
    // Its own file per test and process: ctest runs the tests side by side.
    std::string path = ::testing::TempDir() + "quorivn_input_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                       std::to_string(::getpid());
    // The temporary stream closes at the end of the statement, so the content is in the file
    // before a session starts.
    void write(std::string_view content) { std::ofstream(path, std::ios::binary) << content; }
    void TearDown() override { std::remove(path.c_str()); }
};

// The content holds no space, so the page reads through to the end of the file and the program
// ends with code 0 and the cursor shown again.
TEST_F(RedirectedInput, EndOfInputOnThePageEndsTheProgramSilently)
{
    write("xyz\r\n");
    auto o = options();
    o.input = StandardInput::File;
    o.inputPath = path;
    TerminalSession session(o);
    ASSERT_TRUE(waitForMainScreen(session));
    session.send(keys::f2);
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.standardOutput(), "");
    EXPECT_TRUE(session.cursorVisible());
}

TEST_F(RedirectedInput, ASpaceInTheInputEndsTheWait)
{
    write("x y");
    auto o = options();
    o.input = StandardInput::File;
    o.inputPath = path;
    TerminalSession session(o);
    ASSERT_TRUE(waitForMainScreen(session));
    session.send(keys::f2);
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) { return pagesShown(s) == 1; }));
    ASSERT_TRUE(waitForMainScreen(session));
    session.send(keys::f2);  // reads "y", then the end of the input
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.standardOutput(), "");
}

// Every handler entry is kept for the rest of the run: 91 visits succeed, the 92nd entry is
// reported instead, whichever key it is for.
class HandlerEntries : public ::testing::TestWithParam<std::string_view> {};

// The allowance is spent on visits first, then one more key is sent. Even F10 must then end with
// 255 instead of its usual 0, and the page count must not rise.
TEST_P(HandlerEntries, TheNinetySecondEntryEndsWithOutOfStackSpace)
{
    TerminalSession session(options());
    ASSERT_TRUE(waitForMainScreen(session));
    ASSERT_TRUE(visitTheInfoPage(session, handlerEntryAllowance)) << session.screenDump();
    EXPECT_EQ(pagesShown(session), handlerEntryAllowance);
    session.send(GetParam());
    ASSERT_EQ(session.waitForExit(), 255);
    // The address may vary, so just its form is checked; regex_match also demands that nothing
    // else was printed.
    const std::regex report(
        "\r\nOut of stack space in module QUORIVN  at address "
        "[0-9A-F]{4}:[0-9A-F]{4}\r\n");
    EXPECT_TRUE(std::regex_match(session.standardOutput(), report)) << session.standardOutput();
    EXPECT_EQ(pagesShown(session), handlerEntryAllowance);
}

// The parameters are key sequences, which can't serve as test names, so readable ones are given.
INSTANTIATE_TEST_SUITE_P(LastKey, HandlerEntries, ::testing::Values(keys::f2, keys::f10),
                         [](const auto& info) { return info.param == keys::f2 ? "F2" : "F10"; });

}  // namespace

/*
 * Starts small programs on a pseudo-terminal and compares what the session reports (cells, raw
 * bytes, captured output, exit status, terminal modes) with what those programs are known to
 * produce. A test fills in SessionOptions, often through shell(), and hands them to a
 * TerminalSession, which runs the command. Output arrives while the test runs, so a test waits for
 * text, a condition or the exit before it looks at the result. Scripts ending in a sleep are still
 * running while they are inspected, because a wait gives up once the program has ended. Rows and
 * columns count from 1.
 */
#include "tests/support_lib/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

// The end-to-end driver itself, checked with the shell's own tools as the program under test.
namespace {

using e2e::Cell;
using e2e::SessionOptions;
using e2e::TerminalSession;

SessionOptions shell(const std::string& script)
{
    SessionOptions options;
    options.command = {"/bin/sh", "-c", script};
    return options;
}

TEST(TerminalSession, MapsAnsiColoursBackToPcColours)
{
    // ANSI red (1) is PC colour 4, ANSI blue (4) is PC colour 1; 90-97 are the bright ones.
    TerminalSession session(shell(R"(printf '\033[31;44mA\033[94;47;5mB\033[0mC'; sleep 5)"));
    // Waiting for the last character as well means that all three cells have been drawn before
    // their colours are read.
    ASSERT_TRUE(session.waitForText(1, 1, "ABC")) << session.screenDump();
    const Cell a = session.cell(1, 1);
    EXPECT_EQ(a.foreground, 4);
    EXPECT_EQ(a.background, 1);
    EXPECT_FALSE(a.blink);
    const Cell b = session.cell(1, 2);
    // 94 is bright blue: ANSI blue (4) becomes PC colour 1, and brightness adds 8, giving 9. White
    // (47) is 7 in both orders.
    EXPECT_EQ(b.foreground, 9);
    EXPECT_EQ(b.background, 7);
    EXPECT_TRUE(b.blink);
    // After the reset the cell has no colour of its own and must read as light grey on black, 7 on
    // 0.
    const Cell c = session.cell(1, 3);
    EXPECT_EQ(c.foreground, 7);
    EXPECT_EQ(c.background, 0);
}

// The PC palette is built from the levels 0, 85, 170 and 255. Colour 6 is the irregular one: its
// green is 85 rather than 170, which makes it brown, so a mapping that works by bits alone would
// miss it.
TEST(TerminalSession, MapsTrueColourPaletteBackToPcColours)
{
    TerminalSession session(
        shell(R"(printf '\033[38;2;170;85;0;48;2;0;0;170mX\033[38;2;85;255;255mY'; sleep 5)"));
    ASSERT_TRUE(session.waitForText(1, 1, "XY")) << session.screenDump();
    EXPECT_EQ(session.cell(1, 1).foreground, 6);
    EXPECT_EQ(session.cell(1, 1).background, 1);
    EXPECT_EQ(session.cell(1, 2).foreground, 11);
}

TEST(TerminalSession, MapsUnicodeGlyphsBackToCodePage437)
{
    // The octal escapes are the UTF-8 bytes of U+2550, U+2588 and U+263A, followed by a plain
    // space. The space and the untouched cell after it must both read as 32.
    TerminalSession session(shell(R"(printf '\342\225\220\342\226\210\342\230\272 '; sleep 5)"));
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) { return s.cell(1, 1).code == 205; }))
        << session.screenDump();
    EXPECT_EQ(session.cell(1, 2).code, 219);  // full block
    EXPECT_EQ(session.cell(1, 3).code, 1);    // smiling face
    EXPECT_EQ(session.cell(1, 4).code, 32);
    EXPECT_EQ(session.cell(1, 5).code, 32);  // never written
}

TEST(TerminalSession, ReadsACharacterSplitBetweenTwoReads)
{
    // A box line after plain text, its three bytes arriving in two reads, as a terminal whose
    // output was held back gives them.
    TerminalSession session(shell("sleep 5"));
    session.writeFromOutside("A\xE2");
    // The lone lead byte must have been taken in before the rest is sent; otherwise both parts
    // could arrive in a single read and the split would go untested.
    ASSERT_TRUE(session.waitUntil(
        [](TerminalSession& s) { return s.terminalBytes().find("A\xE2") != std::string::npos; }));
    // The literal is in two pieces because B is a hexadecimal digit and would otherwise be read as
    // part of the \x80 escape.
    session.writeFromOutside(
        "\x94\x80"
        "B");
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) { return s.cell(1, 3).code == 'B'; }))
        << session.screenDump();
    EXPECT_EQ(session.cell(1, 1).code, 'A');
    EXPECT_EQ(session.cell(1, 2).code, 196);  // the single horizontal line
}

TEST(TerminalSession, ReportsExitCodesAndSignals)
{
    struct Case {
        const char* script;
        int exitCode;
    };
    // Death by a signal is reported in the shell's manner, as 128 plus the signal's number:
    // SIGKILL (9) gives 137. In the scripts $$ is the shell itself, so the signal hits the program
    // the session started.
    const Case cases[] = {
        {"exit 0",        0            },
        {"exit 3",        3            },
        {"exit 255",      255          },
        {"kill -9 $$",    128 + SIGKILL},
        {"kill -SEGV $$", 128 + SIGSEGV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        TerminalSession session(shell(c.script));
        EXPECT_EQ(session.waitForExit(), c.exitCode);
    }
}

TEST(TerminalSession, WaitForExitTimesOutOnARunningProgram)
{
    TerminalSession session(shell("sleep 30"));
    EXPECT_EQ(session.waitForExit(std::chrono::milliseconds(100)), std::nullopt);
    // The destructor ends it.
}

TEST(TerminalSession, WaitUntilGivesUpOnceTheProgramHasEnded)
{
    TerminalSession session(shell("printf done"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session.waitForText(1, 1, "never", std::chrono::seconds(20)));
    // The wait was allowed 20 seconds, so ending within 5 shows that it noticed the program's end
    // and did not run into its own limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The screen can still be read after the program has gone.
    EXPECT_EQ(session.rowText(1).substr(0, 4), "done");
}

TEST(TerminalSession, TakesInEveryByteWrittenJustBeforeTheEndAndNothingMore)
{
    // More than the terminal's buffer holds, so that the program is still writing the last of
    // it when its end is seen; the end marker the session sends behind it must not show.
    TerminalSession session(
        shell("head -c 300000 /dev/zero | tr '\\0' x; printf '\\033[1;1HLAST'"));
    ASSERT_EQ(session.waitForExit(), 0);
    const std::string& bytes = session.terminalBytes();
    // The 10 bytes are the cursor move, ESC [1;1H (6 bytes), and LAST (4). An end marker left in,
    // or a tail lost, would change the sum.
    EXPECT_EQ(bytes.size(), 300000u + 10u);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "LAST");
    EXPECT_EQ(session.rowText(1).substr(0, 4), "LAST");
    EXPECT_EQ(session.rowText(2).substr(0, 4), "xxxx");
}

TEST(TerminalSession, SeparatesStandardOutputFromTheTerminal)
{
    // Opening /dev/tty reaches the controlling terminal even though standard output is redirected,
    // so the two texts must come back by separate routes.
    SessionOptions options = shell("echo out; printf screen >/dev/tty");
    options.output = e2e::StandardOutput::Capture;
    TerminalSession session(options);
    ASSERT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.standardOutput(), "out\n");
    EXPECT_EQ(session.rowText(1).substr(0, 6), "screen");
    EXPECT_EQ(session.terminalBytes(), "screen");
}

TEST(TerminalSession, TakesStandardInputFromAFileOrNothing)
{
    // mkstemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/terminal_session_inputXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    close(fd);

    // The -t 0 test proves that standard input is the file itself, not the terminal with the
    // file's contents typed into it.
    SessionOptions fromFile = shell("cat; [ -t 0 ] || echo ' not a terminal'");
    fromFile.input = e2e::StandardInput::File;
    fromFile.inputPath = path;
    fromFile.output = e2e::StandardOutput::Capture;
    TerminalSession first(fromFile);
    ASSERT_EQ(first.waitForExit(), 0);
    EXPECT_EQ(first.standardOutput(), "abc not a terminal\n");
    unlink(path);

    // With null input cat meets the end of file at once; if it were left on the terminal, it would
    // wait for keys and the script would not reach its echo.
    SessionOptions fromNothing = shell("cat; echo end");
    fromNothing.input = e2e::StandardInput::Null;
    fromNothing.output = e2e::StandardOutput::Capture;
    TerminalSession second(fromNothing);
    ASSERT_EQ(second.waitForExit(), 0);
    EXPECT_EQ(second.standardOutput(), "end\n");
}

TEST(TerminalSession, SendsKeysToTheProgram)
{
    TerminalSession session(shell("read line; printf '[%s]' \"$line\" >/dev/tty; sleep 5"));
    // The terminal's input mode turns the carriage return into the newline that completes the
    // shell's read. The brackets in the answer tell it from the terminal's echo of the typed keys.
    session.send("hello\r");
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) {
        return s.terminalBytes().find("[hello]") != std::string::npos;
    })) << session.terminalBytes();
}

TEST(TerminalSession, GivesACleanEnvironment)
{
    SessionOptions options;
    options.command = {"env"};  // not through the shell, which would fold the duplicates
    options.output = e2e::StandardOutput::Capture;
    options.term = "vt100";
    options.colorTerm = "truecolor";
    options.environment = {"LANG=C", "NO87=1", "NO87=2"};
    TerminalSession session(options);
    ASSERT_EQ(session.waitForExit(), 0);
    const std::string env = session.standardOutput();
    for (const char* expected : {"\nLANG=C\n", "\nTERM=vt100\n", "\nCOLORTERM=truecolor\n",
                                 "\nNO87=1\nNO87=2\n", "\nHOME="}) {
        // The newline put in front lets the first variable match too, so that the expected strings
        // can be anchored at the start of a line. The NO87 pair checks that duplicates are passed
        // on, in order.
        EXPECT_NE(("\n" + env).find(expected), std::string::npos) << expected << " in " << env;
    }
    EXPECT_EQ(env.find("LANG=C.UTF-8"), std::string::npos);
    EXPECT_EQ(env.find("FAKETIME"), std::string::npos);
}

// Keys sent stay unread until the program reads them; the wait ends once it has read them all.
// The shell reads nothing until the test opens and closes the pipe it waits on; then dd, in
// its place, reads the keys.
TEST(TerminalSession, TellsTheKeysTheProgramHasNotReadYet)
{
    // The process id keeps test processes running at the same time from sharing a pipe.
    const std::string pipe =
        std::filesystem::temp_directory_path() / ("session-keys-" + std::to_string(getpid()));
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    TerminalSession session(shell("stty raw -echo; printf R; cat '" + pipe +
                                  "' >/dev/null; exec dd bs=1 count=5 of=/dev/null 2>/dev/null"));
    // R is printed after stty, so seeing it means that raw mode is on. The keys contain no
    // newline, and in line mode dd would not be given them.
    ASSERT_TRUE(session.waitForText(1, 1, "R"));
    session.send("abcde");
    EXPECT_TRUE(session.waitUntil([](TerminalSession& s) { return s.unreadInput() == 5; }));
    EXPECT_FALSE(session.waitUntilInputTaken(std::chrono::milliseconds(50)));
    // Opening for writing blocks until cat has the pipe open for reading. Closing again without
    // writing gives cat its end of file, and the shell moves on to dd.
    const int writer = open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    close(writer);
    EXPECT_TRUE(session.waitUntilInputTaken());
    EXPECT_EQ(session.unreadInput(), 0);
    EXPECT_EQ(session.waitForExit(), 0);
    std::filesystem::remove(pipe);
}

TEST(TerminalSession, MovesTheWallClockWithFaketimeButNotTheMonotonicOne)
{
    // The date shows the moved wall clock; for the monotonic clock the test checks the variable
    // that tells libfaketime to leave it alone, not the clock itself.
    SessionOptions options = shell("date +%Y-%m-%d; env | grep FAKETIME_DONT");
    options.output = e2e::StandardOutput::Capture;
    options.fakeTime = "@2001-02-03 04:05:06";
    TerminalSession session(options);
    ASSERT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.standardOutput(), "2001-02-03\nFAKETIME_DONT_FAKE_MONOTONIC=1\n");
}

TEST(TerminalSession, StartsInSaneModesWithItsControllingTerminal)
{
    TerminalSession session(shell("stty -a; tty; sleep 5"));
    // tty prints its line after stty has finished, so the modes compared below are those found
    // once both have run. stty -a merely reports, so they must equal the initial ones.
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) {
        return s.terminalBytes().find("/dev/pts/") != std::string::npos;
    })) << session.terminalBytes();
    const termios& initial = session.initialModes();
    EXPECT_TRUE(initial.c_lflag & ICANON);
    EXPECT_TRUE(initial.c_lflag & ECHO);
    EXPECT_TRUE(initial.c_lflag & ISIG);
    EXPECT_TRUE(initial.c_iflag & ICRNL);
    EXPECT_EQ(initial.c_cc[VINTR], 3);
    const termios now = session.terminalModes();
    EXPECT_EQ(now.c_lflag, initial.c_lflag);
    EXPECT_EQ(now.c_iflag, initial.c_iflag);
    EXPECT_EQ(std::memcmp(now.c_cc, initial.c_cc, sizeof now.c_cc), 0);
}

TEST(TerminalSession, SeesTheProgramChangeModesAndCursor)
{
    TerminalSession session(shell("stty raw -echo; printf '\\033[?25l\\033[5;7HX'; sleep 5"));
    ASSERT_TRUE(session.waitForText(5, 7, "X")) << session.screenDump();
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) { return !s.cursorVisible(); }));
    EXPECT_EQ(session.cursorRow(), 5);
    // X was written in column 7, which leaves the cursor one further on.
    EXPECT_EQ(session.cursorColumn(), 8);
    EXPECT_FALSE(session.terminalModes().c_lflag & ICANON);
}

TEST(TerminalSession, ResizesTheTerminal)
{
    // The read holds the shell back until the return key is sent, which happens after the resize,
    // so stty size reports the new dimensions, rows first.
    SessionOptions options = shell("read x; stty size; sleep 5");
    options.rows = 24;
    TerminalSession session(options);
    EXPECT_EQ(session.rowText(1).size(), 80u);
    session.resize(30, 100);
    session.send("\r");
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) {
        return s.terminalBytes().find("30 100") != std::string::npos;
    })) << session.terminalBytes();
    EXPECT_EQ(session.rowText(30).size(), 100u);
}

}  // namespace

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "host/cp437.h"
#include "host/process.h"
#include "host/terminal.h"
#include "tests/host/display_scenarios.h"
#include "tests/support_lib/target_program.h"
#include "tests/support_lib/terminal_session.h"

// The display as a terminal shows it: the probe program draws through host/, the emulator of
// the end-to-end driver reads the cells back.
namespace {

using display_scenarios::indexOf;
using display_scenarios::Screen;
using e2e::SessionOptions;
using e2e::TerminalSession;

SessionOptions probe(std::vector<std::string> arguments)
{
    SessionOptions options;
    options.command = {DISPLAY_PROBE_BINARY};
    options.command.insert(options.command.end(), arguments.begin(), arguments.end());
    return options;
}

enum class Glyphs { Unicode, Ascii };

// What a cell shows besides its own glyph or its ASCII stand-in: the code of what the terminal
// draws for it through the alternate character set.
using AlternateCodes = std::map<std::uint8_t, std::uint8_t>;

// The line-drawing codes as the VT100's set draws them (xterm and vt100 have no light shade and
// no block in it): double lines single, medium and dark shade as the checkerboard.
const AlternateCodes vt100LineDrawing = {
    {177, 177},
    {178, 177},
    {179, 179},
    {186, 179},
    {196, 196},
    {205, 196},
    {218, 218},
    {213, 218},
    {214, 218},
    {201, 218},
    {191, 191},
    {184, 191},
    {183, 191},
    {187, 191},
    {192, 192},
    {212, 192},
    {211, 192},
    {200, 192},
    {217, 217},
    {190, 217},
    {189, 217},
    {188, 217},
    {195, 195},
    {198, 195},
    {199, 195},
    {204, 195},
    {180, 180},
    {181, 180},
    {182, 180},
    {185, 180},
    {193, 193},
    {207, 193},
    {208, 193},
    {202, 193},
    {194, 194},
    {209, 194},
    {210, 194},
    {203, 194},
    {197, 197},
    {216, 197},
    {215, 197},
    {206, 197},
};

// The code the emulator should show for a cell: its own in UTF-8 (0 shows as the space), its
// ASCII stand-in or its alternate-set glyph otherwise.
std::uint8_t shownCode(std::uint8_t code, Glyphs glyphs, const AlternateCodes& alternate = {})
{
    if (glyphs == Glyphs::Unicode) return code == 0 ? 32 : code;
    if (const auto drawn = alternate.find(code); drawn != alternate.end()) return drawn->second;
    return static_cast<std::uint8_t>(host::cp437Ascii[code]);
}

// The first visible cell that differs from the screen, or "" when all match.
std::string firstDifference(TerminalSession& session, const Screen& screen, int rows, int columns,
                            Glyphs glyphs = Glyphs::Unicode, const AlternateCodes& alternate = {})
{
    for (int row = 1; row <= std::min(rows, host::displayRows); ++row) {
        for (int column = 1; column <= std::min(columns, host::displayColumns); ++column) {
            const host::DisplayCell want = screen[indexOf(row, column)];
            const e2e::Cell got = session.cell(row, column);
            const bool same = got.code == shownCode(want.code, glyphs, alternate) &&
                              got.foreground == (want.attribute & 15) &&
                              got.background == ((want.attribute >> 4) & 7) &&
                              got.blink == bool(want.attribute & 0x80);
            if (!same) {
                std::ostringstream what;
                what << "row " << row << " column " << column << ": want code " << int(want.code)
                     << " attribute " << int(want.attribute) << ", got code " << int(got.code)
                     << " fg " << int(got.foreground) << " bg " << int(got.background) << " blink "
                     << got.blink;
                return what.str();
            }
        }
    }
    return "";
}

bool shows(TerminalSession& session, const Screen& screen, int rows = 25, int columns = 80,
           Glyphs glyphs = Glyphs::Unicode, const AlternateCodes& alternate = {})
{
    return session.waitUntil([&](TerminalSession& s) {
        return firstDifference(s, screen, rows, columns, glyphs, alternate).empty();
    });
}

void expectSameModes(const termios& a, const termios& b)
{
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0);
}

TEST(Display, ShowsEveryGlyphAndAttributeAndLeavesTheScreenAtTheEnd)
{
    TerminalSession session(probe({"pattern"}));
    const Screen screen = display_scenarios::patternScreen();
    ASSERT_TRUE(shows(session, screen)) << firstDifference(session, screen, 25, 80) << "\n"
                                        << session.screenDump();
    for (int code = 1; code < 256; ++code) {
        EXPECT_EQ(session.cell(1 + code / 64, 1 + code % 64).code, code) << "code " << code;
    }
    EXPECT_FALSE(session.cursorVisible());
    session.send("q");
    ASSERT_EQ(session.waitForExit(), 0);
    // No alternate screen and no clearing: the last screen stays.
    EXPECT_EQ(firstDifference(session, screen, 25, 80), "");
    const std::string& bytes = session.terminalBytes();
    // Nor bold, which some terminals show as a heavier face rather than a brighter colour.
    for (const char* never : {"\x1b[?1049", "\x1b[?47", "\x1b[2J", "[1m", ";1m", "[0;1;"})
        EXPECT_EQ(bytes.find(never), std::string::npos) << never;
}

struct OutsideUtf8Case {
    const char* name;
    const char* term;
    const AlternateCodes* alternate;  // null: the terminal type has no alternate set
};

void PrintTo(const OutsideUtf8Case& c, std::ostream* out) { *out << c.name; }

class OutsideUtf8 : public ::testing::TestWithParam<OutsideUtf8Case> {};

// Under a locale that is not UTF-8 every byte is ASCII and every cell one column: lines and
// shades through the alternate set where the terminal type has one (xterm designates it, vt100
// shifts to it), ASCII stand-ins elsewhere.
TEST_P(OutsideUtf8, DrawsLinesThroughTheAlternateSetOrInAscii)
{
    const OutsideUtf8Case& c = GetParam();
    SessionOptions options = probe({"pattern"});
    options.environment = {"LANG=C"};
    options.term = c.term;
    TerminalSession session(options);
    const Screen screen = display_scenarios::patternScreen();
    const AlternateCodes none;
    const AlternateCodes& alternate = c.alternate ? *c.alternate : none;
    ASSERT_TRUE(shows(session, screen, 25, 80, Glyphs::Ascii, alternate))
        << firstDifference(session, screen, 25, 80, Glyphs::Ascii, alternate) << "\n"
        << session.screenDump();
    for (const char byte : session.terminalBytes())
        ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << "a byte outside ASCII";
    session.send("q");
    ASSERT_EQ(session.waitForExit(), 0);
    // The ordinary set again for whatever the terminal shows next.
    const std::string& bytes = session.terminalBytes();
    if (c.alternate) {
        const std::string leave = std::string(c.term) == "vt100" ? "\x0f" : "\x1b(B";
        const std::string enter = std::string(c.term) == "vt100" ? "\x0e" : "\x1b(0";
        EXPECT_GT(bytes.rfind(leave), bytes.rfind(enter));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Display, OutsideUtf8,
    ::testing::Values(OutsideUtf8Case{"XtermDesignates", "xterm-256color", &vt100LineDrawing},
                      OutsideUtf8Case{"Vt100Shifts", "vt100", &vt100LineDrawing},
                      OutsideUtf8Case{"NoSetAscii", "dumb", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Display, AsciiStandInsAreOneColumnAndKeepShadesApart)
{
    for (int code = 0; code < 256; ++code) {
        const unsigned char standIn = host::cp437Ascii[code];
        EXPECT_TRUE(standIn >= 32 && standIn < 127) << "code " << code;
    }
    // Light, medium and dark shade and the full block: the shadows and the score marker stand
    // on shaded ground.
    const std::set<char> shades = {host::cp437Ascii[176], host::cp437Ascii[177],
                                   host::cp437Ascii[178], host::cp437Ascii[219]};
    EXPECT_EQ(shades.size(), 4u);
    EXPECT_EQ(shades.count(' '), 0u);
}

struct ColourCase {
    const char* name;
    const char* term;
    const char* colorTerm;
    bool insideTmux;
    bool trueColour;
};

void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

const ColourCase colourCases[] = {
    {"Plain",              "xterm-256color",  "",          false, false},
    {"TrueColor",          "xterm-256color",  "truecolor", false, true },
    {"TwentyFourBit",      "xterm",           "24bit",     false, true },
    {"OtherColorTerm",     "xterm",           "yes",       false, false},
    {"GnuScreen",          "screen.xterm",    "truecolor", false, false},
    {"TmuxWithScreenTerm", "screen-256color", "truecolor", true,  true },
    {"Tmux",               "tmux-256color",   "truecolor", true,  true },
};

class DisplayColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(DisplayColours, ShowsEveryAttributeInThePcColours)
{
    const ColourCase& c = GetParam();
    SessionOptions options = probe({"pattern"});
    options.term = c.term;
    options.colorTerm = c.colorTerm;
    if (c.insideTmux) options.environment = {"TMUX=/tmp/tmux-0/default,1,0"};
    TerminalSession session(options);
    const Screen screen = display_scenarios::patternScreen();
    ASSERT_TRUE(shows(session, screen)) << firstDifference(session, screen, 25, 80);
    const bool sawTrueColour = session.terminalBytes().find(";2;") != std::string::npos;
    EXPECT_EQ(sawTrueColour, c.trueColour);
}

INSTANTIATE_TEST_SUITE_P(Terminals, DisplayColours, ::testing::ValuesIn(colourCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SequenceCase {
    const char* name;
    unsigned seed;
    int rows, columns;
    bool redrawing;  // another thread redraws all the time
};

void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

const SequenceCase sequenceCases[] = {
    {"Seed1",               1, 25, 80,  false},
    {"Seed2",               2, 25, 80,  false},
    {"Seed3Wide",           3, 30, 100, false},
    {"Seed4Small",          4, 24, 80,  false},
    {"Seed5Narrow",         5, 25, 79,  false},
    {"Seed6WhileRedrawing", 6, 25, 80,  true },
};

class DisplaySequence : public ::testing::TestWithParam<SequenceCase> {};

// Each draw brings exactly the model onto the screen, whatever the terminal showed before it:
// the skipped cells, relative moves and colour changes never leave a cell wrong.
TEST_P(DisplaySequence, EveryDrawLeavesTheModelOnScreen)
{
    const SequenceCase& c = GetParam();
    constexpr int steps = 150;
    SessionOptions options = probe({"random", std::to_string(c.seed), std::to_string(steps)});
    if (c.redrawing) options.command.emplace_back("redrawing");
    options.rows = c.rows;
    options.columns = c.columns;
    TerminalSession session(options);
    std::mt19937 random(c.seed);
    Screen screen = display_scenarios::patternScreen();
    ASSERT_TRUE(shows(session, screen, c.rows, c.columns))
        << firstDifference(session, screen, c.rows, c.columns);
    for (int step = 0; step < steps; ++step) {
        display_scenarios::randomStep(random, screen);
        session.send("n");
        ASSERT_TRUE(shows(session, screen, c.rows, c.columns))
            << "step " << step << ": " << firstDifference(session, screen, c.rows, c.columns);
    }
    session.send("q");
    EXPECT_EQ(session.waitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DisplaySequence, ::testing::ValuesIn(sequenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
    const char* name;
    int rows, columns;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

const SizeCase sizeCases[] = {
    {"Rows24",    24, 80 },
    {"Columns79", 25, 79 },
    {"Small",     10, 40 },
    {"Larger",    30, 100},
};

class DisplaySize : public ::testing::TestWithParam<SizeCase> {};

// A write past an edge would wrap, scroll or pile up in the last row or column: every visible
// cell still showing its own content means none happened. Beyond the grid nothing is written.
TEST_P(DisplaySize, ShowsThePartThatFits)
{
    const SizeCase& c = GetParam();
    SessionOptions options = probe({"pattern"});
    options.rows = c.rows;
    options.columns = c.columns;
    TerminalSession session(options);
    const Screen screen = display_scenarios::patternScreen();
    ASSERT_TRUE(shows(session, screen, c.rows, c.columns))
        << firstDifference(session, screen, c.rows, c.columns) << "\n"
        << session.screenDump();
    for (int row = 1; row <= c.rows; ++row) {
        for (int column = 1; column <= c.columns; ++column) {
            if (row <= 25 && column <= 80) continue;
            EXPECT_EQ(session.cell(row, column).code, ' ') << row << "," << column;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, DisplaySize, ::testing::ValuesIn(sizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Display, RedrawsWhatWasCutOffWhenTheTerminalGrows)
{
    SessionOptions options = probe({"pattern"});
    options.rows = 24;
    TerminalSession session(options);
    const Screen screen = display_scenarios::patternScreen();
    ASSERT_TRUE(shows(session, screen, 24, 80)) << firstDifference(session, screen, 24, 80);
    // The sizes a window goes through; a shrink may scroll or cut the terminal's contents.
    const SizeCase steps[] = {
        {"Full",   25, 80 },
        {"Shrunk", 12, 50 },
        {"Grown",  30, 100},
        {"Back",   25, 80 }
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        session.resize(step.rows, step.columns);
        EXPECT_TRUE(shows(session, screen, step.rows, step.columns))
            << firstDifference(session, screen, step.rows, step.columns) << "\n"
            << session.screenDump();
    }
}

TEST(Display, RunsInRawModeAndHandsTheModesBack)
{
    TerminalSession session(probe({"restore"}));
    ASSERT_EQ(session.waitForExit(), 0);
    expectSameModes(session.terminalModes(), session.initialModes());
    EXPECT_TRUE(session.cursorVisible());
    // The cursor where the program put it; what is printed after the end has default colours.
    const e2e::Cell printed = session.cell(24, 14);
    EXPECT_EQ(printed.code, 'Z');
    EXPECT_EQ(printed.foreground, 7);
    EXPECT_EQ(printed.background, 0);
    EXPECT_FALSE(printed.blink);
    EXPECT_EQ(session.cursorRow(), 24);
    EXPECT_EQ(session.cursorColumn(), 15);
    EXPECT_EQ(session.cell(24, 13).code, display_scenarios::patternScreen()[indexOf(24, 13)].code);
}

TEST(Display, RawModeWhileRunning)
{
    TerminalSession session(probe({"pattern"}));
    ASSERT_TRUE(shows(session, display_scenarios::patternScreen()));
    const termios initial = session.initialModes();
    const termios raw = session.terminalModes();
    for (const tcflag_t off : {ISIG, ICANON, ECHO, IEXTEN}) EXPECT_FALSE(raw.c_lflag & off);
    for (const tcflag_t off : {IXON, ICRNL}) EXPECT_FALSE(raw.c_iflag & off);
    // Output processing stays, but a line feed goes out as it is.
    EXPECT_EQ(raw.c_oflag, initial.c_oflag & ~ONLCR);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    // Ctrl+C and Ctrl+Z reach the program as keys; it is still there to end at 'q'.
    session.send("\x03\x1a");
    session.send("q");
    EXPECT_EQ(session.waitForExit(), 0);
    expectSameModes(session.terminalModes(), initial);
}

struct CrashCase {
    const char* kind;
    int signalNumber;
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.kind; }

class DisplayCrash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(DisplayCrash, LeavesTheTerminalRestored)
{
    const CrashCase& c = GetParam();
    TerminalSession session(probe({"crash", c.kind}));
    ASSERT_TRUE(shows(session, display_scenarios::patternScreen()));
    ASSERT_FALSE(session.terminalModes().c_lflag & ICANON);
    session.send("c");
    EXPECT_EQ(session.waitForExit(), 128 + c.signalNumber);
    expectSameModes(session.terminalModes(), session.initialModes());
    EXPECT_TRUE(session.cursorVisible());
}

const CrashCase crashCases[] = {
    {"segv",  SIGSEGV},
    {"abort", SIGABRT},
    {"throw", SIGABRT},
 // Without the x87's error signal, SIGFPE is a crash like the others.
    {"fpe",   SIGFPE },
};

INSTANTIATE_TEST_SUITE_P(Kinds, DisplayCrash, ::testing::ValuesIn(crashCases),
                         [](const auto& info) { return std::string(info.param.kind); });

TEST(Display, KeepsStandardOutputInOrderWithTheScreen)
{
    TerminalSession session(probe({"order"}));
    ASSERT_EQ(session.waitForExit(), 0);
    // "ABC" went out at once at the cursor, and the draw after it covered it.
    EXPECT_EQ(session.rowText(10).substr(0, 3), "xyz");
    EXPECT_NE(session.terminalBytes().find("ABC"), std::string::npos);
}

TEST(Display, OpenTerminalFailsWithoutAControllingTerminal)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        setsid();  // a session of its own, with no terminal
        std::string whyNot;
        const bool opened = host::openTerminal(whyNot);
        const ssize_t written = write(pipeFds[1], whyNot.data(), whyNot.size());
        _exit(opened ? 1 : written >= 0 ? 0 : 2);
    }
    close(pipeFds[1]);
    char reason[256] = {};
    const ssize_t length = read(pipeFds[0], reason, sizeof reason - 1);
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(length, 0) << "a reason is given";
}

TEST(Process, ReportsEnvironmentChannelsAndInput)
{
    char path[] = "/tmp/display_test_inputXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "k\0z", 3), 3);
    close(fd);

    SessionOptions redirected = probe({"process"});
    redirected.environment = {"NO87=", "ZETA=last"};
    redirected.input = e2e::StandardInput::File;
    redirected.inputPath = path;
    redirected.output = e2e::StandardOutput::Capture;
    TerminalSession session(redirected);
    ASSERT_EQ(session.waitForExit(), 42);
    unlink(path);
    const std::string report = session.standardOutput();
    // The environment in its order, an empty value included.
    const auto no87 = report.find("env NO87=\n");
    const auto zeta = report.find("env ZETA=last\n");
    const auto lang = report.find("env LANG=C.UTF-8\n");
    EXPECT_NE(no87, std::string::npos) << report;
    EXPECT_NE(zeta, std::string::npos) << report;
    if (target::emulator().empty()) {  // else target::qemuEnvironment
        EXPECT_LT(lang, no87);
        EXPECT_LT(no87, zeta);
    }
    // An x87 on every x86 machine, none on the others.
    const std::string coprocessor = QUORIVN_X87 ? "yes" : "no";
    EXPECT_NE(report.find("stdin other\nstdout other\ncoprocessor " + coprocessor + "\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find(std::string("input 3 [k\0z]\n", 14)), std::string::npos) << report;

    SessionOptions onTerminal = probe({"process"});
    onTerminal.input = e2e::StandardInput::Terminal;
    TerminalSession second(onTerminal);
    second.send("\x04");  // the end of input on a cooked terminal
    EXPECT_EQ(second.waitForExit(), 42);
    EXPECT_NE(second.terminalBytes().find("stdin terminal\r\nstdout terminal\r\n"),
              std::string::npos)
        << second.terminalBytes();
}

// The display is opened as /dev/tty, another name of the controlling terminal: standard output on
// that terminal is the display, on a pipe or on another terminal it is not.
TEST(Process, StandardOutputIsTheDisplayOnlyOnTheControllingTerminal)
{
    struct Case {
        e2e::StandardOutput output;
        const char* answer;
    };
    for (const Case c : {
             Case{e2e::StandardOutput::Terminal, "stdout display yes, another terminal no"},
             Case{e2e::StandardOutput::Capture,  "stdout display no, another terminal no" },
    }) {
        SessionOptions options = probe({"output"});
        options.output = c.output;
        TerminalSession session(options);
        ASSERT_EQ(session.waitForExit(), 43);
        EXPECT_NE(session.terminalBytes().find(c.answer), std::string::npos)
            << session.terminalBytes();
    }
}

}  // namespace

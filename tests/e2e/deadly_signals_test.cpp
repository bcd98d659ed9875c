#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include "tests/support_lib/screens.h"
#include "tests/support_lib/target_program.h"
#include "tests/support_lib/terminal_session.h"

namespace {

using namespace e2e;

// The signals that end a process by default, from outside.
struct DeadlySignal {
    int number;
    const char* name;
};
constexpr DeadlySignal deadlySignals[] = {
    {SIGHUP,    "HUP"   },
    {SIGINT,    "INT"   },
    {SIGQUIT,   "QUIT"  },
    {SIGILL,    "ILL"   },
    {SIGTRAP,   "TRAP"  },
    {SIGABRT,   "ABRT"  },
    {SIGBUS,    "BUS"   },
    {SIGFPE,    "FPE"   },
    {SIGSEGV,   "SEGV"  },
    {SIGUSR1,   "USR1"  },
    {SIGUSR2,   "USR2"  },
    {SIGALRM,   "ALRM"  },
    {SIGTERM,   "TERM"  },
    {SIGXCPU,   "XCPU"  },
    {SIGVTALRM, "VTALRM"},
    {SIGPROF,   "PROF"  },
    {SIGSYS,    "SYS"   },
    {SIGPWR,    "PWR"   },
};

// The signals that dump core by default: no core files from these tests.
void noCoreFiles()
{
    rlimit none{0, 0};
    getrlimit(RLIMIT_CORE, &none);
    none.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &none);
}

std::vector<unsigned long long> mainThreadCall(int pid) { return target::systemCallOf(pid); }

// What the program's main thread is doing while its output is held: waiting for room for as
// long as the program runs (a poll of two descriptors without a timeout), waiting for room a
// last moment once the end is announced (the same poll with a timeout), or something else.
enum class OutputWait { ForGood, EndNoticed, Other };

OutputWait outputWait(const std::vector<unsigned long long>& call)
{
    const target::TwoDescriptorPoll poll = target::twoDescriptorPollOf(call);
    if (!poll.is) return OutputWait::Other;
    return poll.forever ? OutputWait::ForGood : OutputWait::EndNoticed;
}

// Waits until the main thread is seen in that wait on several samples in a row (or, for the
// end, until the program is gone), so that a thread passing through it does not count.
bool waitUntilOutputWaits(int pid, OutputWait wanted = OutputWait::ForGood,
                          std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout * target::slowdown();
    int inARow = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto call = mainThreadCall(pid);
        if (call.empty() && wanted == OutputWait::EndNoticed) return true;  // gone
        inARow = outputWait(call) == wanted ? inARow + 1 : 0;
        if (inARow >= 3) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// The information page up to its last text, the chip's name at row 21, column 63.
bool waitForWholePage(TerminalSession& session)
{
    return session.waitUntil([](TerminalSession& s) {
        return s.rowText(22).find("SPACE BAR") != std::string::npos && s.cell(21, 63).code != ' ';
    });
}

enum class Place { MainScreen, InfoPage, Run };
enum class Unit { X87, Software };

struct Where {
    Place place;
    Unit unit;
};

void PrintTo(const Where& where, std::ostream* out)
{
    *out << static_cast<int>(where.place) << (where.unit == Unit::X87 ? " x87" : " software");
}

void PrintTo(const DeadlySignal& signal, std::ostream* out) { *out << signal.name; }

using SignalCase = std::tuple<Where, DeadlySignal>;

std::string caseName(const ::testing::TestParamInfo<SignalCase>& info)
{
    const char* places[] = {"MainScreen", "InfoPage", "Run"};
    const auto& [where, signal] = info.param;
    return std::string(places[static_cast<int>(where.place)]) +
           (where.unit == Unit::X87 ? "X87" : "Software") + "_" + signal.name;
}

class DeadlySignalFrom : public ::testing::TestWithParam<SignalCase> {};

// Every deadly signal sent from outside ends the program by that same signal, with the terminal
// in its modes of before, the cursor shown and nothing on standard output (SIGFPE is no
// run-time error when it is sent).
TEST_P(DeadlySignalFrom, EndsByItWithTheTerminalHandedBack)
{
    noCoreFiles();
    const auto& [where, signal] = GetParam();
    SessionOptions o;
    o.output = StandardOutput::Capture;
    o.fakeTime = "@2026-12-20 09:41:10";
    if (where.unit == Unit::Software) o.environment = {"NO87="};
    TerminalSession session(o);
    ASSERT_TRUE(waitForMainScreen(session));
    if (where.place == Place::InfoPage) {
        session.send(keys::f2);
        ASSERT_TRUE(waitForWholePage(session)) << session.screenDump();
        ::kill(session.pid(), signal.number);
    } else if (where.place == Place::Run) {
        // Held output stops the run at its first drawing; the signal comes while the run
        // waits there, and the output is let go once the program has seen it.
        session.holdOutput(true);
        session.send(keys::f1);
        ASSERT_TRUE(waitUntilOutputWaits(session.pid()));
        ::kill(session.pid(), signal.number);
        ASSERT_TRUE(waitUntilOutputWaits(session.pid(), OutputWait::EndNoticed));
        session.holdOutput(false);
    } else {
        ::kill(session.pid(), signal.number);
    }
    ASSERT_EQ(session.waitForExit(), 128 + signal.number);
    EXPECT_TRUE(sameModes(session.terminalModes(), session.initialModes()));
    EXPECT_TRUE(session.cursorVisible());
    EXPECT_EQ(session.standardOutput(), "");
    if (where.place == Place::Run) {
        EXPECT_EQ(session.rowText(17).find("seconds"), std::string::npos)
            << "the run was over before the signal";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, DeadlySignalFrom,
    ::testing::Combine(::testing::Values(Where{Place::MainScreen, Unit::X87},
                                         Where{Place::MainScreen, Unit::Software},
                                         Where{Place::InfoPage, Unit::X87},
                                         Where{Place::InfoPage, Unit::Software},
                                         Where{Place::Run, Unit::X87},
                                         Where{Place::Run, Unit::Software}),
                       ::testing::ValuesIn(deadlySignals)),
    caseName);

// A terminal that takes nothing more (flow control, a suspended window): SIGTERM and SIGHUP
// still end the program at once, by that signal, with the saved modes back.
class StalledTerminal : public ::testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(StalledTerminal, TerminatingSignalsStillEndTheProgram)
{
    const auto [inARun, signal] = GetParam();
    SessionOptions o;
    o.output = StandardOutput::Capture;
    // Idle, the clock writes when the minute changes, two seconds after the start.
    o.fakeTime = "@2026-12-20 09:41:58";
    TerminalSession session(o);
    ASSERT_TRUE(waitForMainScreen(session));
    session.holdOutput(true);
    if (inARun) session.send(keys::f1);
    ASSERT_TRUE(waitUntilOutputWaits(session.pid()));
    if (!inARun) session.resize(30, 100);  // the reader's redraw waits for the lock
    ::kill(session.pid(), signal);
    EXPECT_EQ(session.waitForExit(5s), 128 + signal);
    EXPECT_TRUE(sameModes(session.terminalModes(), session.initialModes()));
    session.holdOutput(false);
}

INSTANTIATE_TEST_SUITE_P(Stalled, StalledTerminal,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(SIGTERM, SIGHUP)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Run" : "Idle") +
                                    (std::get<1>(info.param) == SIGTERM ? "Sigterm" : "Sighup");
                         });

// The other side of the terminal goes away: the program ends as by SIGHUP.
TEST(LostTerminal, EndsTheProgramAsAHangUp)
{
    for (const bool inARun : {false, true}) {
        SCOPED_TRACE(inARun ? "during a run" : "idle");
        SessionOptions o;
        o.output = StandardOutput::Capture;
        TerminalSession session(o);
        ASSERT_TRUE(waitForMainScreen(session));
        if (inARun) {
            session.holdOutput(true);
            session.send(keys::f1);
            ASSERT_TRUE(waitUntilOutputWaits(session.pid()));
        }
        session.hangUp();
        EXPECT_EQ(session.waitForExit(5s), 128 + SIGHUP);
        EXPECT_EQ(session.standardOutput(), "");
    }
}

bool isStopped(int pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

bool waitUntilStopped(int pid, bool stopped)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s * target::slowdown();
    while (std::chrono::steady_clock::now() < deadline) {
        if (isStopped(pid) == stopped) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// Stopped from outside and continued: the terminal is the shell's while the program is stopped
// by SIGTSTP, and the program's again after SIGCONT, with the whole screen drawn anew.
TEST(StopAndContinue, TheProgramTakesItsTerminalBackAndRedraws)
{
    for (const int stop : {SIGTSTP, SIGSTOP}) {
        SCOPED_TRACE(stop == SIGTSTP ? "SIGTSTP" : "SIGSTOP");
        SessionOptions o;
        o.fakeTime = "@2026-12-20 09:41:10";
        o.output = StandardOutput::Capture;
        TerminalSession session(o);
        ASSERT_TRUE(waitForMainScreen(session));
        const termios programModes = session.terminalModes();
        ::kill(session.pid(), stop);
        ASSERT_TRUE(waitUntilStopped(session.pid(), true));
        if (stop == SIGTSTP) {
            ASSERT_TRUE(session.waitUntil([](TerminalSession& s) { return s.cursorVisible(); }));
            EXPECT_TRUE(sameModes(session.terminalModes(), session.initialModes()));
        }
        // The shell takes the terminal for itself and reports the stop.
        session.setModesFromOutside(session.initialModes());
        session.writeFromOutside("\r\n[1]+  Stopped                 quorivn\r\n$ ");
        ::kill(session.pid(), SIGCONT);
        ASSERT_TRUE(waitUntilStopped(session.pid(), false));
        ASSERT_TRUE(session.waitUntil([](TerminalSession& s) {
            return screenDifferences(s, mainScreen(), Clock::Skip).empty() && !s.cursorVisible();
        })) << screenDifferences(session, mainScreen(), Clock::Skip);
        EXPECT_TRUE(sameModes(session.terminalModes(), programModes));
        // Keys work without Enter.
        session.send(keys::f10);
        EXPECT_EQ(session.waitForExit(), 0);
        EXPECT_TRUE(sameModes(session.terminalModes(), session.initialModes()));
    }
}

// SIGTERM while the information page reads a silent standard input: the program ends through
// its own closing sequence, which puts the cursor where the program left it (row 22, column
// 1), not by the reader's late backstop.
TEST(SilentInput, SignalEndsTheWaitOfTheInformationPage)
{
    SessionOptions o;
    o.input = StandardInput::SilentPipe;
    o.output = StandardOutput::Capture;
    TerminalSession session(o);
    ASSERT_TRUE(waitForMainScreen(session));
    session.send(keys::f2);
    ASSERT_TRUE(waitForWholePage(session)) << session.screenDump();
    ::kill(session.pid(), SIGTERM);
    ASSERT_EQ(session.waitForExit(), 128 + SIGTERM);
    EXPECT_TRUE(sameModes(session.terminalModes(), session.initialModes()));
    EXPECT_EQ(session.cursorRow(), 22);
    EXPECT_EQ(session.cursorColumn(), 1);
}

// Stopped and continued again at once, over and over, as fast as the signals can be sent: after
// the last SIGCONT the program runs, in its own modes, with its screen drawn anew.
TEST(StopAndContinue, PairsWithNoGapLeaveTheProgramRunning)
{
    SessionOptions o;
    o.fakeTime = "@2026-12-20 09:41:10";
    o.output = StandardOutput::Capture;
    TerminalSession session(o);
    ASSERT_TRUE(waitForMainScreen(session));
    const termios programModes = session.terminalModes();
    for (int pair = 0; pair < 300; ++pair) {
        ::kill(session.pid(), SIGTSTP);
        ::kill(session.pid(), SIGCONT);
    }
    ASSERT_TRUE(session.waitUntil([&](TerminalSession& s) {
        return !isStopped(s.pid()) && sameModes(s.terminalModes(), programModes) &&
               !s.cursorVisible() && screenDifferences(s, mainScreen(), Clock::Skip).empty();
    })) << "stopped: "
        << isStopped(session.pid());
    session.send(keys::f10);
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_TRUE(sameModes(session.terminalModes(), session.initialModes()));
}

// With few descriptors to spare the program either refuses to start, in one line on standard
// error with the terminal as it was, or runs and ends by F10 and by SIGTERM as ever.
TEST(FewDescriptors, TheProgramRefusesOrEndsAsEver)
{
    // The emulator needs descriptors of its own, and fails in its own words without them.
    if (!target::emulator().empty()) GTEST_SKIP() << "the emulator's own descriptors";
    // So do the sanitizers' run-time checks.
    if (QUORIVN_SANITIZED) GTEST_SKIP() << "the sanitizers' own descriptors";
    for (int limit = 3; limit <= 9; ++limit) {
        for (const bool bySignal : {false, true}) {
            SCOPED_TRACE("ulimit -n " + std::to_string(limit) + (bySignal ? ", SIGTERM" : ", F10"));
            SessionOptions o;
            o.output = StandardOutput::Capture;
            o.command = {"/bin/sh", "-c",
                         "exec 2>&1; ulimit -n " + std::to_string(limit) + " && exec \"$@\"", "sh",
                         QUORIVN_BINARY};
            TerminalSession session(o);
            const bool started = session.waitUntil([](TerminalSession& s) {
                return !s.standardOutput().empty() ||
                       (s.cell(1, 3).code == ':' && s.cell(1, 80).code != 178 &&
                        screenDifferences(s, mainScreen(), Clock::Skip).empty());
            });
            ASSERT_TRUE(started) << session.screenDump();
            if (!session.standardOutput().empty()) {
                // Refused: by the program, or by the loader before it (ulimit -n 3).
                const auto code = session.waitForExit();
                ASSERT_TRUE(code.has_value());
                EXPECT_NE(*code, 0);
                const std::string said = session.standardOutput();
                EXPECT_EQ(said.find('\n'), said.size() - 1) << "not one line: " << said;
                EXPECT_TRUE(said.find("Too many open files") != std::string::npos ||
                            said.find("Error 24") != std::string::npos)
                    << said;
                EXPECT_TRUE(sameModes(session.terminalModes(), session.initialModes()));
                EXPECT_EQ(session.terminalBytes(), "");
                continue;
            }
            if (bySignal)
                ::kill(session.pid(), SIGTERM);
            else
                session.send(keys::f10);
            EXPECT_EQ(session.waitForExit(5s), bySignal ? 128 + SIGTERM : 0);
            EXPECT_TRUE(sameModes(session.terminalModes(), session.initialModes()));
            EXPECT_TRUE(session.cursorVisible());
        }
    }
}

// Waits until the program has ended, without taking in its output.
bool waitUntilEnded(int pid)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s * target::slowdown();
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(file, line)) return true;
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// A terminal whose reader has stopped (a stalled connection), its buffer full of frames drawn
// partly through the line-drawing set (TERM=xterm in the C locale): at SIGTERM what is still
// queued for it is dropped, and the last bytes it gets are those that hand it back: attributes
// reset, the ordinary set, the cursor shown.
TEST(StalledReader, GetsTheRestoreBytesLast)
{
    SessionOptions o;
    o.output = StandardOutput::Capture;
    o.term = "xterm";
    o.environment = {"LC_ALL=C", "LANG=C"};
    TerminalSession session(o);
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) { return s.cell(1, 3).code == ':'; }));
    // Nothing of the program's side is read from here on: resizes make it draw whole screens
    // until the terminal's buffer is full.
    for (int i = 0; i < 60; ++i) session.resize(i % 2 ? 25 : 24, 80);
    session.send(keys::f1);
    ASSERT_TRUE(waitUntilOutputWaits(session.pid()));
    ::kill(session.pid(), SIGTERM);
    ASSERT_TRUE(waitUntilEnded(session.pid()));
    EXPECT_EQ(session.waitForExit(), 128 + SIGTERM);
    const std::string restore = "\x1b[0m\x1b(B\x1b[?25h";
    const std::string& bytes = session.terminalBytes();
    ASSERT_GE(bytes.size(), restore.size());
    EXPECT_EQ(bytes.substr(bytes.size() - restore.size()), restore);
    EXPECT_TRUE(session.cursorVisible());
    EXPECT_TRUE(sameModes(session.terminalModes(), session.initialModes()));
}

// A terminfo entry that waits when it is opened (a FIFO): the program is stuck there before it
// has taken the terminal, and every end signal, Ctrl+C among them, still ends it at once.
TEST(BlockingTerminfo, SignalsStillEndTheProgram)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quorivn-terminfo-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "q");
    const std::string entry = (folder / "q" / "quorivn-fifo").string();
    ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
    struct Case {
        int signal;  // 0: Ctrl+C typed
        const char* name;
    };
    for (const Case& c : {
             Case{SIGTERM, "SIGTERM"},
             Case{SIGINT,  "SIGINT" },
             Case{SIGHUP,  "SIGHUP" },
             Case{0,       "Ctrl+C" }
    }) {
        SCOPED_TRACE(c.name);
        SessionOptions o;
        o.output = StandardOutput::Capture;
        o.term = "quorivn-fifo";
        o.environment = {"TERMINFO=" + folder.string()};
        TerminalSession session(o);
        // The program's open of the entry is under way once a writer can open it too; the
        // writer stays, so that the program then waits in its read.
        int writer = -1;
        const auto deadline = std::chrono::steady_clock::now() + 10s * target::slowdown();
        while (writer < 0 && std::chrono::steady_clock::now() < deadline) {
            writer = open(entry.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0) std::this_thread::sleep_for(1ms);
        }
        ASSERT_GE(writer, 0);
        if (c.signal != 0)
            ::kill(session.pid(), c.signal);
        else
            session.send(keys::ctrlC);
        const int signal = c.signal != 0 ? c.signal : SIGINT;
        EXPECT_EQ(session.waitForExit(5s), 128 + signal);
        close(writer);
        EXPECT_TRUE(sameModes(session.terminalModes(), session.initialModes()));
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

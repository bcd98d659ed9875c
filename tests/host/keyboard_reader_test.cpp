#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/clock.h"
#include "host/keyboard.h"
#include "host/terminal.h"
#include "tests/support_lib/sleep.h"

// The reader end to end: bytes written to a pty's master reach the press marks and the queue.
namespace {

using namespace std::chrono_literals;

// A pty in raw mode, as the terminal is put for the program.
class Pty {
public:
    Pty()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios modes{};
        tcgetattr(slave_, &modes);
        cfmakeraw(&modes);
        tcsetattr(slave_, TCSANOW, &modes);
    }
    ~Pty()
    {
        closeMaster();
        if (slave_ >= 0) close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0 && slave_ >= 0; }
    int slave() const { return slave_; }
    void type(const std::string& bytes) const
    {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void closeMaster()
    {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// Waits until the condition holds or 10 s have passed. It sleeps rather than waits for an
// event, since a wait counts as a look at the queue.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = host::monotonicNanoseconds() + 10'000'000'000LL;
    while (!condition()) {
        if (host::monotonicNanoseconds() > deadline) return false;
        test_support::sleepMilliseconds(2);
    }
    return true;
}

void forgetEverything()
{
    for (int key = 1; key <= host::functionKeyCount; ++key) {
        host::setKeyTaken(key, false);
        host::takePressMark(key);
    }
    host::emptyKeyQueue();
    host::pollFlag.store(false);
}

std::vector<int> codesOf(const host::KeyCode& key)
{
    std::vector<int> codes{key.bytes[0]};
    if (key.length == 2) codes.push_back(key.bytes[1]);
    return codes;
}

class KeyboardReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        forgetEverything();
        host::startKeyboardOn(pty.slave(), "xterm-256color");
    }
    void TearDown() override
    {
        host::stopKeyboard();
        forgetEverything();
    }

    // Types a taken F10 after the bytes and waits for its mark: then every byte before it has
    // been read and decoded.
    void typeAndSettle(const std::string& bytes)
    {
        host::setKeyTaken(10, true);
        pty.type(bytes + "\x1b[21~");
        ASSERT_TRUE(eventually([] { return host::takePressMark(10); }));
        host::setKeyTaken(10, false);
        host::pollFlag.store(false);  // as the trap poll lowers it
    }

    std::vector<std::vector<int>> queued()
    {
        std::vector<std::vector<int>> keys;
        host::KeyCode key;
        while (host::takeKey(key)) keys.push_back(codesOf(key));
        return keys;
    }

    Pty pty;
};

TEST_F(KeyboardReader, TakenFunctionKeySetsItsMarkAndRaisesTheFlag)
{
    host::setKeyTaken(1, true);
    pty.type("\x1b[1;5P");  // Ctrl+F1 counts as F1
    ASSERT_TRUE(eventually([] { return host::pollFlag.load(); }));
    EXPECT_TRUE(host::takePressMark(1));
    EXPECT_FALSE(host::takePressMark(1)) << "one exchange reads and clears";
    EXPECT_FALSE(host::takePressMark(2));
    EXPECT_TRUE(queued().empty()) << "a taken key never reaches the queue";
}

TEST_F(KeyboardReader, KeysNotTakenReachTheQueueAsPcCodes)
{
    host::setKeyTaken(2, true);
    typeAndSettle("\x1bOPa\x7f\x1b[A\x1b[1;3Q\x03");
    EXPECT_EQ(queued(), (std::vector<std::vector<int>>{
                            {0,   59},
                            {'a'  },
                            {8},
                            {0,   72},
                            {3}
    }));
    EXPECT_TRUE(host::takePressMark(2)) << "Alt+F2 is taken as F2";
}

TEST_F(KeyboardReader, LoneEscapeArrivesAfterThePause)
{
    pty.type("\x1b");
    host::KeyCode key;
    ASSERT_TRUE(eventually([&] { return host::takeKey(key); }));
    EXPECT_EQ(codesOf(key), std::vector<int>{27});
}

TEST_F(KeyboardReader, QueueHoldsFifteenKeysAndDropsTheRest)
{
    typeAndSettle("abcdefghijklmnopqrst");
    const auto keys = queued();
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(host::keyQueueCapacity));
    EXPECT_EQ(keys.front(), std::vector<int>{'a'});
    EXPECT_EQ(keys.back(), std::vector<int>{'o'});
    // Taking makes room again.
    typeAndSettle("z");
    EXPECT_EQ(queued(), (std::vector<std::vector<int>>{{'z'}}));
}

TEST_F(KeyboardReader, EmptyingTheQueueDropsWhatWaits)
{
    typeAndSettle("xy");
    host::emptyKeyQueue();
    host::KeyCode key;
    EXPECT_FALSE(host::takeKey(key));
}

// The scheduler state of one of this process's threads: 'S' while it sleeps.
char threadState(pid_t thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const auto end = stat.rfind(')');  // the command name may hold spaces and parentheses
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

// Returns once the thread has been seen asleep on a few samples in a row, so that what is typed
// next arrives during its wait, not before it; after a while regardless.
void waitUntilAsleep(pid_t thread)
{
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (int inARow = 0; inARow < 3 && std::chrono::steady_clock::now() < deadline;) {
        inARow = threadState(thread) == 'S' ? inARow + 1 : 0;
        std::this_thread::sleep_for(1ms);
    }
}

TEST_F(KeyboardReader, WaitForKeyReturnsTheNextKey)
{
    std::thread typist([this, waiter = gettid()] {
        waitUntilAsleep(waiter);
        pty.type("q");
    });
    host::KeyCode key;
    EXPECT_TRUE(host::waitForKey(key));
    EXPECT_EQ(codesOf(key), std::vector<int>{'q'});
    typist.join();
}

TEST_F(KeyboardReader, WaitForEventEndsWithAKeyNotTheTimeout)
{
    std::thread typist([this, waiter = gettid()] {
        waitUntilAsleep(waiter);
        pty.type("k");
    });
    const auto start = host::monotonicNanoseconds();
    host::waitForEvent(20'000);
    const auto waitedMs = (host::monotonicNanoseconds() - start) / 1'000'000;
    typist.join();
    EXPECT_LT(waitedMs, 10'000);
}

TEST_F(KeyboardReader, WaitForEventWaitsItsTimeWhenNothingHappens)
{
    // Keys left in the queue after a look do not end the wait.
    typeAndSettle("waiting in the queue");
    host::KeyCode key;
    ASSERT_TRUE(host::takeKey(key));
    const auto start = host::monotonicNanoseconds();
    host::waitForEvent(60);
    EXPECT_GE(host::monotonicNanoseconds() - start, 60'000'000);
}

TEST_F(KeyboardReader, WaitForEventEndsWithAKeyQueuedBeforeIt)
{
    // Queued after the last look but before the wait: the wait must not miss it.
    host::KeyCode key;
    EXPECT_FALSE(host::takeKey(key));
    typeAndSettle("n");
    const auto start = host::monotonicNanoseconds();
    host::waitForEvent(20'000);
    EXPECT_LT(host::monotonicNanoseconds() - start, 10'000'000'000LL);
}

TEST_F(KeyboardReader, WaitForEventReturnsAtOnceWhileTheFlagIsRaised)
{
    host::pollFlag.store(true);
    const auto start = host::monotonicNanoseconds();
    host::waitForEvent(20'000);
    EXPECT_LT(host::monotonicNanoseconds() - start, 10'000'000'000LL);
}

TEST_F(KeyboardReader, ManyTakenPressesMergeIntoOneMark)
{
    host::setKeyTaken(1, true);
    std::string presses;
    for (int i = 0; i < 200; ++i) presses += i % 2 ? "\x1bOP" : "\x1b[1;2P";
    typeAndSettle(presses);
    EXPECT_TRUE(host::takePressMark(1));
    EXPECT_FALSE(host::takePressMark(1));
    EXPECT_TRUE(queued().empty());
}

TEST(PressMarks, NoPressIsLostBetweenLoweringTheFlagAndTakingTheMark)
{
    // The reader's side (markPress) against the poll's (lower the flag, then take the marks),
    // one press at a time: each must be taken, however the two interleave. Each press waits for
    // the other thread to run, which on a loaded processor can take a scheduler's slice: up to
    // 20,000 presses, as many as fit in 5 s there.
    forgetEverything();
    constexpr int presses = 20'000;
    const auto end = host::monotonicNanoseconds() + 5'000'000'000LL;
    std::atomic<int> taken{0};
    std::atomic<bool> done{false};
    std::thread poll([&] {
        while (!done.load()) {
            if (!host::pollFlag.load(std::memory_order_relaxed)) {
                std::this_thread::yield();  // the two may share one processor
                continue;
            }
            host::pollFlag.store(false, std::memory_order_seq_cst);
            if (host::takePressMark(3)) taken.fetch_add(1);
        }
    });
    int lost = 0;
    for (int press = 1;
         press <= presses && lost == 0 && (press == 1 || host::monotonicNanoseconds() < end);
         ++press) {
        host::markPress(3);
        const auto deadline = host::monotonicNanoseconds() + 10'000'000'000LL;
        while (taken.load() < press) {
            if (host::monotonicNanoseconds() > deadline) {
                lost = press;
                break;
            }
            std::this_thread::yield();
        }
    }
    done.store(true);
    poll.join();
    EXPECT_EQ(lost, 0) << "press " << lost << " was never taken";
    forgetEverything();
}

// ---------------------------------------------------------------------------------------------
// Signals and the lost terminal, each in a child process of its own

// Runs the body in a child and returns its wait status. The child ends with exit code 0 when
// the body returns true.
int inChild(const std::function<bool()>& body)
{
    const pid_t child = fork();
    if (child == 0) _exit(body() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class EndSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndSignal, BecomesThePendingEndAndRaisesTheFlag)
{
    const int signal = GetParam().signal;
    const int status = inChild([signal] {
        Pty pty;
        host::startKeyboardOn(pty.slave(), "xterm");
        kill(getpid(), signal);
        if (!eventually([] { return host::pendingEndSignal() != 0; })) return false;
        // The end is recorded first and the flag raised after it: wait for both.
        if (!eventually([] { return host::pollFlag.load(); })) return false;
        host::KeyCode key;
        return host::pendingEndSignal() == signal && !host::waitForKey(key);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal,
                         ::testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Hup", SIGHUP},
                                           SignalCase{"Int", SIGINT}, SignalCase{"Quit", SIGQUIT},
                                           SignalCase{"Usr1", SIGUSR1}, SignalCase{"Usr2", SIGUSR2},
                                           SignalCase{"Alrm", SIGALRM}, SignalCase{"Xcpu", SIGXCPU},
                                           SignalCase{"Vtalrm", SIGVTALRM},
                                           SignalCase{"Prof", SIGPROF}, SignalCase{"Pwr", SIGPWR}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EndSignal, WindowResizeIsNoEnd)
{
    const int status = inChild([] {
        Pty pty;
        host::startKeyboardOn(pty.slave(), "xterm");
        host::setKeyTaken(1, true);
        kill(getpid(), SIGWINCH);
        // The signal is taken before the key typed after it.
        pty.type("\x1bOP");
        if (!eventually([] { return host::takePressMark(1); })) return false;
        return host::pendingEndSignal() == 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(EndSignal, FirstOneStays)
{
    const int status = inChild([] {
        Pty pty;
        host::startKeyboardOn(pty.slave(), "xterm");
        kill(getpid(), SIGINT);
        if (!eventually([] { return host::pendingEndSignal() != 0; })) return false;
        kill(getpid(), SIGTERM);
        test_support::sleepMilliseconds(100);
        return host::pendingEndSignal() == SIGINT;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(EndSignal, ProcessEndsBySignalWhenTheProgramDoesNot)
{
    const auto start = host::monotonicNanoseconds();
    const int status = inChild([] {
        Pty pty;
        host::startKeyboardOn(pty.slave(), "xterm");
        kill(getpid(), SIGTERM);
        test_support::sleepMilliseconds(30'000);  // a program that never reaches its end
        return false;
    });
    const auto tookMs = (host::monotonicNanoseconds() - start) / 1'000'000;
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_GE(tookMs, 1'900) << "the program is given about two seconds first";
    EXPECT_LT(tookMs, 25'000);
}

TEST(StartKeyboard, ReadsTheTerminalWithTheKeysOfItsType)
{
    // Under TERM=linux, ESC [23~ is Shift+F1; under xterm it would be F11.
    const int status = inChild([] {
        Pty pty;
        std::string whyNot;
        if (!host::openTerminalOn(pty.slave(), whyNot)) return false;
        setenv("TERM", "linux", 1);
        if (!host::startKeyboard(whyNot)) return false;
        host::setKeyTaken(1, true);
        pty.type("\x1b[23~");
        return eventually([] { return host::takePressMark(1); });
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(StartKeyboard, LeavesTheSignalsBlockedInThreadsStartedAfterIt)
{
    const int status = inChild([] {
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        Pty pty;
        host::startKeyboardOn(pty.slave(), "xterm");
        bool allBlocked = true;
        std::thread later([&] {
            sigset_t mask;
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH})
                allBlocked = allBlocked && sigismember(&mask, signal) == 1;
        });
        later.join();
        return allBlocked;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LostTerminal, CountsAsHangUp)
{
    const int status = inChild([] {
        Pty pty;
        host::startKeyboardOn(pty.slave(), "xterm");
        pty.closeMaster();
        if (!eventually([] { return host::pendingEndSignal() != 0 && host::pollFlag.load(); }))
            return false;
        host::KeyCode key;
        return host::pendingEndSignal() == SIGHUP && !host::waitForKey(key);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Like inChild, but a child that has not ended after the timeout is killed: a failure.
int inChildWithin(const std::function<bool()>& body, std::chrono::seconds timeout)
{
    const pid_t child = fork();
    if (child == 0) _exit(body() ? 0 : 1);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(5ms);
    }
    return status;
}

// A reader whose poll fails (here: more descriptors than the process may have) counts as a
// lost terminal, so that a wait for a key ends instead of waiting for good.
TEST(FailingReader, CountsAsHangUpAndEndsTheWaitForAKey)
{
    const int status = inChildWithin(
        [] {
            Pty pty;
            host::startKeyboardOn(pty.slave(), "xterm");
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = 2;
            setrlimit(RLIMIT_NOFILE, &limit);
            pty.type("x");  // wakes the reader; its next poll fails
            host::KeyCode key;
            while (host::waitForKey(key)) {
            }
            return host::pendingEndSignal() == SIGHUP;
        },
        20s);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LostTerminal, KeysTypedBeforeItStillArrive)
{
    const int status = inChild([] {
        Pty pty;
        host::startKeyboardOn(pty.slave(), "xterm");
        std::vector<int> codes;
        auto collect = [&] {
            host::KeyCode key;
            while (host::takeKey(key)) codes.push_back(key.bytes[0]);
        };
        // The Escape waits for its pause, or for the hang-up, whichever comes first.
        pty.type("ok\x1b");
        if (!eventually([&] { return collect(), codes.size() >= 2; })) return false;
        pty.closeMaster();
        if (!eventually([] { return host::pendingEndSignal() != 0; })) return false;
        if (!eventually([&] { return collect(), codes.size() >= 3; })) return false;
        return codes == std::vector<int>{'o', 'k', 27};
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "host/clock.h"
#include "host/keyboard.h"
#include "info/info_screen.h"
#include "runtime/continuation_points.h"
#include "runtime/key_traps.h"
#include "test_hooks/key_trap_hooks.h"
#include "tests/fakes/program_fakes.h"

namespace {

// Standard input put on another descriptor for as long as it lives.
class StandardInputOn {
public:
    explicit StandardInputOn(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
    ~StandardInputOn()
    {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    StandardInputOn(const StandardInputOn&) = delete;
    StandardInputOn& operator=(const StandardInputOn&) = delete;

private:
    int saved_;
};

// Standard input a pipe that already holds the bytes; its end comes after them.
class InputPipe {
public:
    explicit InputPipe(const std::string& bytes)
    {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(ends[1]);
        read_ = ends[0];
        input_.emplace(read_);
    }
    ~InputPipe()
    {
        input_.reset();
        close(read_);
    }
    InputPipe(const InputPipe&) = delete;
    InputPipe& operator=(const InputPipe&) = delete;

private:
    int read_ = -1;
    std::optional<StandardInputOn> input_;
};

// A terminal as standard input, in raw mode, with the keyboard reader on it: what is typed at
// the other end reaches the keyboard queue and the press marks as on the program's terminal.
class TypedTerminal {
public:
    TypedTerminal()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master_, 0);
        EXPECT_EQ(grantpt(master_), 0);
        EXPECT_EQ(unlockpt(master_), 0);
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios modes{};
        tcgetattr(slave_, &modes);
        cfmakeraw(&modes);
        tcsetattr(slave_, TCSANOW, &modes);
        input_.emplace(slave_);
        host::startKeyboardOn(slave_, "xterm");
    }
    ~TypedTerminal()
    {
        host::stopKeyboard();
        host::emptyKeyQueue();
        input_.reset();
        close(slave_);
        close(master_);
    }
    TypedTerminal(const TypedTerminal&) = delete;
    TypedTerminal& operator=(const TypedTerminal&) = delete;

    void type(const std::string& bytes) const
    {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::optional<StandardInputOn> input_;
};

// pollKey until it gives a key, for at most 10 s: the reader takes typed bytes in its own time.
std::string nextKey()
{
    const auto deadline = host::monotonicNanoseconds() + 10'000'000'000LL;
    for (;;) {
        auto key = pollKey();
        if (!key.empty() || host::monotonicNanoseconds() > deadline) return key;
        host::waitForEvent(100);
    }
}

class PollKeyTest : public ::testing::Test {
protected:
    void SetUp() override { resetKeyTraps(); }
    void TearDown() override { resetKeyTraps(); }
};

TEST_F(PollKeyTest, TakesTypedKeysFromTheTerminalAsPcCodes)
{
    TypedTerminal terminal;
    EXPECT_EQ(pollKey(), "") << "no key typed, nothing waited for";
    struct Case {
        const char* what;
        std::string typed;
        std::string key;
    };
    // clang-format off
    const Case cases[] = {
        {"the space bar", " ", " "},
        {"a letter", "q", "q"},
        {"Enter", "\r", "\r"},
        {"the up arrow", "\x1b[A", std::string("\0H", 2)},
        {"F5, never trapped", "\x1b[15~", std::string("\0?", 2)},
        {"F2 with no trap on it", "\x1bOQ", std::string("\0<", 2)},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        terminal.type(c.typed);
        EXPECT_EQ(nextKey(), c.key);
        EXPECT_EQ(pollKey(), "") << "one key typed, one taken";
    }
}

TEST_F(PollKeyTest, APressOfATrappedKeyGoesToItsTrapNotToTheQueue)
{
    TypedTerminal terminal;
    armKeyTrap(2);
    terminal.type("\x1bOQ ");
    EXPECT_EQ(nextKey(), " ");
    collectPressMarks();
    EXPECT_TRUE(keyTrap(2).pending);
}

TEST_F(PollKeyTest, FromAPipeEachByteIsAKeyAndItsEndIsTheNormalEnd)
{
    const auto outcome = fakes::runToTheEnd([] {
        InputPipe input("ab\x1bOQ");
        for (int key = 0; key < 5; ++key) fakes::say(pollKey());
        pollKey();
        fakes::say("not ended");
    });
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "a\nb\n\x1b\nO\nQ\n");
}

// The page is drawn, then left for the main screen by the space bar alone.
class InfoPageTest : public ::testing::Test {
protected:
    fakes::ProgramFakes fakes;
};

TEST_F(InfoPageTest, ShowsThePageThenOnlyTheSpaceBarLeavesItForANewMainScreen)
{
    InputPipe input(std::string("x\r\x1b") + " ");
    // The page as it stands when the main screen begins to replace it (its first full clear).
    std::string pageDifferences = "not seen";
    int fullDraws = 0;
    TrapState f1OnThePage{}, f10OnThePage{};
    int inputLeft = -1;
    fakes.display.beforeDraw = [&](int first, int last) {
        if (first != 0 || last != 1999 || ++fullDraws != 2) return;
        pageDifferences = fakes::screenDifferences(fakes.display, e2e::infoScreen(7));
        f1OnThePage = keyTrap(1).state;
        f10OnThePage = keyTrap(10).state;
        ioctl(STDIN_FILENO, FIONREAD, &inputLeft);
    };
    fakes.clock.onRead = [](int) { throw fakes::StopHere{}; };
    armKeyTrap(1);
    armKeyTrap(10);
    ASSERT_TRUE(fakes::runUntilStopped(showInfoScreen));
    EXPECT_EQ(pageDifferences, "");
    EXPECT_EQ(f1OnThePage, TrapState::Off);
    EXPECT_EQ(f10OnThePage, TrapState::Off);
    EXPECT_EQ(inputLeft, 0) << "the page was left before the space bar";
    EXPECT_EQ(fakes::screenDifferences(fakes.display, e2e::mainScreen()), "");
    EXPECT_EQ(fakes.tones.tones().size(), 4u);
}

}  // namespace

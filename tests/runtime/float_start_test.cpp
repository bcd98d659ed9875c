/*
 * Checks which arithmetic unit selectFloatUnit picks from the NO87 variable and the machine, what
 * it echoes, and what shutdownFloatUnit puts back. Each test sets or clears NO87, selects with
 * standard output captured, then asks floatUnit for the choice. The unit, the environment and the
 * SIGFPE handler belong to the whole process, so the fixture undoes them after each test.
 */
#include "runtime/float_start.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/process.h"
#include "support/float_unit.h"
#include "support/hardware_unit.h"
#if QUORIVN_X87
#include "support/x87_extras.h"
#endif

namespace {

// Runs a call with standard output going to a pipe; what it wrote.
template <typename Call>
std::string capturedOutput(Call&& call)
{
    // Text already buffered must go out first, or a later flush could put it in the pipe.
    std::fflush(stdout);
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    const int saved = dup(1);
    dup2(pipeEnds[1], 1);
    close(pipeEnds[1]);
    call();
    // This also closes the last write end of the pipe; without it the read loop below would never
    // see the end.
    dup2(saved, 1);
    close(saved);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(pipeEnds[0]);
    return text;
}

class SelectFloatUnitTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Also runs after tests that shut the unit down themselves, so a second shutdown must do
        // no harm.
        shutdownFloatUnit();
        unsetenv("NO87");
    }
};

TEST_F(SelectFloatUnitTest, EchoesTheValueWithALineEnd)
{
    setenv("NO87", "  OFF ", 1);
    FloatUnit unit{};
    // Leading blanks are dropped, the trailing one is kept. The text is not read as a switch:
    // "OFF" still selects the software unit.
    EXPECT_EQ(capturedOutput([&] { unit = selectFloatUnit(); }), "OFF \r\n");
    EXPECT_EQ(unit, FloatUnit::Software);
    EXPECT_EQ(floatUnit(), FloatUnit::Software);
}

TEST_F(SelectFloatUnitTest, BlankValueWritesNothing)
{
    setenv("NO87", "   ", 1);
    EXPECT_EQ(capturedOutput([] { selectFloatUnit(); }), "");
    EXPECT_EQ(floatUnit(), FloatUnit::Software);
}

#if QUORIVN_X87
TEST_F(SelectFloatUnitTest, HardwareTakesTheErrorSignalAndLoadsTheSettings)
{
    unsetenv("NO87");
    ASSERT_TRUE(host::hasCoprocessor());
    struct sigaction before {};
    sigaction(SIGFPE, nullptr, &before);
    EXPECT_EQ(capturedOutput([] { selectFloatUnit(); }), "");
    EXPECT_EQ(floatUnit(), FloatUnit::Hardware);
    EXPECT_EQ(x87::controlWord() & ~0x40, floatControl);  // bit 6 is reserved, reads 1
    struct sigaction current {};
    sigaction(SIGFPE, nullptr, &current);
    EXPECT_NE(current.sa_flags & SA_SIGINFO, 0);
    EXPECT_NE(current.sa_sigaction, before.sa_sigaction);

    shutdownFloatUnit();
    sigaction(SIGFPE, nullptr, &current);
    EXPECT_EQ(current.sa_sigaction,
              before.sa_sigaction);  // whatever was there: SIG_DFL, a sanitizer's
    // Bit 6 is already set in this value, so it needs no masking here.
    EXPECT_EQ(x87::controlWord(), 0x037F);
}

#else
// No coprocessor to ask on this machine: the software unit, with NO87 or without, and nothing
// echoed without it.
TEST_F(SelectFloatUnitTest, NoCoprocessorMeansTheSoftwareUnit)
{
    unsetenv("NO87");
    EXPECT_FALSE(host::hasCoprocessor());
    EXPECT_EQ(capturedOutput([] { selectFloatUnit(); }), "");
    EXPECT_EQ(floatUnit(), FloatUnit::Software);
    // Selects again without a shutdown in between, so selection has to be repeatable.
    setenv("NO87", "on", 1);
    EXPECT_EQ(capturedOutput([] { selectFloatUnit(); }), "on\r\n");
    EXPECT_EQ(floatUnit(), FloatUnit::Software);
    shutdownFloatUnit();
}
#endif

}  // namespace

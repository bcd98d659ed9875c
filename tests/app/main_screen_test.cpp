#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/benchmark.h"
#include "info/info_screen.h"
#include "runtime/continuation_points.h"
#include "runtime/key_traps.h"
#include "test_hooks/key_trap_hooks.h"
#include "tests/fakes/program_fakes.h"

namespace {

using Tone = fakes::SteppingToneClock::Tone;

// The drawing ends where the idle loop first reads the clock.
class MainScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakes.clock.onRead = [this](int) {
            tonesAtIdle = static_cast<int>(fakes.tones.tones().size());
            for (std::int16_t n : {1, 2, 10}) trapsAtIdle.push_back(keyTrap(n));
            throw fakes::StopHere{};
        };
    }

    fakes::ProgramFakes fakes;
    int tonesAtIdle = -1;
    std::vector<KeyTrap> trapsAtIdle;
};

TEST_F(MainScreenTest, DrawsEveryCellBeforeItsFourTones)
{
    int tonesBeforeTheEnd = 0;
    fakes.tones.onQueue = [&](const Tone&) {
        if (!fakes::screenDifferences(fakes.display, e2e::mainScreen()).empty())
            ++tonesBeforeTheEnd;
    };
    ASSERT_TRUE(fakes::runUntilStopped(drawMainScreen));
    EXPECT_EQ(fakes::screenDifferences(fakes.display, e2e::mainScreen()), "");
    EXPECT_EQ(tonesBeforeTheEnd, 0) << "tones queued before the drawing ended";
    EXPECT_EQ(tonesAtIdle, 4) << "the idle loop began before the last tone was queued";
}

TEST_F(MainScreenTest, TonesFollowEachOtherWithoutAGapAndOnlyOneWaits)
{
    ASSERT_TRUE(fakes::runUntilStopped(drawMainScreen));
    fakes.tones.runFor(200);
    // One clock tick (1/18.2 s) is 33 steps of the 582.6 Hz tone clock. The first two are queued
    // at once; each later one in the last step of the tone two before it, so that no more than
    // one tone ever waits behind the sounding one.
    const std::vector<Tone> expected = {
        {1800, 33, 0,  1  },
        {1200, 33, 0,  34 },
        {1500, 33, 33, 67 },
        {2000, 33, 66, 100},
    };
    EXPECT_EQ(fakes.tones.tones(), expected);
    EXPECT_EQ(fakes.tones.stops(), 0);
}

TEST_F(MainScreenTest, ArmsTheThreeFunctionKeysWithTheirHandlersBeforeTheIdleLoop)
{
    ASSERT_TRUE(fakes::runUntilStopped(drawMainScreen));
    const Handler handlers[] = {runBenchmark, showInfoScreen, quitProgram};
    ASSERT_EQ(trapsAtIdle.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(trapsAtIdle[i].state, TrapState::On);
        EXPECT_EQ(trapsAtIdle[i].handler, handlers[i]);
        EXPECT_FALSE(trapsAtIdle[i].pending);
    }
}

TEST_F(MainScreenTest, AKeyPressedWhileTheScreenIsDrawnWaitsForTheIdleLoop)
{
    // A redrawing after the information page: F2 suspended, and pressed meanwhile. The press is
    // taken at the first statement boundary after F2 is armed again, before F10 is armed.
    armKeyTrap(2);
    setKeyTrapHandler(2, showInfoScreen);
    host::markPress(2);
    try {
        pollTraps();
        FAIL() << "F2 was not entered";
    } catch (const HandlerEntry&) {
    }
    fakes.tones.onQueue = [](const Tone& tone) {
        if (tone.frequencyHz == 1500) host::markPress(2);
    };
    Handler entered = nullptr;
    try {
        drawMainScreen();
    } catch (const HandlerEntry& entry) {
        entered = entry.handler;
    } catch (const fakes::StopHere&) {
    }
    EXPECT_EQ(entered, &showInfoScreen);
    EXPECT_EQ(fakes.tones.tones().size(), 4u) << "the tones were cut short";
    EXPECT_EQ(fakes.clock.reads(), 0) << "the idle loop ran first";
    EXPECT_EQ(keyTrap(10).state, TrapState::Off) << "entered before F10 was armed";
    EXPECT_EQ(fakes::screenDifferences(fakes.display, e2e::mainScreen()), "");
}

}  // namespace

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support_lib/screens.h"
#include "tests/support_lib/terminal_session.h"
#include "tests/support_lib/tone_recording.h"

namespace {

using namespace e2e;
using namespace tone_recording;

const std::vector<Tone> startUpTones = {
    {1800, 33},
    {1200, 33},
    {1500, 33},
    {2000, 33}
};

SessionOptions recordedAt(const AlsaSetup& alsa)
{
    SessionOptions options;
    options.fakeTime = "@2026-12-20 09:41:10";
    options.environment = {"ALSA_CONFIG_PATH=" + alsa.configPath()};
    return options;
}

std::int64_t soundSamples(const std::vector<std::int16_t>& samples)
{
    std::int64_t total = 0;
    for (const auto& run : soundRuns(samples)) total += run.end - run.begin;
    return total;
}

// Waits, taking in the program's output meanwhile, until the recording holds this many tones of
// 33 steps.
bool waitForTones(TerminalSession& session, const AlsaSetup& alsa, int count)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (soundSamples(alsa.recording()) < stepSample(33 * count) - 2) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        session.waitUntil([](TerminalSession&) { return false; }, 10ms);
    }
    return true;
}

// The tones heard, in order: each stretch of sound holds whole tones of 33 steps, checked
// for their frequency and length. Returns the number of stretches.
std::size_t expectTonesInOrder(const std::vector<std::int16_t>& samples,
                               const std::vector<Tone>& tones)
{
    const auto runs = soundRuns(samples);
    std::size_t next = 0;
    for (const auto& run : runs) {
        const double inTones = static_cast<double>(run.end - run.begin) / stepSample(33);
        const auto count = static_cast<std::size_t>(std::lround(inTones));
        SCOPED_TRACE(::testing::Message()
                     << "sound from sample " << run.begin << ", " << inTones << " tones long");
        EXPECT_GE(count, 1u);
        EXPECT_LE(next + count, tones.size());
        if (count < 1 || next + count > tones.size()) return runs.size();
        const std::vector<Tone> heard(tones.begin() + next, tones.begin() + next + count);
        EXPECT_NEAR(run.end - run.begin, stepSample(33 * count), 1);
        expectTones(samples, run.begin, heard);
        next += count;
    }
    EXPECT_EQ(next, tones.size());
    return runs.size();
}

// Each tone follows the last back to back: the program queues it in the sounding tone's last step,
// and a program a few steps late is waited for.
TEST(StartUpTones, SoundInOrderBackToBackWhileTheMainScreenComesUp)
{
    AlsaSetup alsa;
    TerminalSession session(recordedAt(alsa));
    ASSERT_TRUE(waitForMainScreen(session));
    ASSERT_TRUE(waitForTones(session, alsa, 4)) << soundSamples(alsa.recording());
    session.send(keys::f10);
    ASSERT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(expectTonesInOrder(alsa.recording(), startUpTones), 1u) << "a gap between the tones";
}

TEST(StartUpTones, SoundAgainWithEveryDrawing)
{
    std::vector<Tone> twice = startUpTones;
    twice.insert(twice.end(), startUpTones.begin(), startUpTones.end());
    AlsaSetup alsa;
    TerminalSession session(recordedAt(alsa));
    ASSERT_TRUE(waitForMainScreen(session));
    ASSERT_TRUE(waitForTones(session, alsa, 4));
    session.send(keys::f2);
    ASSERT_TRUE(session.waitUntil([](TerminalSession& s) {
        return screenDifferences(s, infoScreen()).empty();
    })) << screenDifferences(session, infoScreen());
    session.send(keys::space);
    ASSERT_TRUE(waitForMainScreen(session));
    ASSERT_TRUE(waitForTones(session, alsa, 8));
    session.send(keys::f10);
    ASSERT_EQ(session.waitForExit(), 0);
    // The information page lies between the two drawings: two stretches of sound.
    EXPECT_EQ(expectTonesInOrder(alsa.recording(), twice), 2u) << "a gap between the tones";
}

// Without a sound device the program runs the same, in silence, and says nothing about it.
TEST(StartUpTones, NoSoundDeviceIsNoTrouble)
{
    AlsaSetup alsa(AlsaSetup::Device::Missing);
    SessionOptions options = recordedAt(alsa);
    options.output = StandardOutput::Capture;
    TerminalSession session(options);
    ASSERT_TRUE(waitForMainScreen(session));
    EXPECT_EQ(screenDifferences(session, mainScreen(), Clock::Skip), "");
    session.send(keys::f10);
    ASSERT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.standardOutput(), "");
    EXPECT_EQ(screenDifferences(session, mainScreen(), Clock::Skip), "");
}

}  // namespace

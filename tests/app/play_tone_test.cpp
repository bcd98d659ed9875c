/*
 * Checks which requests playTone refuses, where such an error is placed, and which accepted
 * requests leave the tone queue empty. Refusals are caught as raised errors, and the queue is read
 * through host::toneState.
 */
#include "app/play_tone.h"

#include <gtest/gtest.h>

#include "host/tone_player.h"
#include "tests/support_lib/raised_error.h"

namespace {

TEST(PlayTone, RejectsFrequenciesWithoutAToneAndNegativeDurations)
{
    struct Case {
        std::int16_t frequency;
        float duration;
    };
    // 36 is the highest frequency refused here; 37 is accepted in the last test. The final case
    // has a good frequency, so only its negative duration can raise the error.
    const Case cases[] = {
        {36,   1.0F },
        {1,    1.0F },
        {0,    1.0F },
        {-440, 1.0F },
        {440,  -0.5F}
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frequency << " Hz for " << c.duration);
        EXPECT_EQ(raisedError([&] { playTone(c.frequency, c.duration); }),
                  ErrorNumber::IllegalFunctionCall);
        EXPECT_EQ(host::toneState().queuedNotStarted, 0) << "nothing was queued";
    }
}

volatile int kept = 0;

// Keeps going after the call, as a program's statement does.
[[gnu::noinline]] void toneBelowHearing()
{
    // The volatile store after this call keeps it from becoming a tail call, so its return address
    // stays inside this function, where the test looks for the error.
    playTone(36, 1.0F);
    kept = 1;
}

TEST(PlayTone, AnIllegalToneIsPlacedAtTheStatementThatAskedForIt)
{
    const auto error = raisedBy(&toneBelowHearing);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number, ErrorNumber::IllegalFunctionCall);
    EXPECT_TRUE(placedIn(error->codeAddress, reinterpret_cast<const void*>(&toneBelowHearing)));
}

TEST(PlayTone, ZeroDurationStopsAndAnEmptyLengthQueuesNothing)
{
    playTone(37, 0.0F);
    playTone(32767, 0.01F);  // 22 x 0.01 rounds to no step at all
    const auto state = host::toneState();
    EXPECT_EQ(state.queuedNotStarted, 0);
    EXPECT_FALSE(state.sounding);
}

}  // namespace

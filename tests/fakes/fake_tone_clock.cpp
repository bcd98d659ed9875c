#include "tests/fakes/fake_tone_clock.h"

namespace fakes {

void SteppingToneClock::queueTone(int frequencyHz, int lengthSteps)
{
    tones_.push_back({frequencyHz, lengthSteps, now_});
    waiting_.push_back(tones_.size() - 1);
    ++changes_;
    if (onQueue) onQueue(tones_.back());
}

void SteppingToneClock::stopTones()
{
    waiting_.clear();
    sounding_ = false;
    stepsLeft_ = 0;
    ++changes_;
    ++stops_;
}

host::ToneState SteppingToneClock::toneState()
{
    return {static_cast<int>(waiting_.size()), stepsLeft_, sounding_, changes_};
}

void SteppingToneClock::waitForToneChange(std::uint32_t seenChanges, int /*timeoutMs*/)
{
    if (seenChanges == changes_) step();
}

void SteppingToneClock::runFor(int steps)
{
    for (int i = 0; i < steps; ++i) step();
}

void SteppingToneClock::shutdown()
{
    stopTones();
    ++shutdowns_;
}

// As the player's step: the sounding tone counts off one step, and a tone waiting begins in the
// step the one before it ends, so that tones follow without a gap.
void SteppingToneClock::step()
{
    ++now_;
    ++changes_;
    if (sounding_ && --stepsLeft_ == 0) sounding_ = false;
    if (sounding_ || waiting_.empty()) return;
    Tone& next = tones_[waiting_.front()];
    waiting_.pop_front();
    next.startedAt = now_;
    sounding_ = next.lengthSteps > 0;
    stepsLeft_ = next.lengthSteps;
}

}  // namespace fakes

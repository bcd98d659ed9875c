#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "host/tone_player.h"

namespace fakes {

// A tone clock that steps only when it is waited for: each wait for a change returns at once,
// one tone-clock step later. It keeps every tone queued, with the steps at which it was queued
// and began.
class SteppingToneClock final {
public:
    struct Tone {
        int frequencyHz;
        int lengthSteps;
        std::int64_t queuedAt;
        std::int64_t startedAt = -1;  // -1: never began

        friend bool operator==(const Tone&, const Tone&) = default;
    };

    SteppingToneClock() = default;
    SteppingToneClock(const SteppingToneClock&) = delete;
    SteppingToneClock& operator=(const SteppingToneClock&) = delete;

    void queueTone(int frequencyHz, int lengthSteps);
    void stopTones();
    host::ToneState toneState();
    void waitForToneChange(std::uint32_t seenChanges, int timeoutMs);
    void shutdown();

    // Lets the clock run on by some steps, as if time passed with no one waiting.
    void runFor(int steps);

    const std::vector<Tone>& tones() const { return tones_; }
    std::int64_t now() const { return now_; }
    int stops() const { return stops_; }
    int shutdowns() const { return shutdowns_; }

    // Called as each tone is queued, with it.
    std::function<void(const Tone&)> onQueue;

private:
    void step();

    std::vector<Tone> tones_;
    std::deque<std::size_t> waiting_;  // indexes into tones_ of the tones not begun
    int stepsLeft_ = 0;
    bool sounding_ = false;
    std::int64_t now_ = 0;
    std::uint32_t changes_ = 0;
    int stops_ = 0;
    int shutdowns_ = 0;
};

}  // namespace fakes

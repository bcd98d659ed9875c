#pragma once

#include <cstdint>
#include <functional>

// The loudspeaker: square-wave tones played one after another from a queue on a tone clock of
// our own (582.6 steps a second, on the monotonic clock), heard through ALSA where there is a
// sound device and kept in time in silence where there is none.
namespace host {

inline constexpr double toneClockHz = 582.6;

// Appends a tone of a frequency (Hz) and a length in tone-clock steps, and starts the player if
// it is idle. The first tone of an idle player starts at its next step.
void queueTone(int frequencyHz, int lengthSteps);

// Empties the queue and silences the sounding tone at once.
void stopTones();

struct ToneState {
    int queuedNotStarted;  // tones in the queue that have not begun
    int stepsLeft;         // of the sounding tone; 0 when none sounds
    bool sounding;
    std::uint32_t changes;  // counts the changes of the state, read with it
};
ToneState toneState();

// Returns as soon as the tone state has changed since it was read with the count seenChanges
// (a step counted off, a tone started, the player stopped), or after about the timeout; at once
// when it changed already. Lets a waiter catch the one step in which the next tone must be
// queued to follow the sounding one without a gap; a waiter is taken to be about to queue one,
// so the step that would end the sounding tone waits for it a little (0.1 s at most), and a
// waiter a few steps late on a busy machine still follows without a gap.
void waitForToneChange(std::uint32_t seenChanges, int timeoutMs);

// Stops the player and closes the sound device.
void shutdownTonePlayer();

// What the tones are timed by: the player above, unless a test has put a clock of its own here.
// Every call above goes to it instead, shutdownTonePlayer as its shutdown.
class ToneClock {
public:
    virtual ~ToneClock() = default;
    virtual void queueTone(int frequencyHz, int lengthSteps) = 0;
    virtual void stopTones() = 0;
    virtual ToneState toneState() = 0;
    virtual void waitForToneChange(std::uint32_t seenChanges, int timeoutMs) = 0;
    virtual void shutdown() = 0;
};
// Not owned; nullptr puts the player back. Set it while no tone sounds.
void setToneClock(ToneClock* clock);

// What the player above keeps its time by: the monotonic clock, unless a test has put a time of
// its own here, which it moves on itself, so that the player is judged on what it does when it
// runs rather than on when a loaded machine lets it run. Every wait of the player's thread goes
// to it too.
class TonePlayerTime {
public:
    virtual ~TonePlayerTime() = default;
    virtual std::int64_t nowNs() = 0;
    // Returns once the time has reached the deadline (never, when it is negative), or once
    // woken() holds, which the player's wake-ups make true.
    virtual void waitUntil(std::int64_t deadlineNs, const std::function<bool()>& woken) = 0;
};
// Not owned; nullptr puts the monotonic clock back. Set it while the player is shut down.
void setTonePlayerTime(TonePlayerTime* time);

}  // namespace host

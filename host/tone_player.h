#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/sound_output.h"

// The loudspeaker: square-wave tones played one after another from a queue on a tone clock of
// our own (582.6 steps a second, on the monotonic clock), heard through ALSA where there is a
// sound device and kept in time in silence where there is none.
namespace host {

inline constexpr double toneClockHz = 582.6;

struct ToneState {
    int queuedNotStarted;  // tones in the queue that have not begun
    int stepsLeft;         // of the sounding tone; 0 when none sounds
    bool sounding;
    std::uint32_t changes;  // counts the changes of the state, read with it
};

// What a player keeps its time by, where not the monotonic clock: a time of the caller's own,
// which it moves on itself, so that the player is judged on what it does when it runs rather
// than on when a loaded machine lets it run. Every wait of the player's thread goes to it too.
class TonePlayerTime {
public:
    virtual ~TonePlayerTime() = default;
    virtual std::int64_t nowNs() = 0;
    // Returns once the time has reached the deadline (never, when it is negative), or once
    // woken() holds, which the player's wake-ups make true.
    virtual void waitUntil(std::int64_t deadlineNs, const std::function<bool()>& woken) = 0;
};

class TonePlayer {
public:
    // On the monotonic clock, heard through ALSA's default device.
    TonePlayer();
    // On the device the maker makes when the first tone needs one, and on the time given (not
    // owned; nullptr for the monotonic clock).
    TonePlayer(SoundOutputMaker makeOutput, TonePlayerTime* time);
    // Shuts the player down.
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    // Starts the player's thread before the first tone needs it. False, with a reason in whyNot,
    // when it cannot be made.
    bool start(std::string& whyNot);

    // Appends a tone of a frequency (Hz) and a length in tone-clock steps, and starts the player
    // if it is idle. The first tone of an idle player starts at its next step.
    void queueTone(int frequencyHz, int lengthSteps);

    // Empties the queue and silences the sounding tone at once.
    void stopTones();

    ToneState toneState();

    // Returns as soon as the tone state has changed since it was read with the count
    // seenChanges (a step counted off, a tone started, the player stopped), or after about the
    // timeout; at once when it changed already. Lets a waiter catch the one step in which the
    // next tone must be queued to follow the sounding one without a gap; a waiter is taken to be
    // about to queue one, so the step that would end the sounding tone waits for it a little
    // (0.1 s at most), and a waiter a few steps late on a busy machine still follows without a
    // gap.
    void waitForToneChange(std::uint32_t seenChanges, int timeoutMs);

    // Stops the player and closes the sound device; a later tone starts it again.
    void shutdown();

private:
    friend bool startTonePlayer(std::string& whyNot);
    friend void shutdownTonePlayer();
    struct State;
    std::unique_ptr<State> state;
};

// The program's own player (a TonePlayer on the monotonic clock and ALSA), made on first use.
// startTonePlayer makes its thread at start-up, so that the program can refuse to start without
// one; shutdownTonePlayer waits for the thread half a second at most.
bool startTonePlayer(std::string& whyNot);
void queueTone(int frequencyHz, int lengthSteps);
void stopTones();
ToneState toneState();
void waitForToneChange(std::uint32_t seenChanges, int timeoutMs);
void shutdownTonePlayer();

}  // namespace host

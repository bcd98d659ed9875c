#pragma once

#include <cstdint>

struct _snd_pcm;  // ALSA's stream handle, kept out of our headers

// A playback stream of 16-bit mono samples to ALSA's default device. Every call returns at once:
// the stream is opened without blocking, and the caller paces what it hands over.
namespace host {

class SoundOutput {
public:
    SoundOutput() = default;
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Opens the default device; false, without a word anywhere, when there is none.
    bool open();
    bool isOpen() const { return pcm_ != nullptr; }
    void close();

    // Frames a second, as the device took them.
    int sampleRate() const { return rate_; }
    // The device's unit of transfer and its whole buffer, in frames.
    long periodFrames() const { return period_; }
    long bufferFrames() const { return buffer_; }

    // Frames handed over and not yet heard; 0 once the stream has run dry (it is then ready to
    // start again with the next write).
    long queuedFrames();

    // Hands over as many of the frames as the device takes now and returns their count. An error
    // closes the device: -1, and silence from then on.
    long write(const std::int16_t* frames, long count);

    // Whether the stream ran dry (and was restarted) since the last call: the caller then puts a
    // lead in front of what it hands over next.
    bool takeRanDry();

    // Throws away what was handed over and not yet heard.
    void discard();

    // Lets what was handed over play out, and the stream stop after it, in the background.
    void finish();
    // Whether a finish is still playing out (the stream takes no frames meanwhile).
    bool draining();

private:
    bool restart();

    _snd_pcm* pcm_ = nullptr;
    int rate_ = 48000;
    int channels_ = 1;
    long period_ = 0;
    long buffer_ = 0;
    bool ranDry_ = false;
};

}  // namespace host

#pragma once

#include <cstdint>
#include <memory>

// A playback stream of 16-bit mono samples. Every call returns at once: the stream is opened
// without blocking, and the caller paces what it hands over.
namespace host {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Opens the device; false, without a word anywhere, when there is none.
    virtual bool open() = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    // Frames a second, as the device took them.
    virtual int sampleRate() const = 0;
    // The device's unit of transfer and its whole buffer, in frames.
    virtual long periodFrames() const = 0;
    virtual long bufferFrames() const = 0;

    // Frames handed over and not yet heard; 0 once the stream has run dry (it is then ready to
    // start again with the next write).
    virtual long queuedFrames() = 0;

    // Hands over as many of the frames as the device takes now and returns their count. An error
    // closes the device: -1, and silence from then on.
    virtual long write(const std::int16_t* frames, long count) = 0;

    // Whether the stream ran dry (and was restarted) since the last call: the caller then puts a
    // lead in front of what it hands over next.
    virtual bool takeRanDry() = 0;

    // Throws away what was handed over and not yet heard.
    virtual void discard() = 0;

    // Lets what was handed over play out, and the stream stop after it, in the background.
    virtual void finish() = 0;
    // Whether a finish is still playing out (the stream takes no frames meanwhile).
    virtual bool draining() = 0;
};

// Makes a device, not yet opened.
using SoundOutputMaker = std::unique_ptr<SoundOutput> (*)();

// ALSA's default device.
std::unique_ptr<SoundOutput> makeAlsaOutput();

}  // namespace host

/*
 * Plays 16-bit mono samples through ALSA's default playback device, opened so that a full buffer
 * refuses frames instead of making the caller wait. Opening negotiates a format and keeps the
 * rate, channel count and sizes the device settled on; write then spreads samples over its
 * channels where needed. The length query does more than look: it also brings a stopped or starved
 * stream back to where the next write can start it. Underruns and suspends seen there or in write
 * set one shared flag, held until the caller collects it.
 */
#include "host/sound_output.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace host {

namespace {

// ALSA reports its troubles on standard error, which is our screen: keep it quiet.
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

constexpr unsigned wantedRate = 48000;
constexpr unsigned bufferMicroseconds = 100000;  // far more than the lead we keep in it
// At 48000 frames a second this asks for periods of 240 frames in a buffer of 4800.
constexpr unsigned periodMicroseconds = 5000;

struct Configuration {
    unsigned rate = 0;
    unsigned channels = 0;
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t buffer = 0;
};

// Each setting narrows what the device may still choose, so channels and rate are fixed before the
// buffer and period times. On false, taken may be half filled.
bool configure(snd_pcm_t* pcm, Configuration& taken)
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) < 0) return false;
    if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return false;
    if (snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) < 0) return false;
    // The wish goes in and the nearest the device offers comes out: a stereo-only device turns 1
    // into 2.
    taken.channels = 1;
    if (snd_pcm_hw_params_set_channels_near(pcm, hw, &taken.channels) < 0) return false;
    taken.rate = wantedRate;
    if (snd_pcm_hw_params_set_rate_near(pcm, hw, &taken.rate, nullptr) < 0) return false;
    unsigned bufferTime = bufferMicroseconds;
    // A refusal of either time does not fail the setup, as the sizes in force are read back below.
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, nullptr);
    unsigned periodTime = periodMicroseconds;
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, nullptr);
    if (snd_pcm_hw_params(pcm, hw) < 0) return false;

    snd_pcm_hw_params_get_period_size(hw, &taken.period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &taken.buffer);
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm, sw) < 0) return false;
    // Our lead is smaller than any buffer: start with the first frame, not when full.
    snd_pcm_sw_params_set_start_threshold(pcm, sw, 1);
    snd_pcm_sw_params_set_avail_min(pcm, sw, taken.period > 0 ? taken.period : 1);
    if (snd_pcm_sw_params(pcm, sw) < 0) return false;
    return taken.rate > 0 && taken.channels > 0;
}

// A null pcm_ means closed. Errors can close the device inside write, queuedFrames, finish or
// discard, so isOpen may change after any of them.
class AlsaOutput final : public SoundOutput {
public:
    ~AlsaOutput() override { close(); }

    bool open() override;
    bool isOpen() const override { return pcm_ != nullptr; }
    void close() override;
    int sampleRate() const override { return rate_; }
    long periodFrames() const override { return period_; }
    long bufferFrames() const override { return buffer_; }
    long queuedFrames() override;
    long write(const std::int16_t* frames, long count) override;
    bool takeRanDry() override;
    void discard() override;
    void finish() override;
    bool draining() override;

private:
    bool restart();

    snd_pcm_t* pcm_ = nullptr;
    int rate_ = static_cast<int>(wantedRate);
    int channels_ = 1;
    long period_ = 0;
    long buffer_ = 0;
    bool ranDry_ = false;
};

}  // namespace

std::unique_ptr<SoundOutput> makeAlsaOutput() { return std::make_unique<AlsaOutput>(); }

bool AlsaOutput::open()
{
    if (pcm_) return true;
    snd_lib_error_set_handler(ignoreAlsaMessage);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
    Configuration taken;
    if (!configure(pcm, taken)) {
        snd_pcm_close(pcm);
        return false;
    }
    // Stored only once configured, so isOpen is never true for a half-prepared device.
    pcm_ = pcm;
    rate_ = static_cast<int>(taken.rate);
    channels_ = static_cast<int>(taken.channels);
    period_ = static_cast<long>(taken.period);
    buffer_ = static_cast<long>(taken.buffer);
    return true;
}

void AlsaOutput::close()
{
    if (!pcm_) return;
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
}

// Preparing discards the old stream position and lets the next write start playback. On failure
// pcm_ is null afterwards, so callers must not touch it again.
bool AlsaOutput::restart()
{
    if (snd_pcm_prepare(pcm_) < 0) {
        close();
        return false;
    }
    return true;
}

long AlsaOutput::queuedFrames()
{
    if (!pcm_) return 0;
    switch (snd_pcm_state(pcm_)) {
        case SND_PCM_STATE_RUNNING:
        case SND_PCM_STATE_DRAINING: {
            snd_pcm_sframes_t delay = 0;
            // A stream that stops after the state check gives an error here; the next call sees
            // its new state.
            if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) return 0;
            return static_cast<long>(delay);
        }
        case SND_PCM_STATE_PREPARED:
            return 0;
        case SND_PCM_STATE_SUSPENDED:
            ranDry_ = true;
            if (snd_pcm_resume(pcm_) == 0) return 0;
            restart();
            return 0;
        case SND_PCM_STATE_XRUN:
            ranDry_ = true;
            restart();
            return 0;
        // Not counted as running dry: after a finish has played out, the stream only needs
        // preparing again.
        default:  // finished, stopped or dropped
            restart();
            return 0;
    }
}

long AlsaOutput::write(const std::int16_t* frames, long count)
{
    if (!pcm_) return -1;
    if (count <= 0) return 0;
    snd_pcm_sframes_t written = 0;
    if (channels_ == 1) {
        written = snd_pcm_writei(pcm_, frames, static_cast<snd_pcm_uframes_t>(count));
    } else {
        // A device that will not take one channel gets the same sample on every channel.
        std::vector<std::int16_t> spread(static_cast<std::size_t>(count * channels_));
        for (long i = 0; i < count; ++i)
            for (int c = 0; c < channels_; ++c) spread[i * channels_ + c] = frames[i];
        // ALSA counts frames, not samples: 240 stereo frames fill 480 entries but are still passed
        // as 240.
        written = snd_pcm_writei(pcm_, spread.data(), static_cast<snd_pcm_uframes_t>(count));
    }
    if (written >= 0) return static_cast<long>(written);
    if (written == -EAGAIN) return 0;
    if (written == -EPIPE || written == -ESTRPIPE) {
        ranDry_ = true;
        // Even when recovery works none of these frames were taken, so 0 tells the caller to offer
        // them again.
        if (snd_pcm_recover(pcm_, static_cast<int>(written), 1) == 0) return 0;
    }
    close();
    return -1;
}

bool AlsaOutput::takeRanDry()
{
    const bool ranDry = ranDry_;
    ranDry_ = false;
    return ranDry;
}

void AlsaOutput::finish()
{
    if (!pcm_) return;
    const snd_pcm_state_t state = snd_pcm_state(pcm_);
    if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_PREPARED) return;
    // Without blocking this returns at once (-EAGAIN) with the stream draining.
    const int result = snd_pcm_drain(pcm_);
    if (result < 0 && result != -EAGAIN) restart();
}

bool AlsaOutput::draining() { return pcm_ && snd_pcm_state(pcm_) == SND_PCM_STATE_DRAINING; }

void AlsaOutput::discard()
{
    if (!pcm_) return;
    // Dropping leaves the stream stopped and unable to take frames, hence the restart.
    snd_pcm_drop(pcm_);
    restart();
}

}  // namespace host

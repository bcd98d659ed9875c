#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Records what the tone player sends to ALSA's default device, through a file device of the
// test's own, and measures the recording by its zero crossings.
namespace tone_recording {

// What the player asks of the device; the file device takes it unchanged (16-bit mono).
inline constexpr int sampleRate = 48000;
inline constexpr int loud = 1000;  // a sample above this is sound, not silence

// A temporary directory with an ALSA configuration that replaces the default device, either
// with a recording to a raw file or with a device that does not exist.
class AlsaSetup {
public:
    enum class Device { Recording, Missing };
    explicit AlsaSetup(Device device = Device::Recording);
    ~AlsaSetup();
    AlsaSetup(const AlsaSetup&) = delete;
    AlsaSetup& operator=(const AlsaSetup&) = delete;

    // The value for ALSA_CONFIG_PATH: ALSA's own configuration, then ours.
    const std::string& configPath() const { return configPath_; }
    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& recordingPath() const { return recordingPath_; }

    // The samples recorded so far (none when nothing was).
    std::vector<std::int16_t> recording() const;

private:
    std::filesystem::path directory_;
    std::filesystem::path recordingPath_;
    std::string configPath_;
};

// The first sample of a tone-clock step, counted from the start of a run.
std::int64_t stepSample(std::int64_t step);

struct ToneFit {
    double frequencyHz = 0;
    double worstHalfPeriodError = 0;  // relative, between consecutive crossings
    int peak = 0;
};

// Measures a stretch of samples that should hold one tone of the expected frequency.
ToneFit fitTone(const std::vector<std::int16_t>& samples, std::int64_t from, std::int64_t to,
                double expectedHz);

struct SoundRun {
    std::int64_t begin, end;  // samples
};

// The stretches of sound, split where silence lasts longer than a few half periods.
std::vector<SoundRun> soundRuns(const std::vector<std::int16_t>& samples);

struct Tone {
    int frequencyHz;
    int lengthSteps;
};

// Expects tones back to back from the sample begin: each stretch, placed by its step counts,
// holds its own frequency (within 1%) and nothing else.
void expectTones(const std::vector<std::int16_t>& samples, std::int64_t begin,
                 const std::vector<Tone>& tones);

}  // namespace tone_recording

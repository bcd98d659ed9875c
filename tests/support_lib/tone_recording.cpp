/*
 * Writes an ALSA configuration whose default device keeps what is played in a file, then measures
 * that file. configPath() has to be in ALSA_CONFIG_PATH before the device is opened, and
 * recording() has to be read while the AlsaSetup lives, because its destructor deletes the
 * directory. expectTones turns step counts into sample ranges with stepSample and has fitTone
 * measure each range. soundRuns works without knowing the tones and finds where sound begins and
 * ends.
 */
#include "tests/support_lib/tone_recording.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "host/tone_player.h"

namespace tone_recording {

namespace fs = std::filesystem;

AlsaSetup::AlsaSetup(Device device)
{
    char pattern[] = "/tmp/tone_recording.XXXXXX";
    // mkdtemp fills in the Xs in place, so the pattern must be a writable array. directory_ stays
    // empty if it fails, which the destructor checks before removing anything.
    if (mkdtemp(pattern)) directory_ = pattern;
    recordingPath_ = directory_ / "out.raw";
    const fs::path config = directory_ / "asound.conf";
    std::ofstream out(config);
    if (device == Device::Recording) {
        // The null slave makes sound hardware unnecessary. The raw format has no header, so
        // recording() can take samples from the first byte.
        out << "pcm.!default {\n"
               "    type file\n"
               "    slave.pcm \"null\"\n"
               "    file \""
            << recordingPath_.string()
            << "\"\n"
               "    format \"raw\"\n"
               "}\n";
    } else {
        out << "pcm.!default {\n    type hw\n    card 31\n    device 7\n}\n";
    }
    // ALSA reads the files in this order, and the "!" in pcm.!default replaces the earlier
    // definition instead of merging with it.
    configPath_ = "/usr/share/alsa/alsa.conf:" + config.string();
}

AlsaSetup::~AlsaSetup()
{
    std::error_code ignored;
    if (!directory_.empty()) fs::remove_all(directory_, ignored);
}

std::vector<std::int16_t> AlsaSetup::recording() const
{
    std::ifstream in(recordingPath_, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    return samples;
}

std::int64_t stepSample(std::int64_t step)
{
    // Rounding the position from the start, not the length of one step, keeps the error within
    // half a sample however many steps have passed.
    return std::llround(static_cast<double>(step) * sampleRate / host::toneClockHz);
}

namespace {

// Zero crossings, placed between samples by linear interpolation.
std::vector<double> crossings(const std::vector<std::int16_t>& samples, std::int64_t from,
                              std::int64_t to)
{
    std::vector<double> found;
    // Each pair needs samples[i - 1], so the first index is at least 1 even when from is 0.
    for (std::int64_t i = std::max<std::int64_t>(from + 1, 1); i < to; ++i) {
        const double a = samples[i - 1];
        const double b = samples[i];
        // Zero counts as positive. The signs differ, so a - b is never zero: a = -100 at sample 10
        // and b = 300 at sample 11 cross at 10 + 100 / 400 = 10.25.
        if ((a < 0) != (b < 0)) found.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    return found;
}

}  // namespace

ToneFit fitTone(const std::vector<std::int16_t>& samples, std::int64_t from, std::int64_t to,
                double expectedHz)
{
    ToneFit fit;
    for (std::int64_t i = from; i < to; ++i)
        fit.peak = std::max(fit.peak, std::abs(static_cast<int>(samples[i])));
    const auto found = crossings(samples, from, to);
    // One crossing bounds no half period, so the frequency stays 0 and only the peak is filled in.
    if (found.size() < 2) return fit;
    // n crossings enclose n - 1 half periods: 11 crossings over 240 samples are 5 periods in 0.005
    // s, or 1000 Hz.
    fit.frequencyHz = (found.size() - 1) / 2.0 / ((found.back() - found.front()) / sampleRate);
    const double half = sampleRate / expectedHz / 2;
    for (std::size_t i = 1; i < found.size(); ++i)
        fit.worstHalfPeriodError =
            std::max(fit.worstHalfPeriodError, std::abs(found[i] - found[i - 1] - half) / half);
    return fit;
}

std::vector<SoundRun> soundRuns(const std::vector<std::int16_t>& samples)
{
    // A tone is below loud around its own crossings, so short quiet stretches must not split it.
    // With a run ending at 100, a loud sample at 299 extends it and one at 300 starts another.
    constexpr std::int64_t longestQuiet = 200;
    std::vector<SoundRun> runs;
    for (std::int64_t i = 0; i < std::ssize(samples); ++i) {
        if (std::abs(static_cast<int>(samples[i])) < loud) continue;
        if (!runs.empty() && i - runs.back().end < longestQuiet)
            runs.back().end = i + 1;
        else
            runs.push_back({i, i + 1});
    }
    return runs;
}

void expectTones(const std::vector<std::int16_t>& samples, std::int64_t begin,
                 const std::vector<Tone>& tones)
{
    std::int64_t step = 0;
    for (const auto& tone : tones) {
        SCOPED_TRACE(::testing::Message() << tone.frequencyHz << " Hz from step " << step);
        const std::int64_t from = begin + stepSample(step);
        const std::int64_t to = begin + stepSample(step + tone.lengthSteps);
        // fitTone indexes without checking, so a recording that is too short must stop here.
        ASSERT_LE(to, std::ssize(samples));
        const ToneFit fit = fitTone(samples, from, to, tone.frequencyHz);
        EXPECT_NEAR(fit.frequencyHz, tone.frequencyHz, tone.frequencyHz * 0.01);
        // Half periods that differ belong to another tone, or to a gap.
        EXPECT_LT(fit.worstHalfPeriodError, 0.25);
        EXPECT_GT(fit.peak, 4 * loud);
        step += tone.lengthSteps;
    }
}

}  // namespace tone_recording

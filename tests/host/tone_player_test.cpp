#include "host/tone_player.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support_lib/tone_recording.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tone_recording;
using Device = AlsaSetup::Device;

double nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

bool idle(const host::ToneState& state) { return !state.sounding && state.queuedNotStarted == 0; }

// Polls until the player is idle; false after the timeout.
bool waitUntilIdle(std::chrono::milliseconds timeout = 10s)
{
    const double deadline = nowMs() + static_cast<double>(timeout.count());
    while (!idle(host::toneState())) {
        if (nowMs() > deadline) return false;
        std::this_thread::sleep_for(200us);
    }
    return true;
}

void queueAll(const std::vector<Tone>& tones)
{
    for (const auto& tone : tones) host::queueTone(tone.frequencyHz, tone.lengthSteps);
}

const std::vector<Tone> startUpTones = {{1800, 33}, {1200, 33}, {1500, 33}, {2000, 33}};

// Each case runs in a child process of its own, because the player opens the device once per
// process (and remembers a failure); the child's failed expectations fail the test.
class TonePlayerTest : public ::testing::Test {
protected:
    fs::path recordingPath() const { return alsa.recordingPath(); }
    std::vector<std::int16_t> recording() const { return alsa.recording(); }

    // Runs the body in a child with ALSA pointed at the device, then shuts the player down.
    // Returns everything the child wrote to its standard output and error.
    std::string runInChild(Device device, const std::function<void()>& body)
    {
        if (device != Device::Recording) missing = std::make_unique<AlsaSetup>(device);
        const std::string configPath = (missing ? *missing : alsa).configPath();
        const fs::path logPath = alsa.directory() / "child.log";
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 1);
            dup2(log, 2);
            setenv("ALSA_CONFIG_PATH", configPath.c_str(), 1);
            body();
            host::shutdownTonePlayer();
            std::fflush(stdout);
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        EXPECT_GT(pid, 0);
        int status = 0;
        const double deadline = nowMs() + 30000;
        double resumeAt = -1;  // a child that stops itself is let go on after a stall
        for (;;) {
            const pid_t changed = waitpid(pid, &status, WNOHANG | WUNTRACED);
            if (changed == pid && WIFSTOPPED(status)) {
                resumeAt = nowMs() + stallMs;
            } else if (changed != 0) {
                break;
            }
            if (resumeAt >= 0 && nowMs() >= resumeAt) {
                kill(pid, SIGCONT);
                resumeAt = -1;
            }
            if (nowMs() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the child hung (shutdown must not)";
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        std::ifstream in(logPath);
        std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
        return log;
    }

    static constexpr double stallMs = 1000;
    AlsaSetup alsa;
    std::unique_ptr<AlsaSetup> missing;
};

TEST_F(TonePlayerTest, RecordsTheStartUpTonesBackToBack)
{
    runInChild(Device::Recording, [] {
        queueAll(startUpTones);
        EXPECT_TRUE(waitUntilIdle());
    });
    const auto samples = recording();
    const auto runs = soundRuns(samples);
    ASSERT_EQ(runs.size(), 1u) << "a gap between the tones";
    // 4 x 33 steps of 1/582.6 s: four tones of 56.6 ms, exact to the sample.
    EXPECT_NEAR(runs[0].end - runs[0].begin, stepSample(132), 1);
    expectTones(samples, runs[0].begin, startUpTones);
}

TEST_F(TonePlayerTest, PlaysFrequenciesAcrossTheRange)
{
    const std::vector<Tone> tones = {{37, 66}, {440, 33}, {3000, 20}, {9000, 12}, {150, 40}};
    runInChild(Device::Recording, [&] {
        queueAll(tones);
        EXPECT_TRUE(waitUntilIdle());
    });
    const auto samples = recording();
    const auto runs = soundRuns(samples);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].end - runs[0].begin, stepSample(66 + 33 + 20 + 12 + 40), 1);
    expectTones(samples, runs[0].begin, tones);
}

// A tone the sample rate cannot carry keeps its time, and sounds as silence or as itself,
// never as a lower alias (30 kHz would fold back to 18 kHz at 48 kHz).
TEST_F(TonePlayerTest, FrequencyAboveTheBandLimitDoesNotFoldBack)
{
    for (const int highHz : {30000, 32767}) {
        SCOPED_TRACE(::testing::Message() << highHz << " Hz");
        runInChild(Device::Recording, [=] {
            queueAll({{1000, 33}, {highHz, 33}, {1000, 33}});
            EXPECT_TRUE(waitUntilIdle());
        });
        const auto samples = recording();
        fs::remove(recordingPath());
        const auto runs = soundRuns(samples);
        ASSERT_FALSE(runs.empty());
        const std::int64_t begin = runs.front().begin;
        EXPECT_NEAR(runs.back().end - begin, stepSample(99), 1);
        expectTones(samples, begin, {{1000, 33}});
        expectTones(samples, begin + stepSample(66), {{1000, 33}});
        const auto high = fitTone(samples, begin + stepSample(33), begin + stepSample(66), highHz);
        if (high.peak >= loud) {
            EXPECT_NEAR(high.frequencyHz, highHz, highHz * 0.05);
        }
    }
}

TEST_F(TonePlayerTest, StopTonesSilencesAtOnce)
{
    runInChild(Device::Recording, [] {
        queueAll({{1000, 3000}, {1500, 33}});
        const double deadline = nowMs() + 10000;
        while (host::toneState().stepsLeft == 0 || host::toneState().stepsLeft > 2990) {
            ASSERT_LT(nowMs(), deadline);
            std::this_thread::sleep_for(200us);
        }
        host::stopTones();
        const auto state = host::toneState();
        EXPECT_EQ(state.queuedNotStarted, 0);
        EXPECT_EQ(state.stepsLeft, 0);
        EXPECT_FALSE(state.sounding);
        // The player takes tones again afterwards.
        host::queueTone(2000, 33);
        EXPECT_TRUE(waitUntilIdle());
    });
    const auto samples = recording();
    const auto runs = soundRuns(samples);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_LT(runs[0].end - runs[0].begin, stepSample(1500));
    EXPECT_NEAR(fitTone(samples, runs[0].begin, runs[0].end, 1000).frequencyHz, 1000, 10);
    EXPECT_NEAR(runs[1].end - runs[1].begin, stepSample(33), 1);
    expectTones(samples, runs[1].begin, {{2000, 33}});
}

// A process stopped for a while (a debugger, job control) finds its tones where the clock has
// got to: the sound skips what it missed rather than pile it up, and what follows is whole.
TEST_F(TonePlayerTest, AfterAStallTheSoundKeepsToTheClock)
{
    const std::vector<Tone> tones = {{1000, 1200}, {1500, 33}};
    runInChild(Device::Recording, [&] {
        const double start = nowMs();
        queueAll(tones);
        while (host::toneState().stepsLeft == 0 || host::toneState().stepsLeft > 1150) {
            ASSERT_LT(nowMs(), start + 10000);
            std::this_thread::sleep_for(200us);
        }
        raise(SIGSTOP);
        EXPECT_GE(nowMs() - start, stallMs);
        EXPECT_TRUE(waitUntilIdle());
        EXPECT_GE(nowMs() - start, stepSample(1233) * 1000.0 / sampleRate);
    });
    const auto samples = recording();
    const auto runs = soundRuns(samples);
    ASSERT_EQ(runs.size(), 1u);
    const std::int64_t end = runs[0].end;
    const std::int64_t full = stepSample(1233);
    EXPECT_LT(end - runs[0].begin, full - sampleRate / 4) << "the stall was made up for";
    // The second tone sounds whole, right after what is left of the first.
    expectTones(samples, end - stepSample(33), {{1500, 33}});
    EXPECT_NEAR(fitTone(samples, runs[0].begin, end - stepSample(33), 1000).frequencyHz, 1000, 10);
}

// The program queues each tone only when the sounding one is in its last step; a waiter woken by
// the steps themselves catches that step, so the tones still follow without a gap. (A waiter
// that slept through the step would leave one, so a gap in every try is a fault; one try may
// lose the race on a machine that is busy enough.)
TEST_F(TonePlayerTest, WaiterWokenByTheStepsQueuesWithoutAGap)
{
    bool followed = false;
    for (int attempt = 0; attempt < 3 && !followed; ++attempt) {
        fs::remove(recordingPath());
        runInChild(Device::Recording, [] {
            for (const auto& tone : startUpTones) {
                for (;;) {
                    const auto state = host::toneState();
                    if (state.queuedNotStarted < 2 && !(state.sounding && state.stepsLeft >= 2))
                        break;
                    host::waitForToneChange(50);
                }
                host::queueTone(tone.frequencyHz, tone.lengthSteps);
            }
            EXPECT_TRUE(waitUntilIdle());
        });
        const auto samples = recording();
        const auto runs = soundRuns(samples);
        ASSERT_FALSE(runs.empty());
        followed = runs.size() == 1;
        if (followed) {
            EXPECT_NEAR(runs[0].end - runs[0].begin, stepSample(132), 1);
            expectTones(samples, runs[0].begin, startUpTones);
        }
    }
    EXPECT_TRUE(followed) << "a gap between the tones in every try";
}

TEST_F(TonePlayerTest, ShutdownWhileSoundingReturns)
{
    const std::string log = runInChild(Device::Recording, [] {
        queueAll({{1000, 65535}, {1000, 65535}});
        host::shutdownTonePlayer();
        EXPECT_TRUE(idle(host::toneState()));
    });
    EXPECT_EQ(log, "");
}

// The signal mask of one of the process's threads, from /proc.
std::uint64_t blockedSignals(pid_t thread)
{
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

std::uint64_t bit(int signal) { return std::uint64_t{1} << (signal - 1); }

// Signals are taken by a thread of the program that waits for them: the player blocks them all,
// from its start, and leaves the caller's mask as it was.
TEST_F(TonePlayerTest, PlayerThreadBlocksEverySignal)
{
    runInChild(Device::Missing, [] {
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        host::queueTone(1000, 65535);
        EXPECT_EQ(blockedSignals(getpid()), 0u);
        int players = 0;
        for (const auto& task : fs::directory_iterator("/proc/self/task")) {
            const pid_t thread = std::stoi(task.path().filename().string());
            if (thread == getpid()) continue;
            ++players;
            const std::uint64_t blocked = blockedSignals(thread);
            for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCHLD, SIGALRM, SIGUSR1,
                                     SIGPIPE, SIGCONT, SIGRTMIN + 1}) {
                EXPECT_NE(blocked & bit(signal), 0u) << "signal " << signal;
            }
        }
        EXPECT_EQ(players, 1);
    });
}

// The tone clock decides alone when tones start and end, with a device or without one.
struct Progression {
    std::vector<double> startMs;  // when each tone was first seen sounding, from the first queue
    double idleMs = 0;
    bool stepsOnlyCountDown = true;
};

Progression followProgression(const std::vector<Tone>& tones)
{
    Progression seen;
    const double start = nowMs();
    queueAll(tones);
    host::ToneState last = host::toneState();
    const double deadline = start + 10000;
    for (;;) {
        const auto state = host::toneState();
        const double at = nowMs() - start;
        const int started = static_cast<int>(tones.size()) - state.queuedNotStarted;
        while (std::ssize(seen.startMs) < started) seen.startMs.push_back(at);
        const int startedBefore = static_cast<int>(tones.size()) - last.queuedNotStarted;
        if (started == startedBefore && last.sounding && state.stepsLeft > last.stepsLeft)
            seen.stepsOnlyCountDown = false;
        if (idle(state)) {
            seen.idleMs = at;
            break;
        }
        if (nowMs() > deadline) {
            ADD_FAILURE() << "the player never fell idle";
            break;
        }
        last = state;
        std::this_thread::sleep_for(100us);
    }
    return seen;
}

void expectProgression(const Progression& seen, const std::vector<Tone>& tones)
{
    const double stepMs = 1000 / host::toneClockHz;
    EXPECT_TRUE(seen.stepsOnlyCountDown);
    ASSERT_EQ(seen.startMs.size(), tones.size());
    // Deadlines on the monotonic clock: a tone never starts before the steps ahead of it have
    // passed. The upper bounds only catch a clock that stands still.
    int steps = 0;
    for (std::size_t i = 0; i < tones.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "tone " << i);
        EXPECT_GE(seen.startMs[i], steps * stepMs - 0.1);
        EXPECT_LT(seen.startMs[i], steps * stepMs + 2000);
        steps += tones[i].lengthSteps;
    }
    EXPECT_GE(seen.idleMs, steps * stepMs - 0.1);
    EXPECT_LT(seen.idleMs, steps * stepMs + 2000);
}

class TonePlayerTimingTest : public TonePlayerTest,
                             public ::testing::WithParamInterface<Device> {};

TEST_P(TonePlayerTimingTest, KeepsTheToneClockWithOrWithoutADevice)
{
    const std::vector<Tone> tones = {{1800, 33}, {1200, 50}, {1500, 1}, {2000, 33}};
    const std::string log = runInChild(GetParam(), [&] {
        expectProgression(followProgression(tones), tones);
        // And again after falling idle: the clock restarts with the next tone.
        expectProgression(followProgression({{440, 20}}), {{440, 20}});
    });
    EXPECT_EQ(log, "") << "nothing may reach the terminal";
}

INSTANTIATE_TEST_SUITE_P(Devices, TonePlayerTimingTest,
                         ::testing::Values(Device::Recording, Device::Missing),
                         [](const auto& info) {
                             return info.param == Device::Recording ? "Recording" : "Missing";
                         });

// Run by the next test in a process of its own under libfaketime.
TEST(TonePlayerUnderFaketime, DISABLED_Child)
{
    const auto realMs = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    };
    const double realStart = realMs();
    const double start = nowMs();
    const std::vector<Tone> tones = {{1800, 33}, {1200, 33}};
    expectProgression(followProgression(tones), tones);
    host::shutdownTonePlayer();
    EXPECT_GT(realMs() - realStart, 5 * (nowMs() - start)) << "not under libfaketime";
}

// libfaketime shortens relative sleeps by its rate even with the monotonic clock left alone:
// the tone clock must still keep real time.
TEST_F(TonePlayerTest, KeepsRealTimeUnderASpedUpFakeClock)
{
    const char* preload = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    if (!fs::exists(preload)) GTEST_SKIP() << "libfaketime is not installed";
    runInChild(Device::Recording, [=] {
        setenv("LD_PRELOAD", preload, 1);
        setenv("FAKETIME", "+0 x10", 1);
        setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
        execl("/proc/self/exe", "tone_player_child", "--gtest_also_run_disabled_tests",
              "--gtest_filter=TonePlayerUnderFaketime.DISABLED_Child", nullptr);
        ADD_FAILURE() << "cannot run the test program again";
    });
    const auto runs = soundRuns(recording());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].end - runs[0].begin, stepSample(66), 1);
}

}  // namespace

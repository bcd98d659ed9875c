#include "host/tone_player.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/sound_output.h"
#include "tests/support_lib/target_program.h"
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

// The player the tests drive: the program's own, or a test's own player while it runs one.
host::TonePlayer* ownPlayer = nullptr;

void queueTone(int frequencyHz, int lengthSteps)
{
    if (ownPlayer) return ownPlayer->queueTone(frequencyHz, lengthSteps);
    host::queueTone(frequencyHz, lengthSteps);
}

void stopTones()
{
    if (ownPlayer) return ownPlayer->stopTones();
    host::stopTones();
}

host::ToneState toneState() { return ownPlayer ? ownPlayer->toneState() : host::toneState(); }

void waitForToneChange(std::uint32_t seenChanges, int timeoutMs)
{
    if (ownPlayer) return ownPlayer->waitForToneChange(seenChanges, timeoutMs);
    host::waitForToneChange(seenChanges, timeoutMs);
}

bool idle(const host::ToneState& state) { return !state.sounding && state.queuedNotStarted == 0; }

void queueAll(const std::vector<Tone>& tones)
{
    for (const auto& tone : tones) queueTone(tone.frequencyHz, tone.lengthSteps);
}

const std::vector<Tone> startUpTones = {
    {1800, 33},
    {1200, 33},
    {1500, 33},
    {2000, 33}
};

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

// A change made after the state was read ends the wait at once, however long it would be: the
// count read with the state tells that it is over already.
TEST(ToneChange, AChangeBetweenTheLookAndTheWaitIsNotLost)
{
    const auto state = toneState();
    stopTones();  // a change after the look
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        waitForToneChange(state.changes, 60'000);
        returned = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(returned.load()) << "the wait slept through the change";
    while (!returned) {  // a waiter that missed it is woken by a further change
        stopTones();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waiter.join();
}

TEST_F(TonePlayerTest, ShutdownWhileSoundingReturns)
{
    const std::string log = runInChild(Device::Recording, [] {
        queueAll({
            {1000, 65535},
            {1000, 65535}
        });
        host::shutdownTonePlayer();
        EXPECT_TRUE(idle(toneState()));
    });
    EXPECT_EQ(log, "");
}

// A time that stands still until the test moves it on, and then only from one of the player's
// deadlines to the next once the player waits for it: the player runs on it as if the machine
// always let it run when it asked, so that what the paced device below hears is what the
// player did, not how long a loaded machine kept it from running.
class DrivenTime final : public host::TonePlayerTime {
public:
    // Each timed wait of the player ends late by this much, as on a machine busy enough to keep
    // a thread that is due from running for a while.
    explicit DrivenTime(std::chrono::nanoseconds lateness = {}) : lateness(lateness.count()) {}

    std::int64_t nowNs() override
    {
        const std::lock_guard guard(mutex);
        return now;
    }

    void waitUntil(std::int64_t deadlineNs, const std::function<bool()>& woken) override
    {
        std::unique_lock lock(mutex);
        if (deadlineNs >= 0) deadlineNs += lateness;
        waiting = &woken;
        deadline = deadlineNs;
        while (!letGo && !(deadlineNs >= 0 && now >= deadlineNs) && !woken())
            moved.wait_for(lock, 100us);
        waiting = nullptr;
        ++waits;
    }

    // Moves the time on by the span, stopping at each deadline of the player on the way until
    // the player has done what falls due there and waits again.
    void advance(std::chrono::nanoseconds span)
    {
        std::unique_lock lock(mutex);
        const std::int64_t target = now + span.count();
        while (awaitPlayer(lock) && now < target) {
            const bool due = deadline >= 0 && deadline <= target;
            now = due ? deadline : target;
            moved.notify_all();
            const std::uint64_t seen = waits;
            if (due && !wait(lock, [&] { return waits != seen; })) return;
        }
    }

    // Moves the time on in small spans until the condition holds; false if it does not within
    // the limit of this time.
    bool advanceUntil(const std::function<bool()>& condition, std::chrono::nanoseconds limit)
    {
        const std::int64_t end = nowNs() + limit.count();
        while (!condition()) {
            if (nowNs() >= end) return false;
            advance(100us);
        }
        return true;
    }

    // Moves the time on by the span at once, without letting the player run on the way: as a
    // process stopped for a while (a debugger, job control) finds the clock when it goes on.
    void stall(std::chrono::nanoseconds span)
    {
        const std::lock_guard guard(mutex);
        now += span.count();
        moved.notify_all();
    }

    // From now on every wait of the player ends at once, so that it can be shut down.
    void release()
    {
        const std::lock_guard guard(mutex);
        letGo = true;
        moved.notify_all();
    }

private:
    // Waits (in real time) until the player waits for a time to come or a wake-up, and no
    // wake-up has come meanwhile; false, as a failure, if it does not within seconds.
    bool awaitPlayer(std::unique_lock<std::mutex>& lock)
    {
        return wait(lock,
                    [&] { return waiting && (deadline < 0 || now < deadline) && !(*waiting)(); });
    }

    bool wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& condition)
    {
        const double deadlineMs = nowMs() + 20000;
        while (!condition()) {
            if (nowMs() > deadlineMs) {
                ADD_FAILURE() << "the player neither waits nor runs";
                return false;
            }
            moved.wait_for(lock, 100us);
        }
        return true;
    }

    const std::int64_t lateness;
    std::mutex mutex;
    std::condition_variable moved;
    std::int64_t now = 1'000'000'000;
    const std::function<bool()>* waiting = nullptr;  // the player's, while it waits
    std::int64_t deadline = -1;                      // of the player's wait
    std::uint64_t waits = 0;                         // the player's waits that ended
    bool letGo = false;
};

// A device that plays in real time, as a sound card does: what is handed over is heard frame
// after frame at the rate of the driven time, and the stream runs dry when nothing follows. What it
// plays is laid out on a timeline from its first start, silent where nothing played, for the same
// analysis as a recording.
class PacedOutput final : public host::SoundOutput {
public:
    static constexpr int rate = 48000;

    bool open() override { return isOpen_ = true; }
    bool isOpen() const override { return isOpen_; }
    void close() override { isOpen_ = false; }
    // The player calls from its thread, the test from its own.
    int sampleRate() const override { return rate; }
    long periodFrames() const override { return 240; }
    long bufferFrames() const override { return 4800; }

    long queuedFrames() override
    {
        const std::lock_guard guard(mutex);
        advance();
        if (state == State::Running || state == State::Draining) return handed - played;
        prepare();
        return 0;
    }

    long write(const std::int16_t* frames, long count) override
    {
        const std::lock_guard guard(mutex);
        advance();
        if (state == State::RanDry) {  // as ALSA's -EPIPE after a recovery
            prepare();
            return 0;
        }
        if (state != State::Prepared && state != State::Running) {
            ++errors;  // ALSA refuses writes to a stream that is draining or stopped
            return -1;
        }
        const long taken =
            static_cast<long>(std::min<std::int64_t>(count, bufferFrames() - (handed - played)));
        if (taken > 0 && state == State::Prepared) {
            state = State::Running;
            startNs = nowNs();
            if (firstStartNs < 0) firstStartNs = startNs;
            startIndex = (startNs - firstStartNs) * rate / 1'000'000'000;
            handedAtStart = handed;
        }
        for (long i = 0; i < taken; ++i) {
            const std::int64_t at = startIndex + (handed + i - handedAtStart);
            if (std::ssize(heard) <= at) heard.resize(at + 1, 0);
            heard[at] = frames[i];
        }
        handed += taken;
        return taken;
    }

    bool takeRanDry() override
    {
        const std::lock_guard guard(mutex);
        return std::exchange(ranDryNoticed, false);
    }

    void discard() override
    {
        const std::lock_guard guard(mutex);
        advance();
        if (state == State::Running || state == State::Draining)
            heard.resize(startIndex + (played - handedAtStart));  // never heard
        handed = played;
        state = State::Prepared;
    }

    void finish() override
    {
        const std::lock_guard guard(mutex);
        advance();
        if (state == State::Running) {
            state = State::Draining;
            ++finishes;
        }
    }

    bool draining() override
    {
        const std::lock_guard guard(mutex);
        advance();
        return state == State::Draining;
    }

    bool stopped()
    {
        const std::lock_guard guard(mutex);
        advance();
        return state != State::Running && state != State::Draining;
    }

    struct Account {
        int ranDry = 0;    // times the stream ran dry while playing
        int finishes = 0;  // times it was told to play out and stop
        int errors = 0;    // writes refused
        std::vector<std::int16_t> heard;
    };
    Account account()
    {
        const std::lock_guard guard(mutex);
        return {ranDry, finishes, errors, heard};
    }

    // The one the player made, in this (child) process.
    static inline PacedOutput* made = nullptr;
    static std::unique_ptr<host::SoundOutput> make()
    {
        auto output = std::make_unique<PacedOutput>();
        made = output.get();
        return output;
    }

private:
    enum class State { Prepared, Running, Draining, RanDry, Finished };

public:
    static inline DrivenTime* time = nullptr;  // the player's, in this (child) process

private:
    static std::int64_t nowNs() { return time->nowNs(); }

    void advance()
    {
        if (state != State::Running && state != State::Draining) return;
        const std::int64_t elapsed = (nowNs() - startNs) * rate / 1'000'000'000;
        played = std::min(handed, handedAtStart + elapsed);
        if (played < handed) return;
        if (state == State::Draining) {
            state = State::Finished;
        } else {
            state = State::RanDry;
            ++ranDry;
        }
    }

    void prepare()
    {
        if (state == State::RanDry) ranDryNoticed = true;
        if (state != State::Running && state != State::Draining) state = State::Prepared;
    }

    std::mutex mutex;
    int ranDry = 0;
    int finishes = 0;
    int errors = 0;
    std::vector<std::int16_t> heard;
    bool isOpen_ = false;
    State state = State::Prepared;
    std::int64_t handed = 0;  // frames taken since the start
    std::int64_t played = 0;
    std::int64_t handedAtStart = 0;
    std::int64_t startNs = 0;
    std::int64_t firstStartNs = -1;
    std::int64_t startIndex = 0;  // on the timeline, of the stream's latest start
    bool ranDryNoticed = false;
};

// What the paced device went through in the child.
struct PacedReport {
    int ranDry = -1;    // times the stream ran dry while playing
    int finishes = -1;  // times it was told to play out and stop
    int errors = -1;    // writes it refused
};

// Runs tones on a paced device in a child, on a time the body moves on, and hands back what the
// device played, as a recording.
class PacedTonePlayerTest : public TonePlayerTest {
protected:
    PacedReport runPaced(const std::function<void(DrivenTime&)>& body,
                         std::chrono::nanoseconds lateness = {})
    {
        fs::remove(recordingPath());
        const fs::path heardPath = recordingPath();
        const std::string log = runInChild(Device::Missing, [&] {
            DrivenTime time(lateness);
            PacedOutput::time = &time;
            host::TonePlayer player(PacedOutput::make, &time);
            ownPlayer = &player;
            struct Shutdown {
                DrivenTime& time;
                host::TonePlayer& player;
                ~Shutdown()
                {
                    time.release();
                    player.shutdown();  // which ends the device
                    ownPlayer = nullptr;
                }
            } shutdown{time, player};
            body(time);
            ASSERT_NE(PacedOutput::made, nullptr);
            // The last run plays out and the device is told to stop.
            ASSERT_TRUE(time.advanceUntil([] { return PacedOutput::made->stopped(); }, 5s));
            const PacedOutput::Account account = PacedOutput::made->account();
            std::ofstream out(heardPath, std::ios::binary);
            out.write(reinterpret_cast<const char*>(account.heard.data()),
                      static_cast<std::streamsize>(account.heard.size() * 2));
            std::printf("%d %d %d\n", account.ranDry, account.finishes, account.errors);
        });
        PacedReport report;
        std::sscanf(log.c_str(), "%d %d %d", &report.ranDry, &report.finishes, &report.errors);
        return report;
    }
};

bool playerIdle() { return idle(toneState()); }

// A device that plays as it goes is kept fed: the stream does not run dry between the tones,
// and it is told to finish once, after the last, rather than left to run dry. A player that
// comes late to every step (a busy machine) still keeps the sound whole while it is late by
// less than the 13.7 ms it keeps ahead; late by more than the pause it allows after the last
// tone (half of that), the stream may run dry after the sound instead of being told to finish.
TEST_F(PacedTonePlayerTest, KeepsAPlayingDeviceFedWithoutABreak)
{
    struct Case {
        std::chrono::microseconds lateness;
        bool finishes;
    };
    for (const Case c : {
             Case{0us,     true },
             Case{1700us,  true },
             Case{5000us,  true },
             Case{12000us, false},
    }) {
        SCOPED_TRACE(::testing::Message() << "player late by " << c.lateness.count() << " us");
        const PacedReport report = runPaced(
            [](DrivenTime& time) {
                queueAll(startUpTones);
                EXPECT_TRUE(time.advanceUntil(playerIdle, 1s));
            },
            c.lateness);
        EXPECT_EQ(report.errors, 0);
        if (c.finishes) {
            EXPECT_EQ(report.ranDry, 0);
            EXPECT_EQ(report.finishes, 1);
        } else {
            EXPECT_EQ(report.ranDry + report.finishes, 1);
        }
        const auto samples = recording();
        const auto runs = soundRuns(samples);
        ASSERT_EQ(runs.size(), 1u) << "the sound broke up";
        EXPECT_NEAR(runs[0].end - runs[0].begin, stepSample(132), 1);
        expectTones(samples, runs[0].begin, startUpTones);
    }
}

// The program queues each tone only when the sounding one is in its last step (1.7 ms). A
// waiter woken by the steps themselves catches that step; one that comes a few steps late, as a
// program preempted on a busy machine does, is waited for, so the tones still follow each other
// without a gap (as long as the device still holds sound: 8 steps, 13.7 ms, are kept ahead). On
// the driven time the waiter is late by exactly that much, however busy the machine is.
TEST_F(PacedTonePlayerTest, WaiterQueuesWithoutAGapWhenWokenByTheStepsOrAFewStepsLate)
{
    for (const std::chrono::microseconds lateness : {0us, 10000us}) {
        SCOPED_TRACE(::testing::Message() << "late by " << lateness.count() << " us");
        const PacedReport report = runPaced([lateness](DrivenTime& time) {
            for (const auto& tone : startUpTones) {
                for (;;) {
                    const auto state = toneState();
                    if (state.queuedNotStarted < 2 && !(state.sounding && state.stepsLeft >= 2))
                        break;
                    // Awaits the change without waiting in real time; the time moves instead.
                    waitForToneChange(state.changes, 0);
                    time.advance(100us);
                }
                if (toneState().sounding) time.advance(lateness);
                queueTone(tone.frequencyHz, tone.lengthSteps);
            }
            EXPECT_TRUE(time.advanceUntil(playerIdle, 1s));
        });
        EXPECT_EQ(report.errors, 0);
        EXPECT_EQ(report.ranDry, 0) << "the device ran out of sound between the tones";
        EXPECT_EQ(report.finishes, 1);
        const auto samples = recording();
        const auto runs = soundRuns(samples);
        ASSERT_EQ(runs.size(), 1u) << "a gap between the tones";
        EXPECT_NEAR(runs[0].end - runs[0].begin, stepSample(132), 1);
        expectTones(samples, runs[0].begin, startUpTones);
    }
}

// A tone queued just after the player fell idle joins the stream still playing: the pause
// heard is about as long as the player stood still (2 ms), not the rest of the stream played
// out and a new lead, and the device is told to finish only after the second tone.
TEST_F(PacedTonePlayerTest, ToneQueuedJustAfterTheLastJoinsThePlayingStream)
{
    const PacedReport report = runPaced([](DrivenTime& time) {
        queueTone(1800, 33);
        EXPECT_TRUE(time.advanceUntil(playerIdle, 1s));
        time.advance(2ms);  // late, as a program that missed the last step
        queueTone(1200, 33);
        EXPECT_TRUE(time.advanceUntil(playerIdle, 1s));
    });
    EXPECT_EQ(report.errors, 0);
    EXPECT_EQ(report.ranDry, 0);
    EXPECT_EQ(report.finishes, 1);
    const auto samples = recording();
    const auto runs = soundRuns(samples);
    ASSERT_FALSE(runs.empty());
    ASSERT_LE(runs.size(), 2u);
    const std::int64_t pause = runs.size() == 1 ? 0 : runs[1].begin - runs[0].end;
    // A whole lead of the device is 8 steps (13.7 ms, 659 samples).
    EXPECT_LT(pause, stepSample(8) / 2);
    expectTones(samples, runs[0].begin,
                {
                    {1800, 33}
    });
    expectTones(samples, runs.back().end - stepSample(33),
                {
                    {1200, 33}
    });
}

// Tones queued together follow each other back to back, each as long as its steps to the
// sample, at frequencies from the lowest to far up the band.
TEST_F(PacedTonePlayerTest, PlaysTheTonesBackToBackExactToTheSample)
{
    const std::vector<Tone> acrossTheRange = {
        {37,   66},
        {440,  33},
        {3000, 20},
        {9000, 12},
        {150,  40}
    };
    for (const auto& tones : {startUpTones, acrossTheRange}) {
        SCOPED_TRACE(::testing::Message()
                     << tones.size() << " tones from " << tones[0].frequencyHz << " Hz");
        const PacedReport report = runPaced([&](DrivenTime& time) {
            queueAll(tones);
            EXPECT_TRUE(time.advanceUntil(playerIdle, 2s));
        });
        EXPECT_EQ(report.ranDry, 0);
        const auto samples = recording();
        const auto runs = soundRuns(samples);
        ASSERT_EQ(runs.size(), 1u) << "a gap between the tones";
        int steps = 0;
        for (const auto& tone : tones) steps += tone.lengthSteps;
        // 4 x 33 steps of 1/582.6 s are four tones of 56.6 ms, exact to the sample.
        EXPECT_NEAR(runs[0].end - runs[0].begin, stepSample(steps), 1);
        expectTones(samples, runs[0].begin, tones);
    }
}

// A tone the sample rate cannot carry keeps its time, and sounds as silence or as itself,
// never as a lower alias (30 kHz would fold back to 18 kHz at 48 kHz).
TEST_F(PacedTonePlayerTest, FrequencyAboveTheBandLimitDoesNotFoldBack)
{
    for (const int highHz : {30000, 32767}) {
        SCOPED_TRACE(::testing::Message() << highHz << " Hz");
        runPaced([=](DrivenTime& time) {
            queueAll({
                {1000,   33},
                {highHz, 33},
                {1000,   33}
            });
            EXPECT_TRUE(time.advanceUntil(playerIdle, 2s));
        });
        const auto samples = recording();
        const auto runs = soundRuns(samples);
        ASSERT_FALSE(runs.empty());
        const std::int64_t begin = runs.front().begin;
        EXPECT_NEAR(runs.back().end - begin, stepSample(99), 1);
        expectTones(samples, begin,
                    {
                        {1000, 33}
        });
        expectTones(samples, begin + stepSample(66),
                    {
                        {1000, 33}
        });
        const auto high = fitTone(samples, begin + stepSample(33), begin + stepSample(66), highHz);
        if (high.peak >= loud) {
            EXPECT_NEAR(high.frequencyHz, highHz, highHz * 0.05);
        }
    }
}

// What the device holds ahead is thrown away: the sound stops where the clock was when the
// tones were stopped, and the player takes tones again afterwards.
TEST_F(PacedTonePlayerTest, StopTonesSilencesAtOnce)
{
    const PacedReport report = runPaced([](DrivenTime& time) {
        queueAll({
            {1000, 3000},
            {1500, 33  }
        });
        ASSERT_TRUE(time.advanceUntil([] { return toneState().stepsLeft == 2900; }, 1s));
        stopTones();
        const auto state = toneState();
        EXPECT_EQ(state.queuedNotStarted, 0);
        EXPECT_EQ(state.stepsLeft, 0);
        EXPECT_FALSE(state.sounding);
        queueTone(2000, 33);
        EXPECT_TRUE(time.advanceUntil(playerIdle, 1s));
    });
    EXPECT_EQ(report.errors, 0);
    const auto samples = recording();
    const auto runs = soundRuns(samples);
    ASSERT_EQ(runs.size(), 2u);
    // 100 steps had passed, the first 8 of them (the lead) in silence; not a sample of what
    // was handed ahead of the clock is heard.
    EXPECT_GT(runs[0].end - runs[0].begin, stepSample(100 - 8) - stepSample(1));
    EXPECT_LT(runs[0].end - runs[0].begin, stepSample(100 - 8) + stepSample(3));
    EXPECT_NEAR(fitTone(samples, runs[0].begin, runs[0].end, 1000).frequencyHz, 1000, 10);
    EXPECT_NEAR(runs[1].end - runs[1].begin, stepSample(33), 1);
    expectTones(samples, runs[1].begin,
                {
                    {2000, 33}
    });
}

// A process stopped for a while (a debugger, job control) finds its tones where the clock has
// got to: the sound skips what it missed rather than pile it up, and what follows is whole.
TEST_F(PacedTonePlayerTest, AfterAStallTheSoundKeepsToTheClock)
{
    const double clockMs = 1233 * 1000 / host::toneClockHz;
    const PacedReport report = runPaced([&](DrivenTime& time) {
        const std::int64_t startNs = time.nowNs();
        queueAll({
            {1000, 1200},
            {1500, 33  }
        });
        ASSERT_TRUE(time.advanceUntil([] { return toneState().stepsLeft == 1150; }, 1s));
        time.stall(1s);
        EXPECT_TRUE(time.advanceUntil(playerIdle, 3s));
        // The tones end on the clock, not a stall later.
        EXPECT_NEAR(static_cast<double>(time.nowNs() - startNs) / 1e6, clockMs, 1);
    });
    EXPECT_EQ(report.errors, 0);
    EXPECT_EQ(report.ranDry, 1) << "the stream runs dry in the stall, and only then";
    const auto samples = recording();
    const auto runs = soundRuns(samples);
    ASSERT_EQ(runs.size(), 2u) << "before the stall and after it";
    // On the device's own timeline the sound ends where the clock says, after the lead (8
    // steps), late by the quarter second of what was missed that is still played at most.
    const double endMs = static_cast<double>(runs.back().end) * 1000 / sampleRate;
    EXPECT_GT(endMs, clockMs);
    EXPECT_LT(endMs, clockMs + 8000 / host::toneClockHz + 251) << "the sound lags the clock";
    std::int64_t heard = 0;
    for (const auto& run : runs) heard += run.end - run.begin;
    EXPECT_LT(heard, stepSample(1233) - sampleRate / 4) << "the stall was made up for";
    // The second tone sounds whole, right after what is left of the first.
    const std::int64_t end = runs.back().end;
    expectTones(samples, end - stepSample(33),
                {
                    {1500, 33}
    });
    EXPECT_NEAR(fitTone(samples, runs.back().begin, end - stepSample(33), 1000).frequencyHz, 1000,
                10);
}

// A waiter that does not come is waited for only a moment: the tone ends, as long as ever.
TEST_F(PacedTonePlayerTest, WaiterThatDoesNotQueueHoldsTheToneOnlyBriefly)
{
    runPaced([&](DrivenTime& time) {
        const std::int64_t startNs = time.nowNs();
        queueTone(1000, 33);
        const auto state = toneState();
        waitForToneChange(state.changes, 0);  // a waiter, which then goes away
        EXPECT_TRUE(time.advanceUntil(playerIdle, 1s));
        // Held for 0.1 s at most.
        EXPECT_LT(static_cast<double>(time.nowNs() - startNs) / 1e6,
                  33 * 1000 / host::toneClockHz + 102);
    });
    const auto runs = soundRuns(recording());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].end - runs[0].begin, stepSample(33), 1) << "a hold is no sound";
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
    if (!target::emulator().empty()) GTEST_SKIP() << target::qemuSignalMasks;
    runInChild(Device::Missing, [] {
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        queueTone(1000, 65535);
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
    host::ToneState last = toneState();
    const double deadline = start + 10000;
    for (;;) {
        const auto state = toneState();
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

class TonePlayerTimingTest : public TonePlayerTest, public ::testing::WithParamInterface<Device> {};

TEST_P(TonePlayerTimingTest, KeepsTheToneClockWithOrWithoutADevice)
{
    const std::vector<Tone> tones = {
        {1800, 33},
        {1200, 50},
        {1500, 1 },
        {2000, 33}
    };
    const std::string log = runInChild(GetParam(), [&] {
        expectProgression(followProgression(tones), tones);
        // And again after falling idle: the clock restarts with the next tone.
        expectProgression(followProgression({
                              {440, 20}
        }),
                          {{440, 20}});
    });
    EXPECT_EQ(log, "") << "nothing may reach the terminal";
}

INSTANTIATE_TEST_SUITE_P(Devices, TonePlayerTimingTest,
                         ::testing::Values(Device::Recording, Device::Missing),
                         [](const auto& info) {
                             return info.param == Device::Recording ? "Recording" : "Missing";
                         });

// A device that takes a little and then fails, as one unplugged while playing.
class FailingOutput final : public host::SoundOutput {
public:
    bool open() override
    {
        ++opens;
        return isOpen_ = true;
    }
    bool isOpen() const override { return isOpen_; }
    void close() override { isOpen_ = false; }
    int sampleRate() const override { return 48000; }
    long periodFrames() const override { return 240; }
    long bufferFrames() const override { return 4800; }
    long queuedFrames() override { return 0; }
    long write(const std::int16_t*, long count) override
    {
        ++writes;
        if (!isOpen_) ++writesWhenClosed;
        if (taken + count > 2000) {
            isOpen_ = false;  // as the ALSA output closes itself on an error
            return -1;
        }
        taken += count;
        return count;
    }
    bool takeRanDry() override { return false; }
    void discard() override {}
    void finish() override {}
    bool draining() override { return false; }

    static inline std::atomic<int> opens{0};
    static inline std::atomic<int> writes{0};
    static inline std::atomic<int> writesWhenClosed{0};
    static std::unique_ptr<host::SoundOutput> make() { return std::make_unique<FailingOutput>(); }

private:
    bool isOpen_ = false;
    long taken = 0;
};

// An error in the middle of a tone silences the player for good; the tones keep their time.
TEST_F(TonePlayerTest, DeviceErrorGoesSilentAndKeepsTime)
{
    runInChild(Device::Missing, [] {
        host::TonePlayer player(FailingOutput::make, nullptr);
        ownPlayer = &player;
        expectProgression(followProgression(startUpTones), startUpTones);
        const int writesAfterRun = FailingOutput::writes;
        expectProgression(followProgression({
                              {440, 20}
        }),
                          {{440, 20}});
        EXPECT_EQ(FailingOutput::opens, 1) << "a failed device is not opened again";
        EXPECT_EQ(FailingOutput::writes, writesAfterRun) << "nor written to";
        EXPECT_EQ(FailingOutput::writesWhenClosed, 0);
        ownPlayer = nullptr;
    });
}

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
    const std::vector<Tone> tones = {
        {1800, 33},
        {1200, 33}
    };
    expectProgression(followProgression(tones), tones);
    host::shutdownTonePlayer();
    EXPECT_GT(realMs() - realStart, 5 * (nowMs() - start)) << "not under libfaketime";
}

// libfaketime shortens relative sleeps by its rate even with the monotonic clock left alone:
// the tone clock must still keep real time.
TEST_F(TonePlayerTest, KeepsRealTimeUnderASpedUpFakeClock)
{
    const char* preload = target::fakeTimeLibrary;
    if (!fs::exists(preload)) GTEST_SKIP() << "libfaketime is not installed";
    runInChild(Device::Recording, [=] {
        target::preloadFakeTime("+0 x10");
        target::runSelfAgain({"--gtest_also_run_disabled_tests",
                              "--gtest_filter=TonePlayerUnderFaketime.DISABLED_Child"});
        ADD_FAILURE() << "cannot run the test program again";
    });
    // On real time a loaded machine may hold the player off until the stream runs dry, which
    // puts a lead of silence into the sound: the sound heard is still as long as the steps.
    const auto runs = soundRuns(recording());
    ASSERT_FALSE(runs.empty());
    std::int64_t heard = 0;
    for (const auto& run : runs) heard += run.end - run.begin;
    EXPECT_NEAR(heard, stepSample(66), 1 + 2 * (std::ssize(runs) - 1));
}

}  // namespace

#include "host/tone_player.h"

#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/clock.h"
#include "host/process.h"
#include "host/sound_output.h"

namespace host {

namespace {

constexpr int maxLengthSteps = 65535;
constexpr std::int64_t leadSteps = 8;  // least audio kept queued ahead of what is heard (13.7 ms)
constexpr double amplitude = 0.25 * 32767;
// How long the step that ends a tone waits for the next one that a program is about to queue,
// from the moment the player reached it.
constexpr std::int64_t maxHoldNs = 100'000'000;

struct Tone {
    int frequencyHz;
    int lengthSteps;
};

// Everything the program's thread and the player share, under one lock.
struct Shared {
    std::mutex mutex;
    std::deque<Tone> queue;
    int stepsLeft = 0;  // of the sounding tone
    bool sounding = false;
    bool running = false;           // the tone clock steps
    std::int64_t runStartNs = 0;    // monotonic time of step 0 of the current run
    std::int64_t nextStep = 0;      // the first step not yet taken
    std::uint64_t runNumber = 0;    // counts the starts of the clock
    std::uint64_t stopNumber = 0;   // counts stopTones
    std::int64_t heldSinceNs = -1;  // the step ending the sounding tone waits from then on
    bool quit = false;
};

std::int64_t stepTimeNs(std::int64_t step)
{
    return std::llround(static_cast<double>(step) * 1e9 / toneClockHz);
}

// The first sample of a step, counted from the start of the run: 582.6 = 5826 / 10, so this is
// exact, and tone lengths in samples follow from step counts alone.
std::int64_t stepSample(std::int64_t step, int rate)
{
    return (step * rate * 20 + 5826) / (2 * 5826);
}

// Futexes of our own rather than the library's timed waits: their relative timeouts are left
// alone by libfaketime. A negative timeout waits for good.
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t seen, std::int64_t timeoutNs)
{
    timespec timeout{static_cast<time_t>(timeoutNs / 1'000'000'000),
                     static_cast<long>(timeoutNs % 1'000'000'000)};
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen,
            timeoutNs < 0 ? nullptr : &timeout, nullptr, 0);
}

void futexWakeAll(std::atomic<std::uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX,
            nullptr, nullptr, 0);
}

// A square wave with its edges smoothed by polynomial band-limited steps, so that harmonics
// past the Nyquist frequency stay small instead of folding back as audible aliases.
double blepCorrection(double t, double dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

struct Segment {
    int frequencyHz;
    std::int64_t begin, end;  // samples of the run
};

// The audio side of the player: turns the clock's decisions into samples and keeps the device
// a little ahead of what is heard. It never waits for the device, so that the clock keeps time.
class ToneRenderer {
public:
    explicit ToneRenderer(SoundOutputMaker makeOutput) : makeOutput(makeOutput) {}

    // A new run of the clock: its sample 0 comes after a lead of silence, less what the device
    // still holds from the run before.
    void startRun()
    {
        segments.clear();
        rendered = 0;
        finished = false;
        if (!deviceTried) {
            deviceTried = true;
            output = makeOutput();
            if (!output->open()) output.reset();
        }
        if (!isOpen()) return;
        rate = output->sampleRate();
        // A device that moves whole periods at a time needs two of them queued not to run dry.
        lead = std::max(static_cast<long>(stepSample(leadSteps, rate)), 2 * output->periodFrames());
        if (output->bufferFrames() > 0) lead = std::min(lead, output->bufferFrames() / 2);
        leadAt = static_cast<long>(pending.size());
        leadDue = true;
    }

    void stop()
    {
        segments.clear();
        pending.clear();
        leadDue = false;
        if (isOpen()) output->discard();
        finished = true;
    }

    void addSegment(int frequencyHz, std::int64_t beginStep, std::int64_t endStep)
    {
        segments.push_back({frequencyHz, stepSample(beginStep, rate), stepSample(endStep, rate)});
    }

    // Renders the run up to the first sample of a step that has not been decided.
    void renderUntil(std::int64_t step)
    {
        if (segments.empty()) return;
        const std::int64_t end = std::min(stepSample(step, rate), segments.back().end);
        // After a long stall (the process stopped, the device slow to open) what should have
        // sounded long ago is skipped: the sound keeps to the clock rather than lag behind it.
        rendered = std::max(rendered, end - rate / 4);
        if (isOpen()) {
            while (rendered < end) {
                while (segments.size() > 1 && segments.front().end <= rendered)
                    segments.erase(segments.begin());
                const Segment& segment = segments.front();
                const std::int64_t until = std::min(end, segment.end);
                if (rendered < segment.begin) {  // not expected: runs have no gaps
                    const std::int64_t silentUntil = std::min(until, segment.begin);
                    pending.insert(pending.end(), silentUntil - rendered, 0);
                    rendered = silentUntil;
                    continue;
                }
                renderSquare(segment, until);
            }
        }
        rendered = std::max(rendered, end);
        while (segments.size() > 1 && segments.front().end <= rendered)
            segments.erase(segments.begin());
    }

    // Hands over what the device takes now.
    void flush()
    {
        if (!isOpen() || pending.empty()) return;
        // The last run's tail is still playing out; this run follows it when it is done.
        if (output->draining()) return dropHoard();
        const long queued = output->queuedFrames();  // also notices a stream that ran dry
        if (output->takeRanDry()) putLeadInFront();
        if (leadDue) {
            const long silence = lead - queued - leadAt;
            if (silence > 0) pending.insert(pending.begin() + leadAt, silence, 0);
            leadDue = false;
        }
        for (int attempt = 0; attempt < 2 && !pending.empty(); ++attempt) {
            const long written = output->write(pending.data(), static_cast<long>(pending.size()));
            if (written < 0) {
                pending.clear();
                return;
            }
            pending.erase(pending.begin(), pending.begin() + written);
            if (output->takeRanDry()) putLeadInFront();
        }
        dropHoard();
    }

    bool hasPending() const { return !pending.empty(); }
    bool finishing() const { return !finished; }

    // How long the device may sit idle after a run before it is told to finish: about half
    // the lead, so that a tone queued a little late still joins the stream without a break.
    std::int64_t graceNs() const
    {
        return static_cast<std::int64_t>(500'000'000.0 * static_cast<double>(lead) / rate);
    }

    // The run has ended and no other followed: the device plays out what it holds and stops,
    // rather than running dry.
    void finishRun()
    {
        if (finished || !pending.empty()) return;
        finished = true;
        if (isOpen()) output->finish();
    }

    void close()
    {
        if (output) output->close();
    }

private:
    void renderSquare(const Segment& segment, std::int64_t until)
    {
        const int frequency = segment.frequencyHz;
        // Above a quarter of the sample rate even the smoothed wave would alias: silence.
        const bool audible = frequency > 0 && frequency <= rate / 4;
        const double dt = static_cast<double>(frequency) / rate;
        for (; rendered < until; ++rendered) {
            if (!audible) {
                pending.push_back(0);
                continue;
            }
            const std::int64_t j = rendered - segment.begin;
            // The phase restarts with each tone, from the start of its high half.
            const double t = static_cast<double>((j * frequency) % rate) / rate;
            double value = t < 0.5 ? 1.0 : -1.0;
            if (j > 0) value += blepCorrection(t, dt);  // no rising edge before the first sample
            const double half = t < 0.5 ? t + 0.5 : t - 0.5;
            value -= blepCorrection(half, dt);
            value = std::clamp(value, -1.0, 1.0);
            pending.push_back(static_cast<std::int16_t>(std::lround(value * amplitude)));
        }
    }

    // The device ran dry: everything still to come is late, and gets a whole lead again.
    void putLeadInFront()
    {
        pending.insert(pending.begin(), lead, 0);
        leadDue = false;
    }

    // A device that stops taking samples must not make us hoard them: it is given up.
    void dropHoard()
    {
        if (static_cast<long>(pending.size()) <= rate) return;
        output->close();
        pending.clear();
    }

    bool isOpen() const { return output && output->isOpen(); }

    SoundOutputMaker makeOutput;
    std::unique_ptr<SoundOutput> output;
    bool deviceTried = false;
    int rate = 48000;
    long lead = 0;                  // frames of silence before a run
    long leadAt = 0;                // where in pending the run begins
    bool leadDue = false;           // the run's lead is not yet in pending
    bool finished = true;           // the device was told to play out the last run
    std::vector<Segment> segments;  // of the current run, in order
    std::int64_t rendered = 0;      // samples of the run rendered so far
    std::vector<std::int16_t> pending;
};

}  // namespace

// Everything of one player: what its program's thread and its own thread share, and what it
// keeps time by.
struct TonePlayer::State {
    State(SoundOutputMaker makeOutput, TonePlayerTime* time) : makeOutput(makeOutput), time(time) {}

    std::int64_t nowNs() const;
    void announceChange();
    void wakePlayer();
    void waitForWakeUp(std::uint32_t seen, std::int64_t timeoutNs);
    void sleepUntil(std::int64_t deadlineNs) const;
    void takeStep(ToneRenderer& renderer);
    bool holdsForComingTone(std::int64_t now);
    void runPlayer();
    void startPlayerThread();
    bool start(std::string& whyNot);
    void queueTone(int frequencyHz, int lengthSteps);
    void stopTones();
    ToneState toneState();
    void waitForToneChange(std::uint32_t seenChanges, int timeoutMs);
    void shutdown(std::int64_t patienceNs);

    const SoundOutputMaker makeOutput;
    TonePlayerTime* const time;  // nullptr: the monotonic clock
    Shared shared;
    std::atomic<std::uint32_t> wakeUps{0};       // the idle player waits for this to change
    std::atomic<std::uint32_t> stateChanges{0};  // waitForToneChange waits for this to change
    static_assert(sizeof(stateChanges) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free);
    // A program waits for the moment to queue its next tone (set by waitForToneChange, cleared
    // when a tone is queued, the player stops, or a hold for it ran out).
    std::atomic<bool> toneAwaited{false};
    std::thread* playerThread = nullptr;
    // Set by the player's thread as its last act, so that an end can wait for it a moment only.
    std::atomic<bool> playerDone{false};
};

std::int64_t TonePlayer::State::nowNs() const
{
    return time ? time->nowNs() : monotonicNanoseconds();
}

void TonePlayer::State::announceChange()
{
    stateChanges.fetch_add(1);
    futexWakeAll(stateChanges);
}

void TonePlayer::State::wakePlayer()
{
    wakeUps.fetch_add(1);
    futexWakeAll(wakeUps);
}

// The player's thread waits for a wake-up after the count seen, for at most the timeout
// (for good when it is negative).
void TonePlayer::State::waitForWakeUp(std::uint32_t seen, std::int64_t timeoutNs)
{
    if (time) {
        const std::int64_t deadline = timeoutNs < 0 ? -1 : nowNs() + timeoutNs;
        return time->waitUntil(deadline, [this, seen] { return wakeUps.load() != seen; });
    }
    futexWait(wakeUps, seen, timeoutNs);
}

void TonePlayer::State::sleepUntil(std::int64_t deadlineNs) const
{
    if (time) return time->waitUntil(deadlineNs, [] { return false; });
    host::sleepUntil(deadlineNs);
}

// One step of the tone clock, under the lock: counts one off the sounding tone, and as soon as
// none are left takes the next tone from the queue, or stops the clock when there is none.
void TonePlayer::State::takeStep(ToneRenderer& renderer)
{
    const std::int64_t step = shared.nextStep++;
    shared.heldSinceNs = -1;
    if (shared.sounding && shared.stepsLeft > 0) --shared.stepsLeft;
    while (!shared.sounding || shared.stepsLeft == 0) {
        if (shared.queue.empty()) {
            shared.sounding = false;
            shared.stepsLeft = 0;
            shared.running = false;
            return;
        }
        const Tone tone = shared.queue.front();
        shared.queue.pop_front();
        shared.sounding = true;
        shared.stepsLeft = tone.lengthSteps;
        if (tone.lengthSteps > 0)
            renderer.addSegment(tone.frequencyHz, step, step + tone.lengthSteps);
    }
}

// The sounding tone's last step is the one in which a waiting program queues its next tone. On
// a busy machine the program (or this thread) may come a few steps late; the step that ends the
// tone then waits for the tone instead of falling silent, and the tones follow each other as on
// the tone clock, without a gap. A program that does not come within the hold is not waited for.
bool TonePlayer::State::holdsForComingTone(std::int64_t now)
{
    if (!shared.sounding || shared.stepsLeft != 1 || !shared.queue.empty() || !toneAwaited.load())
        return false;
    if (shared.heldSinceNs < 0) shared.heldSinceNs = now;
    if (now < shared.heldSinceNs + maxHoldNs) return true;
    toneAwaited.store(false);
    return false;
}

void TonePlayer::State::runPlayer()
{
    // The program's x87 control word unmasks exceptions; this thread must not inherit it.
    clearThreadFloatSettings();
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    ToneRenderer renderer(makeOutput);
    std::uint64_t seenRun = 0;
    std::uint64_t seenStop = 0;
    std::unique_lock lock(shared.mutex);
    for (;;) {
        if (shared.quit) break;
        if (shared.stopNumber != seenStop) {
            seenStop = shared.stopNumber;
            lock.unlock();
            renderer.stop();
            lock.lock();
            continue;
        }
        if (shared.runNumber != seenRun) {
            seenRun = shared.runNumber;
            lock.unlock();
            renderer.startRun();  // may open the device, which can take a while
            lock.lock();
            continue;
        }
        if (!shared.running) {
            const std::uint32_t seen = wakeUps.load();
            lock.unlock();
            renderer.flush();
            if (renderer.hasPending()) {
                sleepUntil(nowNs() + stepTimeNs(1));  // the device was full: try again soon
            } else if (renderer.finishing()) {
                waitForWakeUp(seen, renderer.graceNs());
                if (wakeUps.load() == seen) renderer.finishRun();
            } else {
                waitForWakeUp(seen, -1);
            }
            lock.lock();
            continue;
        }
        const std::int64_t now = nowNs();
        const std::int64_t firstStep = shared.nextStep;
        bool held = false;
        while (shared.running && shared.runStartNs + stepTimeNs(shared.nextStep) <= now) {
            held = holdsForComingTone(now);
            if (held) break;
            takeStep(renderer);
        }
        if (shared.nextStep != firstStep) announceChange();
        const std::int64_t decided = shared.nextStep;
        const bool running = shared.running;
        const std::int64_t nextStepNs = shared.runStartNs + stepTimeNs(shared.nextStep);
        const std::uint32_t seenWakeUps = wakeUps.load();  // before queueTone can wake us
        lock.unlock();
        renderer.renderUntil(decided);
        renderer.flush();
        if (held)
            waitForWakeUp(seenWakeUps, stepTimeNs(1));
        else if (running)
            sleepUntil(nextStepNs);
        lock.lock();
    }
    lock.unlock();
    renderer.close();
    playerDone.store(true);
}

// Starts the player with every signal blocked from its first instruction, so that signals go
// to the thread that waits for them.
void TonePlayer::State::startPlayerThread()
{
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    playerDone.store(false);
    try {
        // Never destroyed: a program that ends without shutdownTonePlayer must not trip over a
        // joinable thread at exit.
        playerThread = new std::thread([this] { runPlayer(); });
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool TonePlayer::State::start(std::string& whyNot)
{
    std::lock_guard guard(shared.mutex);
    if (playerThread) return true;
    shared.quit = false;
    try {
        startPlayerThread();
    } catch (const std::system_error& error) {
        whyNot = std::string("the tone player cannot be started: ") + error.what();
        return false;
    }
    return true;
}

TonePlayer::TonePlayer() : TonePlayer(makeAlsaOutput, nullptr) {}

TonePlayer::TonePlayer(SoundOutputMaker makeOutput, TonePlayerTime* time)
    : state(std::make_unique<State>(makeOutput, time))
{
}

TonePlayer::~TonePlayer() { shutdown(); }

bool TonePlayer::start(std::string& whyNot) { return state->start(whyNot); }

void TonePlayer::State::queueTone(int frequencyHz, int lengthSteps)
{
    {
        std::lock_guard guard(shared.mutex);
        shared.queue.push_back({frequencyHz, std::clamp(lengthSteps, 0, maxLengthSteps)});
        toneAwaited.store(false);
        if (!shared.running) {
            shared.running = true;
            shared.runStartNs = nowNs();
            shared.nextStep = 0;
            shared.heldSinceNs = -1;
            ++shared.runNumber;
        }
        if (!playerThread) {
            shared.quit = false;
            startPlayerThread();
        }
    }
    wakePlayer();
}

void TonePlayer::State::stopTones()
{
    {
        std::lock_guard guard(shared.mutex);
        shared.queue.clear();
        shared.sounding = false;
        shared.stepsLeft = 0;
        shared.running = false;
        ++shared.stopNumber;
        toneAwaited.store(false);
    }
    wakePlayer();
    announceChange();
}

ToneState TonePlayer::State::toneState()
{
    std::lock_guard guard(shared.mutex);
    // Every change is counted after it is made, so a count read with the state is never ahead
    // of it: a wait for a change after this count cannot miss one.
    return {static_cast<int>(shared.queue.size()), shared.stepsLeft, shared.sounding,
            stateChanges.load()};
}

void TonePlayer::State::waitForToneChange(std::uint32_t seenChanges, int timeoutMs)
{
    toneAwaited.store(true);
    futexWait(stateChanges, seenChanges, std::int64_t{std::max(timeoutMs, 0)} * 1'000'000);
}

void TonePlayer::State::shutdown(std::int64_t patienceNs)
{
    std::thread* thread = nullptr;
    {
        std::lock_guard guard(shared.mutex);
        shared.quit = true;
        shared.queue.clear();
        shared.sounding = false;
        shared.stepsLeft = 0;
        shared.running = false;
        thread = playerThread;
        playerThread = nullptr;
    }
    announceChange();
    if (!thread) return;
    wakePlayer();
    if (patienceNs >= 0) {
        // The player leaves at once unless the sound device holds it: the program's end waits
        // a moment at most, then leaves the thread to the process's end.
        const std::int64_t giveUpAt = monotonicNanoseconds() + patienceNs;
        while (!playerDone.load() && monotonicNanoseconds() < giveUpAt) {
            timespec pause{0, 1'000'000};
            nanosleep(&pause, nullptr);
        }
        if (!playerDone.load()) {
            thread->detach();
            return;
        }
    }
    thread->join();
    delete thread;
}

void TonePlayer::queueTone(int frequencyHz, int lengthSteps)
{
    state->queueTone(frequencyHz, lengthSteps);
}

void TonePlayer::stopTones() { state->stopTones(); }

ToneState TonePlayer::toneState() { return state->toneState(); }

void TonePlayer::waitForToneChange(std::uint32_t seenChanges, int timeoutMs)
{
    state->waitForToneChange(seenChanges, timeoutMs);
}

void TonePlayer::shutdown() { state->shutdown(-1); }

namespace {

constexpr std::int64_t programShutdownPatienceNs = 500'000'000;

// The program's own player: never destroyed, so that nothing of it runs at exit.
TonePlayer& programPlayer()
{
    static TonePlayer* const player = new TonePlayer();
    return *player;
}

}  // namespace

void queueTone(int frequencyHz, int lengthSteps)
{
    programPlayer().queueTone(frequencyHz, lengthSteps);
}

void stopTones() { programPlayer().stopTones(); }

ToneState toneState() { return programPlayer().toneState(); }

void waitForToneChange(std::uint32_t seenChanges, int timeoutMs)
{
    programPlayer().waitForToneChange(seenChanges, timeoutMs);
}

bool startTonePlayer(std::string& whyNot) { return programPlayer().state->start(whyNot); }

void shutdownTonePlayer() { programPlayer().state->shutdown(programShutdownPatienceNs); }

}  // namespace host

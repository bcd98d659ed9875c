#include "host/keyboard.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "host/clock.h"
#include "host/key_decoder.h"
#include "host/process.h"
#include "host/terminal.h"
#include "host/terminfo.h"

namespace host {

// On a cache line of its own: the poll reads it before every statement, and what the reader
// writes for other reasons must not take the line away from it.
alignas(64) std::atomic<bool> pollFlag{false};

namespace {

// Every signal sent from outside whose default action ends the process: the program's thread
// ends by the closing sequence at its next statement boundary, then by the signal itself. The
// crash signals are not here: they are taken where they arise (installCrashHandlers).
constexpr int endSignals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2,
                              SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR};
// Taken by the reader too: a resize, and a stop from outside with the continue after it.
constexpr int readerSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::int64_t redrawRetryNs = 10'000'000;  // while the program's thread draws
constexpr std::int64_t backstopNs = 2'000'000'000;  // after an end signal, then we end it
constexpr std::int64_t stopWaitNs = 500'000'000;    // for the reader to leave, at the end

// Press marks and whether each key is taken, indexed by key number (0 unused). The reader sets
// marks; the program's thread takes them. Every mark and flag change is sequentially
// consistent, so that lowering the poll flag and then taking the marks never loses a press.
alignas(64) std::atomic<bool> pressMarks[functionKeyCount + 1];
std::atomic<bool> keyTaken[functionKeyCount + 1];
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);

std::atomic<int> endSignal{0};
// Cleared when the reader leaves its loop, for whatever reason: nothing more will come.
std::atomic<bool> readerRunning{false};

// The keyboard queue: one producer (the reader), one consumer (the program's thread).
constexpr unsigned slotCount = 16;
alignas(64) KeyCode slots[slotCount];
std::atomic<unsigned> queueHead{0};  // next to take; written by the consumer
std::atomic<unsigned> queueTail{0};  // next to fill; written by the producer
unsigned tailSeen = 0;               // the tail when the consumer last looked at the queue

// Counts what the reader delivers, so that a waiting program thread wakes.
int wakeFd = -1;
// Tells the reader to stop.
int stopFd = -1;
// The end signals, SIGWINCH, SIGTSTP and SIGCONT, blocked in every thread, arrive here instead.
int signalsFd = -1;
std::thread reader;

bool isKeyNumber(int key) { return key >= 1 && key <= functionKeyCount; }

void wakeProgram()
{
    const std::uint64_t one = 1;
    if (wakeFd < 0) return;
    [[maybe_unused]] const auto written = write(wakeFd, &one, sizeof one);
}

void drainWakeUps()
{
    std::uint64_t count;
    if (wakeFd < 0) return;
    [[maybe_unused]] const auto got = read(wakeFd, &count, sizeof count);
}

void pushKey(const KeyCode& key)
{
    const unsigned tail = queueTail.load(std::memory_order_relaxed);
    const unsigned head = queueHead.load(std::memory_order_acquire);
    if (tail - head >= static_cast<unsigned>(keyQueueCapacity)) return;  // full: dropped
    slots[tail % slotCount] = key;
    queueTail.store(tail + 1, std::memory_order_release);
}

void deliver(const DecodedKey& key) { deliverKeyPress(key.functionKey, key.code); }

void requestEnd(int signal)
{
    int none = 0;
    if (!endSignal.compare_exchange_strong(none, signal)) return;
    pollFlag.store(true, std::memory_order_seq_cst);
    // Writes and waits of the program's thread give up quickly from now on.
    announceEnd();
    wakeProgram();
}

sigset_t readerSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : endSignals) sigaddset(&set, signal);
    for (const int signal : readerSignals) sigaddset(&set, signal);
    return set;
}

bool stopRequested(int stop)
{
    std::uint64_t count;
    return read(stop, &count, sizeof count) == sizeof count;
}

bool continuePending()
{
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1;
}

// Stopped from outside: the terminal as the shell expects it, then stopped indeed. The continue
// arrives as SIGCONT, which takes the terminal back. A SIGCONT sent while the terminal was being
// handed over has already done its work (it finds the process running): stopping now would
// stop the program for good, so it is left to take the terminal back at once.
void stopProcess()
{
    suspendTerminal();
    if (!continuePending()) kill(getpid(), SIGSTOP);
}

std::int64_t elapsedSince(std::int64_t start) { return monotonicNanoseconds() - start; }

// Milliseconds until a deadline for poll, rounded up so that the deadline has passed when it
// returns; -1 for none.
int pollTimeout(std::int64_t deadline)
{
    if (deadline < 0) return -1;
    const std::int64_t remaining = deadline - monotonicNanoseconds();
    if (remaining <= 0) return 0;
    return static_cast<int>((remaining + 999'999) / 1'000'000);
}

struct ReaderSetup {
    int terminal;
    int signals;
    int stop;
    KeyTable table;
};

void readKeys(ReaderSetup setup)
{
    // The program's thread loads an x87 control word with unmasked exceptions; this thread
    // must not run with it.
    clearThreadFloatSettings();
    KeyStream stream(std::move(setup.table));
    bool terminalOpen = setup.terminal >= 0;
    std::int64_t lastByteAt = 0;
    std::int64_t endAt = -1;  // the backstop's deadline once an end signal came

    auto endBy = [&](int signal) {
        requestEnd(signal);
        if (endAt < 0) endAt = monotonicNanoseconds() + backstopNs;
    };

    bool redrawWanted = false;
    bool flushWanted = false;  // bytes of a redraw the terminal has not taken yet
    std::int64_t redrawAt = -1;

    for (;;) {
        // The program did not end in time: end by the signal itself.
        if (endAt >= 0 && monotonicNanoseconds() >= endAt) dieBySignal(endSignal.load());
        if ((redrawWanted || flushWanted) && monotonicNanoseconds() >= redrawAt) {
            // Never waits for the program's thread: a draw under way is waited out by trying
            // again shortly, and so is a terminal that took only part of a redraw.
            const DrawResult result = redrawWanted ? tryRedrawDisplay() : tryFlushDisplay();
            if (result != DrawResult::Busy) redrawWanted = false;
            flushWanted = result == DrawResult::Partly;
            redrawAt = monotonicNanoseconds() + redrawRetryNs;
        }

        std::int64_t deadline = endAt;
        auto earliest = [&](std::int64_t at) {
            if (at >= 0 && (deadline < 0 || at < deadline)) deadline = at;
        };
        if (stream.pending()) earliest(lastByteAt + escapePauseMs * 1'000'000LL);
        if (redrawWanted || flushWanted) earliest(redrawAt);
        pollfd fds[3] = {
            {setup.stop,                         POLLIN, 0},
            {setup.signals,                      POLLIN, 0},
            {terminalOpen ? setup.terminal : -1, POLLIN, 0}
        };
        const int ready = poll(fds, 3, pollTimeout(deadline));
        if (ready < 0 && errno != EINTR) {
            // Nothing can be watched any more: as a lost terminal. The loop goes on, slowly,
            // so that the backstop still runs.
            terminalOpen = false;
            endBy(SIGHUP);
            if (stopRequested(setup.stop)) break;
            timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
            continue;
        }
        if (ready < 0) continue;
        if (fds[0].revents != 0) break;

        if (fds[1].revents & POLLIN) {
            signalfd_siginfo infos[8];
            const auto got = read(setup.signals, infos, sizeof infos);
            for (ssize_t i = 0; got > 0 && i < got / static_cast<ssize_t>(sizeof infos[0]); ++i) {
                const int signal = static_cast<int>(infos[i].ssi_signo);
                if (signal == SIGWINCH) {
                    redrawWanted = true;
                    redrawAt = 0;
                } else if (signal == SIGTSTP) {
                    if (endAt < 0) stopProcess();
                } else if (signal == SIGCONT) {
                    if (endAt < 0) {
                        const DrawResult result = resumeTerminal();
                        redrawWanted = result == DrawResult::Busy;
                        flushWanted = result == DrawResult::Partly;
                        redrawAt = monotonicNanoseconds() + redrawRetryNs;
                    }
                } else {
                    endBy(signal);
                }
            }
        }

        if (terminalOpen && fds[2].revents != 0) {
            std::uint8_t bytes[512];
            ssize_t got = -1;
            bool lost = true;
            if (fds[2].revents & POLLIN) {
                got = read(setup.terminal, bytes, sizeof bytes);
                lost = got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN);
            }
            if (got > 0) {
                lastByteAt = monotonicNanoseconds();
                stream.feed(std::span(bytes, static_cast<std::size_t>(got)), deliver);
            } else if (lost) {
                // End of file, an error or a hang-up: the terminal is gone.
                stream.flush(deliver);
                terminalOpen = false;
                endBy(SIGHUP);
            }
        }

        if (stream.pending() && elapsedSince(lastByteAt) >= escapePauseMs * 1'000'000LL)
            stream.flush(deliver);
    }
    readerRunning.store(false);
    wakeProgram();
}

void closeIfOpen(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

bool takePressMark(int key)
{
    if (!isKeyNumber(key)) return false;
    return pressMarks[key].exchange(false, std::memory_order_seq_cst);
}

void markPress(int key)
{
    if (!isKeyNumber(key)) return;
    pressMarks[key].store(true, std::memory_order_seq_cst);
    pollFlag.store(true, std::memory_order_seq_cst);
}

// One producer at a time: the window's thread delivers only where the reader has no terminal.
void deliverKeyPress(int functionKey, const KeyCode& code)
{
    if (functionKey != 0 && keyTaken[functionKey].load(std::memory_order_seq_cst))
        markPress(functionKey);
    else
        pushKey(code);
    wakeProgram();
}

// The signal goes to the reader's signalfd like one from outside, so that the end takes the
// hang-up's own path, backstop included.
void reportDisplayLost() { kill(getpid(), SIGHUP); }

void setKeyTaken(int key, bool taken)
{
    if (isKeyNumber(key)) keyTaken[key].store(taken, std::memory_order_seq_cst);
}

void blockEndSignals()
{
    const sigset_t set = readerSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool prepareKeyboard(std::string& whyNot)
{
    blockEndSignals();
    const sigset_t set = readerSignalSet();
    if (signalsFd < 0) signalsFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (wakeFd < 0 && signalsFd >= 0) wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0 && wakeFd >= 0) stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0 || endAnnouncementFd() < 0) {
        whyNot = std::string("the keyboard reader's descriptors cannot be made: ") +
                 std::strerror(errno);
        return false;
    }
    return true;
}

bool startKeyboard(std::string& whyNot)
{
    const char* type = std::getenv("TERM");
    return startKeyboardOn(terminalFd(), type != nullptr ? type : "", whyNot);
}

void startKeyboardOn(int fd, std::string_view terminalType)
{
    std::string whyNot;
    startKeyboardOn(fd, terminalType, whyNot);
}

bool startKeyboardOn(int fd, std::string_view terminalType, std::string& whyNot)
{
    if (reader.joinable()) return true;
    if (!prepareKeyboard(whyNot)) return false;
    const auto terminfo = loadTerminfo(terminalType);
    ReaderSetup setup{fd, signalsFd, stopFd,
                      makeKeyTable(terminalType, terminfo ? &*terminfo : nullptr)};
    readerRunning.store(true);
    try {
        reader = std::thread(readKeys, std::move(setup));
    } catch (const std::system_error& error) {
        readerRunning.store(false);
        whyNot = std::string("the keyboard reader cannot be started: ") + error.what();
        return false;
    }
    return true;
}

void stopKeyboard()
{
    if (!reader.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(stopFd, &one, sizeof one);
    // The reader leaves at once unless a write to the terminal holds it (a moment at most);
    // the end is not held longer than that for it.
    const std::int64_t giveUpAt = monotonicNanoseconds() + stopWaitNs;
    while (readerRunning.load() && monotonicNanoseconds() < giveUpAt) {
        timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
    if (readerRunning.load()) {
        reader.detach();  // its descriptors stay open for it
        return;
    }
    reader.join();
    closeIfOpen(stopFd);
}

bool takeKey(KeyCode& key)
{
    const unsigned head = queueHead.load(std::memory_order_relaxed);
    tailSeen = queueTail.load(std::memory_order_acquire);
    if (head == tailSeen) return false;
    key = slots[head % slotCount];
    queueHead.store(head + 1, std::memory_order_release);
    return true;
}

void emptyKeyQueue()
{
    tailSeen = queueTail.load(std::memory_order_acquire);
    queueHead.store(tailSeen, std::memory_order_release);
}

bool waitForKey(KeyCode& key)
{
    for (;;) {
        if (takeKey(key)) return true;
        if (endSignal.load() != 0) return false;
        // Nothing would ever come.
        if (!readerRunning.load() || !reader.joinable() || wakeFd < 0) return false;
        pollfd fd{wakeFd, POLLIN, 0};
        poll(&fd, 1, 1000);
        drainWakeUps();
    }
}

void waitForEvent(int maxMs)
{
    const std::int64_t deadline = monotonicNanoseconds() + std::int64_t{maxMs} * 1'000'000;
    // Wake-ups counted before now are answered by the looks below.
    drainWakeUps();
    for (;;) {
        if (pollFlag.load(std::memory_order_relaxed)) return;
        const unsigned tail = queueTail.load(std::memory_order_acquire);
        if (tail != tailSeen) {
            tailSeen = tail;
            return;
        }
        const int timeout = pollTimeout(deadline);
        if (timeout == 0) return;
        // Woken by the reader, or the time may be up: look again. Under faketime the timeout
        // is divided by the clock rate, so it can end early; the deadline decides.
        if (wakeFd < 0) {
            poll(nullptr, 0, timeout);
        } else {
            pollfd fd{wakeFd, POLLIN, 0};
            if (poll(&fd, 1, timeout) > 0) drainWakeUps();
        }
    }
}

int pendingEndSignal() { return endSignal.load(std::memory_order_relaxed); }

}  // namespace host

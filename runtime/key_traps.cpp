#include "runtime/key_traps.h"

#include <array>
#include <exception>

#include "runtime/program_end.h"
#include "support/runtime_error.h"

namespace {

constexpr int keyCount = host::functionKeyCount;

std::array<KeyTrap, keyCount + 1> traps;  // indexed by key number; 0 unused

// The traps whose handlers are to be entered, oldest first. A trap is in it at most once, so
// it never holds more than one entry per key.
struct TrapQueue {
    std::array<std::int16_t, keyCount> keys{};
    int count = 0;

    void append(std::int16_t n) { keys[count++] = n; }
    std::int16_t takeOldest()
    {
        const auto n = keys[0];
        for (int i = 1; i < count; ++i) keys[i - 1] = keys[i];
        --count;
        return n;
    }
    void remove(std::int16_t n)
    {
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (keys[i] != n) keys[kept++] = keys[i];
        count = kept;
    }
};

TrapQueue trapQueue;
int handlerEntries = 0;

KeyTrap& trapOf(std::int16_t n) { return traps[n]; }

bool isKeyNumber(std::int16_t n) { return n >= 1 && n <= keyCount; }

void raisePollFlag() { host::pollFlag.store(true, std::memory_order_seq_cst); }

void queueTrap(std::int16_t n)
{
    auto& trap = trapOf(n);
    if (trap.queued) return;
    trap.queued = true;
    trapQueue.append(n);
    raisePollFlag();
}

// Presses are collected in ascending key number, so of two keys noticed together the lower one
// is queued, and entered, first.
void collectMarks()
{
    for (std::int16_t n = 1; n <= keyCount; ++n) {
        if (!host::takePressMark(n)) continue;
        auto& trap = trapOf(n);
        if (trap.state == TrapState::Off || trap.pending) continue;
        trap.pending = true;
        if (trap.state == TrapState::On && trap.handler != nullptr) queueTrap(n);
    }
}

}  // namespace

void serveTraps()
{
    if (const int signal = host::pendingEndSignal()) endBySignal(signal);
    // Lowered before the marks are read: a press that lands after its mark was read raises the
    // flag again, so the next poll sees it.
    host::pollFlag.store(false, std::memory_order_seq_cst);
    collectMarks();
    if (trapQueue.count == 0) return;
    raisePollFlag();
    const auto n = trapQueue.takeOldest();
    auto& trap = trapOf(n);
    trap.queued = false;
    trap.pending = false;
    trap.state = TrapState::Suspended;
    if (handlerEntries >= handlerEntryAllowance)
        raiseRuntimeErrorAt(ErrorNumber::OutOfStackSpace,
                            reinterpret_cast<const void*>(trap.handler));
    ++handlerEntries;
    throw HandlerEntry{trap.handler};
}

void runUnderTraps(Handler first)
{
    auto next = first;
    for (;;) {
        try {
            next();
            std::terminate();  // handlers end by transfer, never by return
        } catch (const HandlerEntry& entry) {
            next = entry.handler;
        } catch (const RuntimeError& error) {
            reportRuntimeError(error);
        }
    }
}

void armKeyTrap(std::int16_t n)
{
    if (!isKeyNumber(n)) raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    auto& trap = trapOf(n);
    const auto before = trap.state;
    if (before == TrapState::Off) host::setKeyTaken(n, true);
    trap.state = TrapState::On;
    if (before != TrapState::On && trap.pending && trap.handler != nullptr) queueTrap(n);
    raisePollFlag();
}

void disarmKeyTrap(std::int16_t n)
{
    if (!isKeyNumber(n)) raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    auto& trap = trapOf(n);
    host::setKeyTaken(n, false);
    trap.state = TrapState::Off;
    trap.pending = false;
    if (trap.queued) trapQueue.remove(n);
    trap.queued = false;
}

void setKeyTrapHandler(std::int16_t n, Handler handler)
{
    if (!isKeyNumber(n)) raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    auto& trap = trapOf(n);
    trap.handler = handler;
    if (trap.state == TrapState::On && trap.pending && !trap.queued && handler != nullptr)
        queueTrap(n);
}

void collectPressMarks() { collectMarks(); }

const KeyTrap& keyTrap(std::int16_t n)
{
    if (!isKeyNumber(n)) raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    return trapOf(n);
}

int handlerEntriesMade() { return handlerEntries; }

void resetKeyTraps()
{
    for (std::int16_t n = 1; n <= keyCount; ++n) {
        traps[n] = KeyTrap{};
        host::setKeyTaken(n, false);
        host::takePressMark(n);
    }
    trapQueue = TrapQueue{};
    handlerEntries = 0;
    host::pollFlag.store(false);
}

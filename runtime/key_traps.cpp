#include "runtime/key_traps.h"

#include <exception>

#include "runtime/key_trap_table.h"
#include "runtime/program_end.h"
#include "support/runtime_error.h"

KeyTrapTable keyTrapTable;

namespace {

constexpr int keyCount = host::functionKeyCount;

bool isKeyNumber(std::int16_t n) { return n >= 1 && n <= keyCount; }

void raisePollFlag() { host::pollFlag.store(true, std::memory_order_seq_cst); }

TrapStatus statusOf(const KeyTrap& trap)
{
    return {trap.state, trap.pending, trap.handler != nullptr, trap.queued};
}

// Applies the event to trap n and carries out what its change means: a trap entering the queue
// goes to its end and raises the poll flag, one leaving it otherwise than by being served is
// taken out, and the keyboard takes the key while the trap is not off.
void apply(std::int16_t n, TrapEvent event)
{
    KeyTrap& trap = keyTrapTable.traps[n];
    const TrapStatus before = statusOf(trap);
    const TrapStatus after = nextTrapState(before, event);
    trap.state = after.state;
    trap.pending = after.pending;
    trap.queued = after.queued;
    if (after.queued && !before.queued) {
        keyTrapTable.queue.append(n);
        raisePollFlag();
    } else if (before.queued && !after.queued && event != TrapEvent::Serve) {
        keyTrapTable.queue.remove(n);
    }
    if (event == TrapEvent::Disarm)
        host::setKeyTaken(n, false);
    else if (before.state == TrapState::Off && after.state != TrapState::Off)
        host::setKeyTaken(n, true);
}

// Presses are collected in ascending key number, so of two keys noticed together the lower one
// is queued, and entered, first.
void collectMarks()
{
    for (std::int16_t n = 1; n <= keyCount; ++n)
        if (host::takePressMark(n)) apply(n, TrapEvent::Press);
}

}  // namespace

TrapStatus nextTrapState(TrapStatus status, TrapEvent event)
{
    const bool on = status.state == TrapState::On;
    switch (event) {
        case TrapEvent::Press:
            // Off: the press is dropped. Presses before the trap is served count as one.
            if (status.state == TrapState::Off || status.pending) return status;
            status.pending = true;
            status.queued = status.queued || (on && status.hasHandler);
            return status;
        case TrapEvent::Arm:
            // A press remembered while the trap was not on is served once it is.
            status.queued = status.queued || (!on && status.pending && status.hasHandler);
            status.state = TrapState::On;
            return status;
        case TrapEvent::Disarm:
            return {TrapState::Off, false, status.hasHandler, false};
        case TrapEvent::BindHandler:
            // A press noticed after the arming but before the binding is served now.
            status.hasHandler = true;
            status.queued = status.queued || (on && status.pending);
            return status;
        case TrapEvent::ClearHandler:
            status.hasHandler = false;
            status.queued = false;
            return status;
        case TrapEvent::Serve:
            return {TrapState::Suspended, false, status.hasHandler, false};
    }
    return status;
}

void serveTraps()
{
    if (const int signal = host::pendingEndSignal()) endBySignal(signal);
    // Lowered before the marks are read: a press that lands after its mark was read raises the
    // flag again, so the next poll sees it.
    host::pollFlag.store(false, std::memory_order_seq_cst);
    collectMarks();
    if (keyTrapTable.queue.count == 0) return;
    raisePollFlag();
    const auto n = keyTrapTable.queue.takeOldest();
    apply(n, TrapEvent::Serve);
    const Handler handler = keyTrapTable.traps[n].handler;
    if (keyTrapTable.handlerEntries >= handlerEntryAllowance)
        raiseRuntimeErrorAt(ErrorNumber::OutOfStackSpace, reinterpret_cast<const void*>(handler));
    ++keyTrapTable.handlerEntries;
    throw HandlerEntry{handler};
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
    apply(n, TrapEvent::Arm);
    raisePollFlag();
}

void disarmKeyTrap(std::int16_t n)
{
    if (!isKeyNumber(n)) raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    apply(n, TrapEvent::Disarm);
}

void setKeyTrapHandler(std::int16_t n, Handler handler)
{
    if (!isKeyNumber(n)) raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    apply(n, handler != nullptr ? TrapEvent::BindHandler : TrapEvent::ClearHandler);
    keyTrapTable.traps[n].handler = handler;
}

void collectPressMarks() { collectMarks(); }

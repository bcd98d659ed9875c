#pragma once

#include <atomic>
#include <cstdint>

#include "host/keyboard.h"

// Key traps: the function keys F1 to F10 lead to handlers through the trap poll made before
// every statement of the program. A handler is entered by a poll and never returns.
using Handler = void (*)();

enum class TrapState : std::uint8_t { Off, On, Suspended };

struct KeyTrap {
    TrapState state = TrapState::Off;
    bool pending = false;
    Handler handler = nullptr;
    bool queued = false;
};

// What the rules of one trap see of it: whether it has a handler, not which.
struct TrapStatus {
    TrapState state = TrapState::Off;
    bool pending = false;
    bool hasHandler = false;
    bool queued = false;

    bool operator==(const TrapStatus&) const = default;
};

enum class TrapEvent : std::uint8_t {
    Press,         // its press mark collected, by the poll or by the wait inside playTone
    Arm,           // armKeyTrap
    Disarm,        // disarmKeyTrap
    BindHandler,   // setKeyTrapHandler with a handler
    ClearHandler,  // setKeyTrapHandler with none
    Serve,         // taken from the queue by the poll, to enter its handler
};

// The one table of the traps' rules: a trap's status after an event. The operations and the
// poll apply it, and act on what changed (the queue, the keyboard's taking of the key). A trap
// whose handler is cleared leaves the queue, so that a queued trap always has a handler to enter.
TrapStatus nextTrapState(TrapStatus status, TrapEvent event);

// Handler entries allowed in one run; the next raises "Out of stack space".
inline constexpr int handlerEntryAllowance = 91;

// Thrown by the poll to abandon the statement it ran before, and every routine behind it, on
// the way to the handler. Deliberately not derived from std::exception, so that no general
// catch can swallow a transfer.
struct HandlerEntry {
    Handler handler;
};

// The out-of-line part of the poll: collects presses, queues traps and enters a handler.
void serveTraps();

// Made before every statement. When nothing has happened it costs one load.
inline void pollTraps()
{
    if (host::pollFlag.load(std::memory_order_relaxed)) [[unlikely]]
        serveTraps();
}

// Runs the first routine and every handler entered after it, each at the base of the stack, so
// that handler entries never pile up on the C++ stack. Ends only through the program's end.
[[noreturn]] void runUnderTraps(Handler first);

// Trap operations on key number n (1 to 10); any other n raises "Illegal function call".
void armKeyTrap(std::int16_t n);
void disarmKeyTrap(std::int16_t n);
void setKeyTrapHandler(std::int16_t n, Handler handler);

// Collects the press marks into the traps as the poll does, without lowering the poll flag
// and without entering a handler (the wait inside playTone).
void collectPressMarks();

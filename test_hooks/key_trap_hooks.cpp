/*
 * Looks up key traps in the shared keyTrapTable behind a range check, and resets that table
 * together with the host's key state and poll flag, which live outside it.
 */
#include "test_hooks/key_trap_hooks.h"

#include "host/keyboard.h"
#include "runtime/key_trap_table.h"
#include "support/runtime_error.h"

const KeyTrap& keyTrap(std::int16_t n)
{
    if (n < 1 || n > host::functionKeyCount) raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    return keyTrapTable.traps[n];
}

int handlerEntriesMade() { return keyTrapTable.handlerEntries; }

void resetKeyTraps()
{
    for (std::int16_t n = 1; n <= host::functionKeyCount; ++n) {
        host::setKeyTaken(n, false);
        host::takePressMark(n);
    }
    keyTrapTable = KeyTrapTable{};
    host::pollFlag.store(false);
}

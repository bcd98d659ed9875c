#pragma once

#include <cstdint>

#include "runtime/key_traps.h"

// For the tests and the tools only: the traps looked at and put back to their start.

// The trap of key n (1 to 10); any other n raises "Illegal function call".
const KeyTrap& keyTrap(std::int16_t n);
int handlerEntriesMade();

// Every trap off, without handler and not pending, the queue empty, no entries made, the
// keyboard taking no key, the press marks and the poll flag cleared.
void resetKeyTraps();

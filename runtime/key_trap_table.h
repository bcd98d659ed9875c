#pragma once

#include <array>
#include <cstdint>

#include "host/keyboard.h"
#include "runtime/key_traps.h"

// The traps' state, kept by the trap operations and the poll. Nothing else in the program
// touches it; the test hooks read and reset it.

// The traps whose handlers are to be entered, oldest first. A trap is in it at most once, so it
// never holds more than one entry per key.
struct TrapQueue {
    std::array<std::int16_t, host::functionKeyCount> keys{};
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

struct KeyTrapTable {
    std::array<KeyTrap, host::functionKeyCount + 1> traps{};  // by key number; 0 unused
    TrapQueue queue;
    int handlerEntries = 0;
};

extern KeyTrapTable keyTrapTable;

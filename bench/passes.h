#pragma once

#include <cstdint>

#include "bench/kernel.h"
#include "console/formatting.h"
#include "console/text_screen.h"
#include "runtime/key_traps.h"
#include "support/float_back_end.h"

// The F1 handler's timed loop: the 199 passes between its two clock readings, shared with the
// measuring tool so that both time the very same statements.
//
// One line per statement, the trap poll first: a key can abandon the run at any of these
// boundaries, and the polls are part of the measured time. Every pass computes and prints
// everything anew; nothing is carried between passes but the counter.
// clang-format off
template <FloatBackEnd Unit>
void runPassesOn()
{
    double y = 0;  // storage, not statements
    double z = 0;
    for (std::int16_t i = kernel::firstPass;;) {
        pollTraps(); y = kernelY<Unit>(i);
        pollTraps(); z = kernelZ<Unit>(i, y);
        pollTraps(); locate(5, 15);
        pollTraps(); printNumber(i, LineEnd::Yes);
        pollTraps(); locate(5, 20);
        pollTraps(); printNumber(y, LineEnd::Yes);
        pollTraps(); locate(6, 15);
        pollTraps(); printNumber(i, LineEnd::Yes);
        pollTraps(); locate(6, 20);
        pollTraps(); printNumber(scaledY<Unit>(y), LineEnd::Yes);
        pollTraps(); locate(5, 49);
        pollTraps(); printNumber(i, LineEnd::Yes);
        pollTraps(); locate(5, 54);
        pollTraps(); printNumber(z, LineEnd::Yes);
        pollTraps(); locate(6, 49);
        pollTraps(); printNumber(i, LineEnd::Yes);
        pollTraps(); locate(6, 54);
        pollTraps(); printNumber(scaledZ<Unit>(z), LineEnd::Yes);
        pollTraps(); if (++i > kernel::lastPass) break;
    }
}
// clang-format on

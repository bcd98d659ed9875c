#include "bench/score.h"

#include "console/formatting.h"
#include "console/text_screen.h"
#include "runtime/continuation_points.h"
#include "runtime/key_traps.h"
#include "support/hardware_unit.h"
#include "support/soft_unit.h"

// One line per statement, the trap poll first, as in the run before it: F2 and F10 can still
// leave here at any boundary. The caption and the factor are one print, so a key never leaves
// the caption standing without its factor. The 50 row tests are statements of their own. A run
// inside one step of the clock is faster than any factor can say: it gets the fast-machine
// message alone, without a factor to divide out of a zero time.
// clang-format off
template <FloatBackEnd Unit>
void showScoreOn(float elapsedSeconds)
{
    float base = 0;  // storage, not statements
    float offset = 0;
    pollTraps(); if (noTimeMeasured<Unit>(elapsedSeconds)) {
        pollTraps(); locate(13, 8);
        pollTraps(); setColor(14);
        pollTraps(); printText(fastMessage, LineEnd::Yes);
        idleLoop();
    }
    pollTraps(); const double factor = speedFactor<Unit>(elapsedSeconds);
    pollTraps(); locate(11, 9);
    pollTraps(); printText(factorCaption, LineEnd::No); printNumber(factor, LineEnd::Yes);
    for (int k = 1; k <= factorRangeCount; ++k) {
        pollTraps(); if (rangeHolds<Unit>(k, factor)) {
            pollTraps(); locate(13, scoreColumn);
            pollTraps(); printText(factorRanges[k - 1].labelText(), LineEnd::Yes);
            pollTraps(); base = factorRanges[k - 1].base;
        }
    }
    pollTraps(); if (belowScale<Unit>(factor)) {
        pollTraps(); locate(13, 9);
        pollTraps(); setColor(14);
        pollTraps(); printText(slowMessage, LineEnd::Yes);
    } else if (pollTraps(), aboveScale<Unit>(factor)) {  // a test of its own, polled as well
        pollTraps(); locate(13, 8);
        pollTraps(); setColor(14);
        pollTraps(); printText(fastMessage, LineEnd::Yes);
    } else {
        pollTraps(); offset = markerOffset<Unit>(factor, base);
        pollTraps(); if (beyondLastTick<Unit>(offset)) offset = maxMarkerOffset;
        pollTraps(); locate(12, markerColumn<Unit>(offset));
        pollTraps(); setColor(31);
        pollTraps(); printText(charText(219), LineEnd::Yes);
        pollTraps(); setColor(7);
    }
    idleLoop();
}
// clang-format on

template void showScoreOn<HardwareUnit>(float);
template void showScoreOn<SoftUnit>(float);

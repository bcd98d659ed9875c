#include "bench/benchmark.h"

#include <cstdint>

#include "app/key_traps.h"
#include "bench/kernel.h"
#include "bench/score.h"
#include "console/formatting.h"
#include "console/text_screen.h"
#include "host/clock.h"
#include "support/float_unit.h"
#include "support/hardware_unit.h"
#include "support/soft_unit.h"

template <FloatBackEnd Unit>
float secondsSinceMidnightOn()
{
    return secondsOfDay<Unit>(host::readWallClock());
}

// One line per statement, the trap poll first: a key can abandon the run at any of these
// boundaries, and the polls are part of the measured time. Every pass computes and prints
// everything anew; nothing is carried between passes but the counter.
// clang-format off
template <FloatBackEnd Unit>
void runBenchmarkOn()
{
    double y = 0;  // storage, not statements
    double z = 0;
    pollTraps(); setColor(7);
    pollTraps(); setColor(11);
    pollTraps(); const float startTime = secondsSinceMidnightOn<Unit>();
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
    pollTraps(); const float elapsed = elapsedBetween<Unit>(startTime, secondsSinceMidnightOn<Unit>());
    pollTraps(); locate(17, 13);
    pollTraps(); setColor(15);
    pollTraps(); printPicture("###.##", elapsed);
    pollTraps(); locate(17, 19);
    pollTraps(); printText(" seconds  ", LineEnd::Yes);
    showScoreOn<Unit>(elapsed);
}
// clang-format on

// The run's only choice of back end, once per entry.
void runBenchmark()
{
    if (floatUnit() == FloatUnit::Hardware) runBenchmarkOn<HardwareUnit>();
    runBenchmarkOn<SoftUnit>();
}

float secondsSinceMidnight()
{
    if (floatUnit() == FloatUnit::Hardware) return secondsSinceMidnightOn<HardwareUnit>();
    return secondsSinceMidnightOn<SoftUnit>();
}

template void runBenchmarkOn<HardwareUnit>();
template float secondsSinceMidnightOn<HardwareUnit>();
template void runBenchmarkOn<SoftUnit>();
template float secondsSinceMidnightOn<SoftUnit>();

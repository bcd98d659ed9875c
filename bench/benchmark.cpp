#include "bench/benchmark.h"

#include <cstdint>

#include "bench/kernel.h"
#include "bench/passes.h"
#include "bench/score.h"
#include "bench/time_of_day.h"
#include "console/formatting.h"
#include "console/text_screen.h"
#include "host/host_services.h"
#include "runtime/key_traps.h"
#include "support/float_unit.h"
#include "support/hardware_unit.h"
#include "support/soft_unit.h"

namespace {

// The time of day in seconds, from the local wall clock in hundredths, as a single.
template <FloatBackEnd Unit>
float secondsSinceMidnightOn()
{
    return secondsOfDay<Unit>(host::hostServices().readWallClock());
}

}  // namespace

// One line per statement, the trap poll first, as in the passes.
// clang-format off
template <FloatBackEnd Unit>
void runBenchmarkOn()
{
    pollTraps(); setColor(7);
    // The passes set no colour, so their numbers all appear in this one.
    pollTraps(); setColor(11);
    pollTraps(); const float startTime = secondsSinceMidnightOn<Unit>();
    runPassesOn<Unit>();
    // A run from 86399.5 to 2.25 crosses midnight and counts as 2.75 seconds.
    pollTraps(); const float elapsed = elapsedBetween<Unit>(startTime, secondsSinceMidnightOn<Unit>());
    pollTraps(); locate(17, 13);
    pollTraps(); setColor(15);
    // The picture is six columns wide, 13 to 18, so the unit follows at 19.
    pollTraps(); printPicture("###.##", elapsed);
    pollTraps(); locate(17, 19);
    pollTraps(); printText(" seconds  ", LineEnd::Yes);
    showScoreOn<Unit>(elapsed);
}
// clang-format on

// The run's only choice of back end, once per entry.
void runBenchmark()
{
    // Needs no else: runBenchmarkOn does not return.
    if (floatUnit() == FloatUnit::Hardware) runBenchmarkOn<HardwareUnit>();
    runBenchmarkOn<SoftUnit>();
}

template void runBenchmarkOn<HardwareUnit>();
template void runBenchmarkOn<SoftUnit>();

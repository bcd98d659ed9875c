#include <string>

#include "console/formatting.h"
#include "console/text_screen.h"
#include "host/host_services.h"
#include "host/keyboard.h"
#include "runtime/continuation_points.h"
#include "runtime/key_traps.h"
#include "support/float_back_end.h"
#include "support/float_unit.h"
#include "support/hardware_unit.h"
#include "support/soft_unit.h"

namespace {

// The hour arithmetic of the clock runs on the chosen unit, as all the program's arithmetic.
template <FloatBackEnd Unit>
bool atLeast(float value, std::int16_t bound)
{
    return Unit::fromSingle(value) >= Unit::fromInteger(bound);
}

template <FloatBackEnd Unit>
bool equals(float value, std::int16_t bound)
{
    return Unit::fromSingle(value) == Unit::fromInteger(bound);
}

template <FloatBackEnd Unit>
float minus(float value, std::int16_t amount)
{
    return Unit::toSingle(Unit::fromSingle(value) - Unit::fromInteger(amount));
}

template <FloatBackEnd Unit>
float toSingle(double value)
{
    return Unit::toSingle(Unit::fromDouble(value));
}

// Between passes the loop gives up the processor until a key arrives or this time passes, far
// less than a second, so the shown minute still follows the clock without visible delay.
constexpr int passPauseMs = 20;

// One line per statement, the trap poll first.
// clang-format off
template <FloatBackEnd Unit>
[[noreturn]] void idleLoopOn()
{
    for (;;) {
        pollTraps(); std::string time = leftText(timeText(host::hostServices().readWallClock()), 5);
        pollTraps(); std::string suffix = " am ";
        pollTraps(); std::string hourText = leftText(time, 2);
        pollTraps(); std::string minutesText = rightText(time, 3);
        pollTraps(); float hour = toSingle<Unit>(textToNumber(hourText));
        pollTraps(); if (atLeast<Unit>(hour, 12)) {
            pollTraps(); hour = minus<Unit>(hour, 12);
            pollTraps(); suffix = " pm ";
        }
        pollTraps(); if (equals<Unit>(hour, 0)) {
            pollTraps(); hour = 12;
        }
        pollTraps(); hourText = formatNumber(hour).str();
        pollTraps(); std::string clockText = joinTexts(joinTexts(hourText, minutesText), suffix);
        pollTraps(); setColor(14);
        pollTraps(); locate(1, 1);
        pollTraps(); printText(rightText(clockText, 9), LineEnd::Yes);
        pollTraps(); locate(1, 70);
        pollTraps(); printText(" ", LineEnd::No); printText(dateText(host::hostServices().readWallClock()), LineEnd::Yes);
        pollTraps(); host::waitForEvent(passPauseMs);
    }
}
// clang-format on

}  // namespace

// The loop's only choice of back end, once per entry.
void idleLoop()
{
    if (floatUnit() == FloatUnit::Hardware) idleLoopOn<HardwareUnit>();
    idleLoopOn<SoftUnit>();
}

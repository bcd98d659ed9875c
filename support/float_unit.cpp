#include "support/float_unit.h"

#include "host/process.h"
#include "support/x87_errors.h"
#include "support/x87_unit.h"

// The software unit is being written alongside; until its header is there, resetting it is
// left out and the Software choice has nothing of its own to reset.
#if __has_include("support/soft_unit.h")
#include "support/soft_unit.h"
#define QUORIVN_HAS_SOFT_UNIT 1
#endif

namespace {

FloatUnit chosenUnit = FloatUnit::Hardware;

constexpr std::string_view marker = "NO87=";

}  // namespace

FloatChoice chooseFloatUnit(const std::vector<std::string>& environment, bool hasCoprocessor)
{
    for (const std::string& entry : environment) {
        if (entry.compare(0, marker.size(), marker) != 0) continue;
        const auto valueStart = entry.find_first_not_of(' ', marker.size());
        if (valueStart == std::string::npos) return {FloatUnit::Software, {}};
        return {FloatUnit::Software, entry.substr(valueStart)};
    }
    return {hasCoprocessor ? FloatUnit::Hardware : FloatUnit::Software, {}};
}

FloatUnit selectFloatUnit()
{
    const FloatChoice choice = chooseFloatUnit(host::environmentStrings(), host::hasCoprocessor());
    if (!choice.echo.empty()) host::writeStandardOutput(choice.echo + "\r\n");
    chosenUnit = choice.unit;
    if (chosenUnit == FloatUnit::Hardware) takeX87ErrorSignal();
    resetFloatUnit();
    return chosenUnit;
}

FloatUnit floatUnit() { return chosenUnit; }

void resetFloatUnit()
{
    if (chosenUnit == FloatUnit::Hardware) {
        X87Unit::reset();
        return;
    }
#ifdef QUORIVN_HAS_SOFT_UNIT
    SoftUnit::reset();
#endif
}

void shutdownFloatUnit()
{
    if (chosenUnit == FloatUnit::Hardware) {
        giveBackX87ErrorSignal();
        // The platform's own start-up state: everything masked again.
        asm volatile("fninit");
        return;
    }
#ifdef QUORIVN_HAS_SOFT_UNIT
    SoftUnit::reset();
#endif
}

/*
 * Chooses the floating-point unit from the environment and remembers it for later resets.
 */
#include "support/float_unit.h"

#include "support/hardware_unit.h"
#include "support/soft_unit.h"

namespace {

FloatUnit chosenUnit = FloatUnit::Hardware;

constexpr std::string_view marker = "NO87=";

}  // namespace

FloatChoice chooseFloatUnit(const std::vector<std::string>& environment, bool hasCoprocessor)
{
    for (const std::string& entry : environment) {
        if (entry.compare(0, marker.size(), marker) != 0) continue;
        const auto valueStart = entry.find_first_not_of(' ', marker.size());
        // An empty or all-space value still selects Software, only without an echo; "NO87=  OFF"
        // echoes "OFF".
        if (valueStart == std::string::npos) return {FloatUnit::Software, {}};
        return {FloatUnit::Software, entry.substr(valueStart)};
    }
    return {hasCoprocessor ? FloatUnit::Hardware : FloatUnit::Software, {}};
}

void useFloatUnit(FloatUnit unit)
{
    // Stored first, because resetFloatUnit picks the unit to reset by this value.
    chosenUnit = unit;
    resetFloatUnit();
}

FloatUnit floatUnit() { return chosenUnit; }

void resetFloatUnit()
{
    if (chosenUnit == FloatUnit::Hardware) {
        resetHardwareUnit();
        return;
    }
    SoftUnit::reset();
}

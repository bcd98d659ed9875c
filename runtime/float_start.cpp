/*
 * Selects the floating-point unit at start-up and shuts down the recorded one at program end.
 */
#include "runtime/float_start.h"

#include "host/float_errors.h"
#include "host/process.h"
#include "support/soft_unit.h"

FloatUnit selectFloatUnit()
{
    const FloatChoice choice = chooseFloatUnit(host::environmentStrings(), host::hasCoprocessor());
    if (!choice.echo.empty()) host::writeStandardOutput(choice.echo + "\r\n");
    // Comes before useFloatUnit, which loads a control word that leaves some exceptions unmasked.
    if (choice.unit == FloatUnit::Hardware) takeHardwareUnitErrors();
    useFloatUnit(choice.unit);
    return choice.unit;
}

void shutdownFloatUnit()
{
    if (floatUnit() == FloatUnit::Hardware) {
        giveBackHardwareUnit();
        return;
    }
    SoftUnit::reset();
}

#include "support/hardware_unit.h"
#include "support/x87_errors.h"

void takeHardwareUnitErrors() { takeX87ErrorSignal(); }

void resetHardwareUnit() { X87Unit::reset(); }

void giveBackHardwareUnit()
{
    giveBackX87ErrorSignal();
    // The platform's own start-up state: everything masked again.
    asm volatile("fninit");
}

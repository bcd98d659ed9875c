#include "host/float_errors.h"
#include "host/x87_errors.h"

void takeHardwareUnitErrors() { takeX87ErrorSignal(); }

void giveBackHardwareUnit()
{
    giveBackX87ErrorSignal();
    // The platform's own start-up state: everything masked again.
    asm volatile("fninit");
}

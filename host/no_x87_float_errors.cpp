#include "host/float_errors.h"
#include "support/hardware_unit.h"

// Never chosen on this kind of machine (no coprocessor); should it be, it is the software unit.
void takeHardwareUnitErrors() {}

void giveBackHardwareUnit() { HardwareUnit::reset(); }

/*
 * Binds the software and x87 back ends to their take-over and hand-back functions, and asks the
 * host for a coprocessor; the software unit needs no take-over.
 */
#include "tools/measure/units.h"

#include "host/float_errors.h"
#include "host/process.h"
#include "support/hardware_unit.h"
#include "support/soft_float/extended.h"
#include "support/soft_unit.h"

namespace measure {

MeasuredUnit softMeasuredUnit()
{
    return measuredUnitOf<SoftUnit>("soft", nothingToDo, [] { soft::initialize(); });
}

MeasuredUnit x87MeasuredUnit()
{
    return measuredUnitOf<HardwareUnit>("x87", takeHardwareUnitErrors, giveBackHardwareUnit);
}

bool processorHasX87() { return host::hasCoprocessor(); }

}  // namespace measure

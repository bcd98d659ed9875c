#include "support/x87_errors.h"
#include "support/x87_unit.h"
#include "tools/measure/units.h"

namespace measure {

MeasuredUnit x87MeasuredUnit()
{
    return measuredUnitOf<X87Unit>("x87", takeX87ErrorSignal, [] {
        giveBackX87ErrorSignal();
        // The process's own start-up state: everything masked again.
        x87::reset(0x037F);
    });
}

}  // namespace measure

#pragma once

// The hardware unit's error signal, a platform service: on the x87 the coprocessor's signal.

// Takes over the unit's error signal, so that an unmasked exception becomes its run-time error.
void takeHardwareUnitErrors();

// Gives back the error signal and leaves the unit in the platform's own start-up state.
void giveBackHardwareUnit();

#pragma once

#include "support/float_unit.h"

// Start-up: makes the choice from the process environment, writes the echo and a line end to
// standard output, takes over the coprocessor's error signal (Hardware), resets the unit and
// loads floatControl.
FloatUnit selectFloatUnit();

// At program end: resets the unit and gives back the error signal.
void shutdownFloatUnit();

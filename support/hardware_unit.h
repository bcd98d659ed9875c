#pragma once

#include "support/float_back_end.h"

// The machine's own floating-point unit as a back end, where the build has one: the x87 on x86
// builds. On other machines the platform reports no coprocessor, so the run always takes the
// software unit; the hardware side of a dispatch is then the software unit under its own name,
// so that the program's routines are the same on every machine.
#if QUORIVN_X87
#include "support/x87_unit.h"
using HardwareUnit = X87Unit;
#else
#include "support/soft_unit.h"
struct HardwareUnit : SoftUnit {};
#endif

static_assert(FloatBackEnd<HardwareUnit>);

// Empties the register stack, clears the flags and loads floatControl.
inline void resetHardwareUnit() { HardwareUnit::reset(); }

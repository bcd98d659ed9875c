#pragma once

#include <gtest/gtest.h>

#include "host/float_errors.h"
#include "support/hardware_unit.h"
#include "support/soft_float/extended.h"
#include "support/soft_unit.h"

// Every floating-point back end of the build, for typed tests: the x87 and the software unit
// on x86, the software unit alone elsewhere.
#if QUORIVN_X87
using BackEnds = ::testing::Types<X87Unit, SoftUnit>;
#else
using BackEnds = ::testing::Types<SoftUnit>;
#endif

// A test under the run's arithmetic settings on both units, with the x87's errors delivered as
// run-time errors; the process's own settings come back afterwards.
class RunSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        takeHardwareUnitErrors();
        resetHardwareUnit();
        SoftUnit::reset();
    }
    void TearDown() override
    {
        giveBackHardwareUnit();
        soft::initialize();
    }
};

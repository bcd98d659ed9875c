#pragma once

#include <gtest/gtest.h>

#include "support/soft_float/extended.h"
#include "support/soft_unit.h"
#include "support/x87_errors.h"
#include "support/x87_unit.h"

// Both floating-point back ends, for typed tests.
using BackEnds = ::testing::Types<X87Unit, SoftUnit>;

// A test under the run's arithmetic settings on both units, with the x87's errors delivered as
// run-time errors; the process's own settings come back afterwards.
class RunSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        takeX87ErrorSignal();
        X87Unit::reset();
        SoftUnit::reset();
    }
    void TearDown() override
    {
        giveBackX87ErrorSignal();
        x87::reset(0x037F);
        soft::initialize();
    }
};

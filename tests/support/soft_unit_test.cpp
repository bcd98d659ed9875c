#include "support/soft_unit.h"

#include <gtest/gtest.h>

#include "support/float_unit.h"
#include "tests/support_lib/raised_error.h"

namespace {

TEST(SoftUnit, LeavesTheRunsControlWordInForce)
{
    SoftUnit::reset();
    EXPECT_EQ(soft::controlWord(), floatControl);
    (void)SoftUnit::floorOf(SoftUnit::fromDouble(-0.5));
    EXPECT_EQ(soft::controlWord(), floatControl);
    EXPECT_EQ(raisedError([] { (void)(SoftUnit::fromInteger(1) / SoftUnit::fromInteger(0)); }),
              ErrorNumber::DivisionByZero);
    SoftUnit::reset();
    EXPECT_EQ(soft::statusWord(), 0);
}

// The exception is delivered before the operation completes: an unmasked invalid operation
// stores nothing, and a masked one records its flag and goes on with the default result.
TEST(SoftUnit, UnmaskedExceptionArrivesBeforeTheResult)
{
    SoftUnit::reset();
    SoftReal result{soft::one()};
    EXPECT_EQ(raisedError([&] { result = SoftUnit::fromInteger(0) / SoftUnit::fromInteger(0); }),
              ErrorNumber::Overflow);
    EXPECT_EQ(result.value, soft::one());
    soft::loadControlWord(floatControl | soft::invalidFlag);
    // NOLINTNEXTLINE(misc-redundant-expression): 0/0 on purpose
    result = SoftUnit::fromInteger(0) / SoftUnit::fromInteger(0);
    EXPECT_EQ(result.value, soft::defaultNaN);
    EXPECT_EQ(soft::statusWord() & 0x3F, soft::invalidFlag);
    soft::initialize();
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bench/kernel.h"
#include "support/float_unit.h"
#include "tests/support_lib/run_settings.h"

namespace {

class KernelUnits : public RunSettings {};

std::string fifteenDigits(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.14e", x);
    return text;
}

// The four shown values of a pass on one unit.
template <typename Unit>
struct Pass {
    double y;
    double scaledY;
    double z;
    double scaledZ;

    explicit Pass(std::int16_t i)
        : y(kernelY<Unit>(i)),
          scaledY(::scaledY<Unit>(y)),
          z(kernelZ<Unit>(i, y)),
          scaledZ(::scaledZ<Unit>(z))
    {
    }
};

// The software unit's logarithm and power are not bit for bit the x87's, but close enough that
// every shown value of every pass is the same; the stored doubles turn out identical too.
TEST_F(KernelUnits, EveryPassShowsTheSameValuesOnBothUnits)
{
    for (std::int16_t i = kernel::firstPass; i <= kernel::lastPass; ++i) {
        SCOPED_TRACE(::testing::Message() << "pass " << i);
        const Pass<X87Unit> machine(i);
        const Pass<SoftUnit> ours(i);
        EXPECT_EQ(fifteenDigits(ours.y), fifteenDigits(machine.y));
        EXPECT_EQ(fifteenDigits(ours.scaledY), fifteenDigits(machine.scaledY));
        EXPECT_EQ(fifteenDigits(ours.z), fifteenDigits(machine.z));
        EXPECT_EQ(fifteenDigits(ours.scaledZ), fifteenDigits(machine.scaledZ));
        EXPECT_EQ(ours.y, machine.y);
        EXPECT_EQ(ours.z, machine.z);
    }
}

}  // namespace

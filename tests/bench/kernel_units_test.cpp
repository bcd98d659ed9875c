#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/kernel.h"
#include "support/float_unit.h"
#include "tests/support_lib/run_settings.h"

namespace {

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

// One line per pass as the x87 computes it: the pass and the four values' bits in hex. The
// software unit's logarithm and power are not bit for bit the x87's, but close enough that every
// stored double of every pass is the same, so one file serves both units and the machines
// without an x87. QUORIVN_WRITE_REFERENCE=1 writes it anew from the unit under test.
const std::string referencePath = QUORIVN_SOURCE_DIR "/tests/bench/data/kernel_passes.txt";

std::string lineOf(std::int16_t i, double y, double scaledY, double z, double scaledZ)
{
    char text[128];
    std::snprintf(text, sizeof text, "%d %016llX %016llX %016llX %016llX", i,
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(y)),
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(scaledY)),
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(z)),
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(scaledZ)));
    return text;
}

std::vector<std::string> referenceLines()
{
    std::ifstream file(referencePath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

template <typename Unit>
class KernelUnits : public RunSettings {
};
TYPED_TEST_SUITE(KernelUnits, BackEnds);

TYPED_TEST(KernelUnits, EveryPassGivesTheReferenceValues)
{
    std::vector<std::string> computed;
    for (std::int16_t i = kernel::firstPass; i <= kernel::lastPass; ++i) {
        const Pass<TypeParam> pass(i);
        computed.push_back(lineOf(i, pass.y, pass.scaledY, pass.z, pass.scaledZ));
    }
    if (const char* write = std::getenv("QUORIVN_WRITE_REFERENCE"); write && *write == '1') {
        std::ofstream file(referencePath);
        for (const std::string& line : computed) file << line << '\n';
    }
    const std::vector<std::string> reference = referenceLines();
    ASSERT_EQ(reference.size(), computed.size()) << referencePath;
    for (std::size_t n = 0; n < computed.size(); ++n) EXPECT_EQ(computed[n], reference[n]);
}

}  // namespace

/*
 * Runs YLog2X and TwoToXMinusOne on special operands, once on the x87 and once in software under
 * the same control word, and expects equal values and exception flags. YLog2X takes each pair from
 * the list; TwoToXMinusOne takes single operands, with an empty second one.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "support/soft_float/extended.h"
#include "tests/support/soft_oracle.h"

namespace {

using oracle::Operation;
using soft::Extended;

// Masks the six exceptions, keeps 64-bit significands and rounds to nearest.
constexpr std::uint16_t nearestFullPrecision = 0x037F;

// The special operands take the x87's answers, flags included.
TEST(Transcendentals, SpecialOperandsAsOnTheX87)
{
    const Extended specials[] = {
        {0,                  0     },
        {0,                  0x8000},
        {0x8000000000000000, 0x7FFF},
        {0x8000000000000000, 0xFFFF},
        {0xC000000000000000, 0x7FFF},
        {0xA000000000000000, 0x7FFF},
        {0x8000000000000000, 0x3FFF},
        {0x8000000000000000, 0xBFFF},
        {0x8000000000000000, 0x3FFE},
        {0x4000000000000000, 0x3FFF},
        {1,                  0     },
        {0x8000000000000000, 0x4000},
    };
    for (const auto& a : specials) {
        for (const auto& b : specials) {
            SCOPED_TRACE(oracle::hex(a) + " " + oracle::hex(b));
            const auto machine = oracle::onX87(Operation::YLog2X, a, b, nearestFullPrecision);
            const auto ours = oracle::onSoft(Operation::YLog2X, a, b, nearestFullPrecision);
            EXPECT_EQ(oracle::hex(ours.value), oracle::hex(machine.value));
            // The low six status bits are the exception flags; condition codes and stack bits are
            // left out.
            EXPECT_EQ(ours.status & 0x3F, machine.status & 0x3F);
        }
        // Inside the domain only: beyond |x| = 1 the x87 leaves the result undefined.
        const int exponent = a.signExponent & 0x7FFF;
        // An exponent below 0x3FFF means |x| < 1, and 0x7FFF lets infinities and NaNs through. At
        // 0x3FFF only the exact significand of 1 passes.
        const bool inDomain = exponent < 0x3FFF || exponent == 0x7FFF ||
                              (exponent == 0x3FFF && a.significand == 0x8000000000000000);
        if (!inDomain) continue;
        SCOPED_TRACE(oracle::hex(a));
        const auto machine = oracle::onX87(Operation::TwoToXMinusOne, a, {}, nearestFullPrecision);
        const auto ours = oracle::onSoft(Operation::TwoToXMinusOne, a, {}, nearestFullPrecision);
        EXPECT_EQ(oracle::hex(ours.value), oracle::hex(machine.value));
        EXPECT_EQ(ours.status & 0x3F, machine.status & 0x3F);
    }
}

}  // namespace

// generate_log2_table: writes the rows of logSteps, the table of support/soft_float/log2.cpp,
// to standard output, as they stand in that file.
//
// The significand m, taken into [0.75, 1.5), falls into one of 96 steps of 1/128. Each step's
// reciprocal c has c x 2^16 the integer nearest 2^16 over the step's midpoint, except the two
// steps around 1, which take c = 1; beside it -log2(c), its sign and its magnitude with 124
// fraction bits, rounded to nearest.
#include <mpfr.h>

#include <cstdint>
#include <cstdio>

#include "tools/float_tables/fixed_words.h"

int main()
{
    constexpr int steps = 96;
    constexpr std::uint32_t one = 1 << 16;
    for (int k = 0; k < steps; ++k) {
        // The midpoint is (2 (96 + k) + 1) / 256, so c x 2^16 = 2^24 / (193 + 2k), which is
        // never halfway between two integers.
        const std::uint32_t twiceMidpoint256 = 193 + 2 * k;
        std::uint32_t reciprocal = ((std::uint32_t{1} << 25) / twiceMidpoint256 + 1) / 2;
        if (k == 31 || k == 32) reciprocal = one;
        mpfr_t value;
        mpfr_init2(value, float_tables::workingPrecision);
        // -log2(c) = 16 - log2(c x 2^16)
        mpfr_set_ui(value, reciprocal, MPFR_RNDN);
        mpfr_log2(value, value, MPFR_RNDN);
        mpfr_ui_sub(value, 16, value, MPFR_RNDN);
        const bool negative = mpfr_sgn(value) < 0;
        const auto [high, low] = float_tables::fixedWords(value);
        mpfr_clear(value);
        std::printf("    {%u, %-6s 0x%016llX, 0x%016llX},\n", reciprocal,
                    negative ? "true," : "false,", static_cast<unsigned long long>(high),
                    static_cast<unsigned long long>(low));
    }
    mpfr_free_cache();
}

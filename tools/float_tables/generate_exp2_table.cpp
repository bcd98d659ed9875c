// generate_exp2_table: writes the rows of powerSteps, the table of support/soft_float/exp2.cpp,
// to standard output, as they stand in that file: 2^(j/64) for j = -64 ... 64 with 124 fraction
// bits, rounded to nearest.
#include <mpfr.h>

#include <cstdio>

#include "tools/float_tables/fixed_words.h"

int main()
{
    for (int j = -64; j <= 64; ++j) {
        mpfr_t value;
        mpfr_init2(value, float_tables::workingPrecision);
        // j / 64 is exact in binary.
        mpfr_set_si(value, j, MPFR_RNDN);
        mpfr_div_2ui(value, value, 6, MPFR_RNDN);
        mpfr_exp2(value, value, MPFR_RNDN);
        const auto [high, low] = float_tables::fixedWords(value);
        mpfr_clear(value);
        std::printf("    {0x%016llX, 0x%016llX},\n", static_cast<unsigned long long>(high),
                    static_cast<unsigned long long>(low));
    }
    mpfr_free_cache();
}

#pragma once

// What the table generators share: a value with 124 fraction bits, rounded to nearest, as the
// two 64-bit words (high, low) that the software unit's tables hold.
#include <gmp.h>
#include <mpfr.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace float_tables {

// Far beyond the 128 bits kept: each value is one MPFR operation rounded at this precision, so
// that its rounding to 124 fraction bits is that of the exact value.
constexpr mpfr_prec_t workingPrecision = 512;

// |value| x 2^124 rounded to the nearest integer, in two words; the value is below 16.
inline std::pair<std::uint64_t, std::uint64_t> fixedWords(mpfr_srcptr value)
{
    mpfr_t scaled;
    mpfr_init2(scaled, workingPrecision);
    mpfr_abs(scaled, value, MPFR_RNDN);
    mpfr_mul_2ui(scaled, scaled, 124, MPFR_RNDN);
    mpz_t integer;
    mpz_init(integer);
    mpfr_get_z(integer, scaled, MPFR_RNDN);
    std::uint64_t words[2] = {0, 0};  // low, high
    std::size_t count = 0;
    mpz_export(words, &count, -1, sizeof words[0], 0, 0, integer);
    mpz_clear(integer);
    mpfr_clear(scaled);
    if (count > 2) {
        std::fprintf(stderr, "a value of 16 or more\n");
        std::exit(1);
    }
    return {words[1], words[0]};
}

}  // namespace float_tables

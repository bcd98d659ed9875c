#include "support/soft_float/exact_value.h"

#include <gmp.h>
#include <mpfr.h>

namespace soft::detail {

namespace {

constexpr int keptBits = 66;

// A cut value as an exact intermediate: its 66 bits at the top of 128, the sticky bit at the
// bottom (the values here are never exact at 66 bits but for 2^x - 1 at x = +-1, which the
// callers take apart).
Unpacked unpackCut(const mpfr_t value)
{
    mpz_t integer;
    mpz_init(integer);
    const long exponent = mpfr_get_z_2exp(integer, value);  // value = integer x 2^exponent
    const bool sign = mpz_sgn(integer) < 0;
    mpz_abs(integer, integer);
    std::uint64_t words[2] = {0, 0};
    mpz_export(words, nullptr, -1, sizeof words[0], 0, 0, integer);
    mpz_clear(integer);
    const U128 bits = (U128(words[1]) << 64) | words[0];
    return {sign, static_cast<std::int32_t>(exponent + 127 - (128 - keptBits)),
            (bits << (128 - keptBits)) | 1};
}

}  // namespace

Unpacked exactTwoToXMinusOne(bool sign, int exponent, std::uint64_t significand)
{
    mpfr_t x, result;
    mpfr_init2(x, 64);
    mpfr_init2(result, keptBits);
    mpz_t integer;
    mpz_init(integer);
    mpz_import(integer, 1, -1, sizeof significand, 0, 0, &significand);
    mpfr_set_z_2exp(x, integer, exponent - 63, MPFR_RNDN);  // exact
    mpz_clear(integer);
    if (sign) mpfr_neg(x, x, MPFR_RNDN);
    mpfr_exp2m1(result, x, MPFR_RNDZ);
    const Unpacked cut = unpackCut(result);
    mpfr_clears(x, result, nullptr);
    return cut;
}

}  // namespace soft::detail

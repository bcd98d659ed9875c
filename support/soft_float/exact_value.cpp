#include "support/soft_float/exact_value.h"

#include <gmp.h>
#include <mpfr.h>

namespace soft::detail {

namespace {

constexpr int keptBits = 66;

// A cut value as an exact intermediate: its 66 bits at the top of 128, the sticky bit at the
// bottom (the values here are never exact at 66 bits: the callers take the exact
// ones apart).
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

// (-1)^sign x significand x 2^(exponent - 63), exactly, into a value of 64 bits.
void setValue(mpfr_t value, bool sign, int exponent, std::uint64_t significand)
{
    mpz_t integer;
    mpz_init(integer);
    mpz_import(integer, 1, -1, sizeof significand, 0, 0, &significand);
    mpfr_set_z_2exp(value, integer, exponent - 63, MPFR_RNDN);
    mpz_clear(integer);
    if (sign) mpfr_neg(value, value, MPFR_RNDN);
}

}  // namespace

Unpacked exactTwoToXMinusOne(bool sign, int exponent, std::uint64_t significand)
{
    mpfr_t x, result;
    mpfr_init2(x, 64);
    mpfr_init2(result, keptBits);
    setValue(x, sign, exponent, significand);
    mpfr_exp2m1(result, x, MPFR_RNDZ);
    const Unpacked cut = unpackCut(result);
    mpfr_clears(x, result, nullptr);
    return cut;
}

Unpacked exactYLog2X(bool signY, int exponentY, std::uint64_t significandY, Normalized x)
{
    mpfr_t xValue, y, result;
    mpfr_inits2(64, xValue, y, nullptr);
    setValue(xValue, false, x.exponent, x.significand);
    setValue(y, signY, exponentY, significandY);
    // Rounded twice to `precision` bits, so within 2^(2 - precision) of the value: more bits until
    // that decides its cut to 66 (it does in the end, the value being irrational).
    for (mpfr_prec_t precision = 128;; precision *= 2) {
        mpfr_init2(result, precision);
        mpfr_log2(result, xValue, MPFR_RNDN);
        mpfr_mul(result, result, y, MPFR_RNDN);
        if (mpfr_can_round(result, precision - 2, MPFR_RNDN, MPFR_RNDZ, keptBits)) break;
        mpfr_clear(result);
    }
    mpfr_prec_round(result, keptBits, MPFR_RNDZ);
    const Unpacked cut = unpackCut(result);
    mpfr_clears(xValue, y, result, nullptr);
    return cut;
}

}  // namespace soft::detail

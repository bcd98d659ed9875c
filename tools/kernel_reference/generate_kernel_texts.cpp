// generate_kernel_texts: writes the reference table of the benchmark's printed texts, the pass
// index and the four test values of passes 2 to 200, to standard output.
//
// It follows the kernel's rounding rules on its own, with MPFR rather than any of the program's
// floating-point code: every operation rounds to a 64-bit significand, to nearest with ties to
// even, and a value is rounded to double (or single) only where the kernel stores it. The two
// one-step primitives are carried out in a much wider precision and rounded once, and the power
// is formed in the steps of the unit: 2^whole x (2^fraction - 1 + 1). The texts are made by the
// standard number rules (16 digits, then 15 with halves going up, fixed form or exponent form).
#include <mpfr.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr mpfr_prec_t extended = 64;
constexpr mpfr_prec_t wide = 256;

// An MPFR number of a fixed precision that cleans up after itself.
class Real {
public:
    explicit Real(mpfr_prec_t precision = extended) { mpfr_init2(value_, precision); }
    Real(const Real& other) : Real(mpfr_get_prec(other.value_))
    {
        mpfr_set(value_, other.value_, MPFR_RNDN);
    }
    Real& operator=(const Real& other)
    {
        mpfr_set_prec(value_, mpfr_get_prec(other.value_));
        mpfr_set(value_, other.value_, MPFR_RNDN);
        return *this;
    }
    ~Real() { mpfr_clear(value_); }
    mpfr_ptr get() { return value_; }
    mpfr_srcptr get() const { return value_; }

private:
    mpfr_t value_;
};

// A decimal constant rounded to the given precision, as the program stores it.
Real constant(const char* decimal, mpfr_prec_t precision)
{
    Real stored(precision);
    mpfr_set_str(stored.get(), decimal, 10, MPFR_RNDN);
    Real widened;
    mpfr_set(widened.get(), stored.get(), MPFR_RNDN);
    return widened;
}

// A single constant widened to double: the same value.
Real singleAsDouble(const char* decimal) { return constant(decimal, 24); }

Real integer(long i)
{
    Real r;
    mpfr_set_si(r.get(), i, MPFR_RNDN);
    return r;
}

Real add(const Real& x, const Real& y)
{
    Real r;
    mpfr_add(r.get(), x.get(), y.get(), MPFR_RNDN);
    return r;
}

Real multiply(const Real& x, const Real& y)
{
    Real r;
    mpfr_mul(r.get(), x.get(), y.get(), MPFR_RNDN);
    return r;
}

Real divide(const Real& x, const Real& y)
{
    Real r;
    mpfr_div(r.get(), x.get(), y.get(), MPFR_RNDN);
    return r;
}

Real squareRoot(const Real& x)
{
    Real r;
    mpfr_sqrt(r.get(), x.get(), MPFR_RNDN);
    return r;
}

// y x log2(x), one rounding to 64 bits.
Real yLog2X(const Real& y, const Real& x)
{
    Real logarithm(wide);
    mpfr_log2(logarithm.get(), x.get(), MPFR_RNDN);
    Real product(wide);
    mpfr_mul(product.get(), logarithm.get(), y.get(), MPFR_RNDN);
    Real r;
    mpfr_set(r.get(), product.get(), MPFR_RNDN);
    return r;
}

// ln 2, held to 64 bits, times log2(x) in one step.
Real naturalLog(const Real& x)
{
    Real lnTwo;
    mpfr_const_log2(lnTwo.get(), MPFR_RNDN);
    return yLog2X(lnTwo, x);
}

// 2^(exponent x log2(base)): t in one step, its nearest whole number w, then 2^(t - w) - 1 in one
// step, plus one, scaled by 2^w.
Real raisePower(const Real& base, const Real& exponent)
{
    const Real t = yLog2X(exponent, base);
    Real whole;
    mpfr_rint(whole.get(), t.get(), MPFR_RNDN);
    Real fraction;
    mpfr_sub(fraction.get(), t.get(), whole.get(), MPFR_RNDN);  // exact
    Real power(wide);
    mpfr_exp2(power.get(), fraction.get(), MPFR_RNDN);
    mpfr_sub_ui(power.get(), power.get(), 1, MPFR_RNDN);
    Real fractionPower;
    mpfr_set(fractionPower.get(), power.get(), MPFR_RNDN);
    Real r = add(fractionPower, integer(1));
    mpfr_mul_2si(r.get(), r.get(), mpfr_get_si(whole.get(), MPFR_RNDN), MPFR_RNDN);
    return r;
}

// Stored to double, and loaded again as an extended value.
Real toDouble(const Real& x)
{
    Real stored(53);
    mpfr_set(stored.get(), x.get(), MPFR_RNDN);
    Real loaded;
    mpfr_set(loaded.get(), stored.get(), MPFR_RNDN);
    return loaded;
}

// The standard number text of a double, at most 15 significant digits.
std::string numberText(const Real& x)
{
    if (mpfr_zero_p(x.get())) return " 0";
    std::string text = mpfr_sgn(x.get()) < 0 ? "-" : " ";
    Real magnitude(53);
    mpfr_abs(magnitude.get(), x.get(), MPFR_RNDN);
    // 16 digits: value = 0.d1d2...d16 x 10^point.
    char buffer[64];
    mpfr_exp_t point = 0;
    mpfr_get_str(buffer, &point, 10, 16, magnitude.get(), MPFR_RNDN);
    std::string digits = buffer;
    if (digits.size() > 15) {
        const bool up = digits[15] >= '5';
        digits.resize(15);
        for (int k = 14; up && k >= 0; --k) {
            if (digits[k] == '9') {
                digits[k] = '0';
                if (k == 0) {
                    digits.insert(digits.begin(), '1');
                    ++point;
                }
            } else {
                ++digits[k];
                break;
            }
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const long n = static_cast<long>(digits.size());
    const long before = point;  // digits before the decimal point
    const long exponent = before - n;
    if (before > 15 || exponent < -15) {
        text += digits.substr(0, 1);
        if (n > 1) text.append(".").append(digits, 1);
        const long shown = before - 1;
        char tail[32];
        std::snprintf(tail, sizeof tail, "D%c%02ld", shown < 0 ? '-' : '+', std::labs(shown));
        return text + tail;
    }
    if (exponent >= 0) return text + digits + std::string(exponent, '0');
    if (before > 0) return text + digits.substr(0, before) + "." + digits.substr(before);
    return text + "." + std::string(-before, '0') + digits;
}

}  // namespace

int main()
{
    const Real q = constant("1.363577", 24);
    const Real a = constant(".693", 24);
    const Real b = constant(".795453", 24);
    const Real k = constant("2.736584569", 53);
    const Real d1 = singleAsDouble("1.49751");
    const Real m2 = singleAsDouble("3.6854");
    const Real d3 = singleAsDouble(".6347");
    const Real m4 = singleAsDouble("7.874");
    const Real d5 = singleAsDouble("4.745");

    std::printf(
        "# The printed texts of the benchmark's passes, each between quotes: the pass "
        "index I and Test 1 to Test 4.\n");
    std::printf("# Made by generate_kernel_texts; do not edit.\n");
    std::printf("# pass\tI\tTest 1\tTest 2\tTest 3\tTest 4\n");
    for (int i = 2; i <= 200; ++i) {
        const Real index = integer(i);
        const Real s = squareRoot(multiply(index, q));
        const Real v = naturalLog(raisePower(s, a));
        const Real y = toDouble(multiply(raisePower(v, b), k));
        const Real firstTwo = add(divide(naturalLog(multiply(index, y)), d1),
                                  multiply(naturalLog(divide(index, y)), m2));
        const Real z = toDouble(add(firstTwo, divide(naturalLog(y), d3)));
        const Real test2 = toDouble(multiply(y, m4));
        const Real test4 = toDouble(divide(z, d5));
        std::printf("%d\t\" %d \"\t\"%s \"\t\"%s \"\t\"%s \"\t\"%s \"\n", i, i,
                    numberText(y).c_str(), numberText(test2).c_str(), numberText(z).c_str(),
                    numberText(test4).c_str());
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? EXIT_SUCCESS : EXIT_FAILURE;
}

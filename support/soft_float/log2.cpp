#include <array>
#include <cmath>

#if defined(__i386__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/soft_float/exact_value.h"
#include "support/soft_float/extended.h"
#include "support/soft_float/fixed_point.h"
#include "support/soft_float/internal.h"

namespace soft {

using namespace detail;

namespace {

// The significand, taken into [0.75, 1.5), falls into one of 96 steps of 1/128. Each step has a
// short reciprocal c (c x 2^16 an integer) that takes it near 1 with an exact product, and
// -log2(c) to 124 fraction bits. The two steps around 1 use c = 1, so that values near 1 keep
// their relative precision. Made by tools/float_tables/generate_log2_table (MPFR).
struct LogStep {
    std::uint32_t reciprocal;
    bool negative;
    std::uint64_t high;
    std::uint64_t low;
};
constexpr LogStep logSteps[96] = {
    {86929, true,  0x06855312C4CFA3CB, 0x5FB1B4B7C3BCDA2F},
    {86037, true,  0x06485FEB33EFDE29, 0xB58E505B4CB3B06B},
    {85164, true,  0x060C1BAFD472B904, 0xCDC900B2C5249B6A},
    {84308, true,  0x05D0698DFF2A04BE, 0x93FE0301A2890561},
    {83469, true,  0x05954F99CD61EBB0, 0x2FBE305ADCD40F2E},
    {82646, true,  0x055AC1B1308B1AD3, 0x26BF862F8202C636},
    {81840, true,  0x0520D80850F4084E, 0x2CCD193C98E67061},
    {81049, true,  0x04E773A3431BC150, 0x2B7B001A1A659F03},
    {80274, true,  0x04AEACB2FA7987A3, 0xA1D9F19E65617253},
    {79513, true,  0x04766321B3B08FDA, 0x6D9852B84FC55E61},
    {78766, true,  0x043E9BE53E683E80, 0x6F2341C3AD090F88},
    {78034, true,  0x04076F690D413E38, 0xE5F9AC510ECCB39F},
    {77314, true,  0x03D0A89F29EF4EA3, 0xBBA643D28EA9CB63},
    {76608, true,  0x039A731D07D02BEB, 0x9BC9259072ADB6FD},
    {75915, true,  0x0364C0321A62F7FB, 0x7514C715AC42EC6F},
    {75234, true,  0x032F808553E04A39, 0x7FC6E0D3288CCD9E},
    {74565, true,  0x02FAB85E48211B13, 0xA1BFAE9899CB5371},
    {73908, true,  0x02C66C1396C93F12, 0x5177EC11CD783D7E},
    {73263, true,  0x0292A00A6127CAEE, 0xBE6CBDA02AEC8EDD},
    {72629, true,  0x025F43E1906EF1A2, 0xBCEB523BABC4047F},
    {72005, true,  0x022C468CF32CE2A4, 0xA6B1ACDB9867EB67},
    {71392, true,  0x01F9C0B5C56BA690, 0x76F4AC4AD23F013E},
    {70790, true,  0x01C7B66BE0EDCE8B, 0xC9566D2C2FEFE6FE},
    {70198, true,  0x0196163E6850D036, 0x2675242EE53CB222},
    {69615, true,  0x0164CE0FAB1FA4B5, 0x1D2BCA29DC5971D0},
    {69042, true,  0x0133F6E70C7E7FC2, 0xF03EBF9696E4457A},
    {68478, true,  0x01037E60EB1DF451, 0x2B6BDA373CE774FB},
    {67924, true,  0x00D37DF6BB40D8E3, 0x36DBE6B92540EC64},
    {67378, true,  0x00A3CC89C8F5FEE3, 0x9CC9D8FDF6B61BBB},
    {66841, true,  0x00748379ABA80FDC, 0xDA7193B12BB6F1DF},
    {66313, true,  0x0045A618497F9FAE, 0xE7335914B4CC5BD1},
    {65536, false, 0x0000000000000000, 0x0000000000000000},
    {65536, false, 0x0000000000000000, 0x0000000000000000},
    {64777, false, 0x0044D655203F1E64, 0x35F83815EAC68CD3},
    {64281, false, 0x0072424988F847D6, 0xA3898F6E66D8F968},
    {63792, false, 0x009F624DFE13BD58, 0x65C1C010CFB554E8},
    {63310, false, 0x00CC33F197770505, 0xF651802E687E28AB},
    {62836, false, 0x00F89CA86EB0EA55, 0x577660787A5ADA09},
    {62369, false, 0x0124B1A9240426C0, 0xC04909B7131BB74F},
    {61909, false, 0x0150706C299032EF, 0x09DD1001A6667871},
    {61455, false, 0x017BEF0080D198C9, 0xEAD3421F211EB346},
    {61008, false, 0x01A7128F47CA269B, 0x11D8E8161219E2CD},
    {60568, false, 0x01D1D87C3EC9F6EC, 0x864227035B23BDF0},
    {60133, false, 0x01FC7075022DC3AF, 0x11F0E5FC98580B29},
    {59705, false, 0x0226A638CD411FCE, 0xDAE64791AC19D0F3},
    {59283, false, 0x0250909CF237234B, 0xC045A3B494989B56},
    {58867, false, 0x027A2D76C4A432DB, 0x029C8ED097688F27},
    {58457, false, 0x02A37A95CCC39296, 0x8C46A9FA65E5EE97},
    {58053, false, 0x02CC75C3F5C35FA0, 0xEBBFA0B8E46DB864},
    {57654, false, 0x02F53702D667FDEC, 0xC1C3CC612C8106FC},
    {57260, false, 0x031DBC9C04EA1577, 0x57C6F8C75D43D0EC},
    {56872, false, 0x0345EA3A657F8933, 0xB1907D20CEA3AAE4},
    {56489, false, 0x036DD85A82420CCC, 0x03C2AC8D6167F81B},
    {56111, false, 0x03958536CD8A4278, 0x208AC24FA8768BD5},
    {55738, false, 0x03BCEF04F2FC2030, 0x38A39674C423A704},
    {55370, false, 0x03E413F5F59C5A71, 0xCB95547A9ECD291A},
    {55007, false, 0x040AF2365000681F, 0x015E3DC071040368},
    {54649, false, 0x043187EE16A3D5DC, 0x45EFB769B201A8FE},
    {54295, false, 0x0457EF1DC16D1D74, 0x9B0DBFF1C56B6328},
    {53946, false, 0x047E0A648AF1FAA6, 0x27D7FFC43A84D83B},
    {53601, false, 0x04A3F416FE61A244, 0x9C44548D8BF741C6},
    {53261, false, 0x04C98E6FF0117E1C, 0xDFB14F37225B2FE5},
    {52925, false, 0x04EEF41868F856FB, 0x7B6CD108504F7106},
    {52593, false, 0x051423AACA6A8D90, 0x660E87F2453C84B3},
    {52265, false, 0x05391BBDCB5F7FDB, 0x62B26F473D7AB753},
    {51942, false, 0x055DBDC4A55D2604, 0x9B3BC023998EB5ED},
    {51622, false, 0x05824260877EA3C8, 0xAD4DFFCE061DC5F1},
    {51306, false, 0x05A68B2BF4554398, 0xD822A9D37AACB972},
    {50995, false, 0x05CA790568938346, 0x4FACB91F74D5CD55},
    {50686, false, 0x05EE637190365F3C, 0x55DCB65573A67BDD},
    {50382, false, 0x0611EFF3CAE6D94D, 0x1DE3067F8AE85086},
    {50081, false, 0x063558EAAA2FAB9B, 0x0AB82C01E909B734},
    {49784, false, 0x06587EF9F40E32E8, 0x5161101FD64601D8},
    {49490, false, 0x067B7F2C3853ED6B, 0x13B7460618E2C510},
    {49200, false, 0x069E39C312719A70, 0xFE14D08E7AFE666C},
    {48913, false, 0x06C0CC1FB5910E67, 0x0E4B479DAAA1B28F},
    {48630, false, 0x06E31621DDEC30C6, 0x98BEF3050F3EE902},
    {48349, false, 0x070554CB6FF6107D, 0x525F2FF6494F9688},
    {48072, false, 0x072748AD0479D611, 0xC3FCDA037840A340},
    {47798, false, 0x07490FD5D45902D3, 0x6B607DD24A8C5044},
    {47528, false, 0x076A89628FB1FC85, 0x49F3E9CD50BF8972},
    {47260, false, 0x078BF3BC482D90B6, 0xD5146C7C55AF7332},
    {46995, false, 0x07AD2E29099E644B, 0x202AD87CC2CBF3E1},
    {46733, false, 0x07CE3792AC463A73, 0x840C258DBF75E0CC},
    {46474, false, 0x07EF0EE0BCE160C0, 0x7939EBAB7D8F8E6C},
    {46218, false, 0x080FB2F88B3FFD9D, 0x697798FA8009FE2B},
    {45965, false, 0x083022BD39A87175, 0x6738EC6E775E1DB8},
    {45714, false, 0x08507E274DA9CB83, 0x64B195195D0214A5},
    {45467, false, 0x08708214C3EAEA1D, 0x41083171FA72AAD0},
    {45222, false, 0x08906FBFB015533E, 0xF0482D9F9B38FB53},
    {44979, false, 0x08B0468D5E069FAE, 0xF60D51F1C71B1137},
    {44739, false, 0x08CFE4110B685F31, 0xF68A9E069937E885},
    {44502, false, 0x08EF4721A605E893, 0xB5868C4762095AAE},
    {44267, false, 0x090E90C0C4ECBD7F, 0x1F07312D48384E07},
    {44035, false, 0x092D9DF179ECEA34, 0xAFB9AF64549345CF},
    {43805, false, 0x094C900E03A86EB8, 0x967F5C549FE6C429},
};

// Each step's -log2(c) at 110 fraction bits, signed, for the fast evaluation.
constexpr auto fastOffsets = [] {
    std::array<I128, 96> offsets{};
    for (int i = 0; i < 96; ++i) {
        const auto offset = static_cast<I128>(wide(logSteps[i].high, logSteps[i].low) >> 14);
        offsets[i] = logSteps[i].negative ? I128(0) - offset : offset;
    }
    return offsets;
}();

constexpr U128 log2E = wide(0x171547652B82FE17, 0x77D0FFDA0D23A7D1);  // x 2^124

// (-1)^k log2(e) / (k + 1) for k = 0 ... 17, truncated.
constexpr auto seriesCoefficients = [] {
    std::array<I128, 18> coefficients{};
    for (int k = 0; k < 18; ++k) {
        const auto term = static_cast<I128>(log2E / U128(k + 1));
        coefficients[k] = k & 1 ? I128(0) - term : term;
    }
    return coefficients;
}();

// log2(1 + r) / r = log2(e) x (1 - r/2 + r^2/3 - ...) for |r| <= 2^-7, every term in fixed
// point: the terms left out are below 2^-129, so that it is within 3 units of the last place
// (two for each step's truncations, which |r| shrinks, one for log2(e)'s own).
I128 logSeries(I128 r)
{
    I128 sum = seriesCoefficients[17];
    for (int k = 16; k >= 0; --k) sum = seriesCoefficients[k] + multiplyFixed(r, sum);
    return sum;
}

// How far the product y x log2(x) of the 124-bit evaluation can be from the exact value, in
// units of its last place (of 128 bits, from 2^126 on), with room to spare. Near 1 the logarithm
// is within 4 units of its last place, a relative 2^-121.5; elsewhere its 110 fraction bits are
// within about one unit, and |log2 x| >= log2(129/128) there, a relative 2^-103.4, so within 2^25
// units of the product.
constexpr std::uint64_t evaluationError = std::uint64_t{1} << 26;

// x = 2^e x m with m in [0.75, 1.5), and r = m x c - 1 for m's step, exact with 80 fraction bits.
struct Reduction {
    int exponent;
    int stepIndex;
    I128 r80;
};
Reduction reduced(Extended x)
{
    auto [exponent, significand] = normalized(x);
    int scale = 1;  // m = significand x 2^scale / 2^64
    if ((significand >> 62) == 3) {
        scale = 0;
        ++exponent;
    }
    const int index = static_cast<int>(significand >> (57 - scale)) - 96;
    // m x c from one word and a short one (c x 2 below 2^18).
    const U128 product = shortProductOf(significand, logSteps[index].reciprocal << scale);
    return {exponent, index, static_cast<I128>(product) - (I128(1) << 80)};
}

// A double in [0, 2^51) to the nearest integer. On 32-bit x86 with SSE2 from the bits of its sum
// with 2^52, in SSE registers: the truncation through two 32-bit conversions is several dependent
// steps longer.
inline std::uint64_t roundedSmall(double x)
{
#if defined(__i386__) && defined(__SSE2__)
    const __m128i bits = _mm_castpd_si128(_mm_add_sd(_mm_set_sd(x), _mm_set_sd(0x1p52)));
    const auto low = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bits));
    const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(bits, 32)));
    return (std::uint64_t{high & 0xFFFFF} << 32) | low;
#else
    return static_cast<std::uint64_t>(truncated(x + 0.5));
#endif
}

// x shifted left until its top bit is set, and the count, for x of at least 2^96. Without
// 128-bit integers word by word, with a count below 32: three double-word shifts, not the
// general wide shift with its tests of the count.
inline U128 normalizedAbove96(U128 x, int& shift)
{
#if defined(__SIZEOF_INT128__)
    shift = leadingZeros128(x);
    return x << shift;
#else
    const auto w3 = static_cast<std::uint32_t>(x.high() >> 32);
    const auto w2 = static_cast<std::uint32_t>(x.high());
    const auto w1 = static_cast<std::uint32_t>(x.low() >> 32);
    const auto w0 = static_cast<std::uint32_t>(x.low());
    const int count = __builtin_clz(w3);
    shift = count;
    // a's bits moved up with b's top ones below them (b >> 1 >> (31 - count): no shift by 32).
    const auto joined = [count](std::uint32_t a, std::uint32_t b) {
        return (a << count) | (b >> 1 >> (31 - count));
    };
    return U128::fromWords((std::uint64_t{joined(w3, w2)} << 32) | joined(w2, w1),
                           (std::uint64_t{joined(w1, w0)} << 32) | (w0 << count));
#endif
}

// The fast evaluation away from x near 1, under the run's settings: with r = m c - 1 exact,
// ln(1 + r) = r - r^2/2 + r^2 t + r^5 u(r), t = r/3 - r^2/4, u = 1/5 - r/6 + ... - r^7/12, t in
// 64-bit words and r^5 u in double precision, to within 2^-83 for |r| <= 2^-7; log2 x = e -
// log2 c + log2(1 + r) is then at least 2^-6.5 in magnitude, so that its error is below 2^-12 of
// a unit of the result. Rounds the product with y where that is clear of halfway, otherwise
// gives nothing.
Extended fastYLog2X(Extended y, int exponent, int stepIndex, I128 r80)
{
    const bool negative = r80 < I128(0);
    const U128 rMagnitude = negative ? U128(0) - static_cast<U128>(r80) : static_cast<U128>(r80);
    // |r| x 2^70 in one word and the 10 bits below it; r^2 x 2^140 with their cross term.
    const auto r70 = static_cast<std::uint64_t>(rMagnitude >> 10);
    const auto rBelow = static_cast<std::uint64_t>(rMagnitude) & 0x3FF;
    const U128 square140 =
        squareOf(r70) + (shortProductOf(r70, static_cast<std::uint32_t>(rBelow)) >> 9);
    // |r|^5 u(r) x 2^86, below 2^49, in double straight from the signed r x 2^70, alongside the
    // words: a chain of its own that joins them only in the final sum. u in pairs of terms (a
    // shorter chain of dependent steps than one by one), by products with the reciprocals, not
    // quotients.
    const double rd = doubleOf(static_cast<std::int64_t>(r80 >> 10)) * 0x1p-70;
    const double rd2 = rd * rd;
    const double rd4 = rd2 * rd2;
    const double u = (1.0 / 5 - rd * (1.0 / 6)) + rd2 * (1.0 / 7 - rd * (1.0 / 8)) +
                     rd4 * ((1.0 / 9 - rd * (1.0 / 10)) + rd2 * (1.0 / 11 - rd * (1.0 / 12)));
    const std::uint64_t highTerms = roundedSmall(std::abs(rd4 * rd) * 0x1p86 * u);
    // |t| x 2^72: |r|/3 and r^2/4 against r's sign.
    const auto third = static_cast<std::uint64_t>(productOfRepeated(r70, 0x55555555) >> 62);
    const auto quarterSquare = static_cast<std::uint64_t>(square140 >> 70);
    const std::uint64_t t72 = third + (negative ? quarterSquare : std::uint64_t{0} - quarterSquare);
    // |ln(1 + r)| x 2^134 = |r| - r^2/2 against r's sign + r^2 |t| + |r|^5 u.
    const auto square77 = static_cast<std::uint64_t>(square140 >> 63);
    const U128 halfSquare = square140 >> 7;
    const U128 lnMagnitude = (rMagnitude << 54) + (negative ? halfSquare : U128(0) - halfSquare) +
                             (productOf(square77, t72) >> 15) + (U128(highTerms) << 48);
    // log2(1 + r) x 2^110, then log2 x.
    const U128 log2Magnitude = multiplyHighShort(lnMagnitude, log2E) >> 20;
    const I128 total =
        (I128(exponent) << 110) + fastOffsets[stepIndex] +
        (negative ? I128(0) - static_cast<I128>(log2Magnitude) : static_cast<I128>(log2Magnitude));
    const bool logNegative = total < I128(0);
    // |log2 x| x 2^110 is at least 2^103 (above), so its top 32-bit word is never 0.
    int shift = 0;
    const U128 logarithm = normalizedAbove96(
        logNegative ? U128(0) - static_cast<U128>(total) : static_cast<U128>(total), shift);
    // y x log2 x, the top 128 bits of the 192-bit product.
    const std::uint64_t significandY = y.significand;
    const U128 product = multiplyTopShort(logarithm, significandY);
    return roundClearOfHalfway(
        {logNegative != signOf(y), 17 - shift + unbiasedExponentOf(y) + 1, product});
}

// Every case, the special ones and the 124-bit evaluation; apart from the fast one, whose calls
// then keep a small frame.
[[gnu::noinline]] Extended yLog2XGeneral(Extended y, Extended x)
{
    std::uint16_t flags = 0;
    Extended result;
    if (takeNaNOperands(x, y, result, flags)) return finish(result, flags);
    const auto classX = classify(x);
    const auto classY = classify(y);
    flags |= denormalFlags(x, y);
    const bool signX = signOf(x);
    const bool signY = signOf(y);
    if (signX && classX != Class::Zero) return finish(defaultNaN, flags | invalidFlag);
    if (classX == Class::Zero) {
        if (classY == Class::Zero) return finish(defaultNaN, flags | invalidFlag);
        if (classY != Class::Infinity) flags |= zeroDivideFlag;
        return finish(infinity(!signY), flags);
    }
    const bool xIsOne = x.significand == integerBit && biasedExponentOf(x) == exponentBias;
    if (classX == Class::Infinity) {
        if (classY == Class::Zero) return finish(defaultNaN, flags | invalidFlag);
        return finish(infinity(signY), flags);
    }
    if (classY == Class::Infinity) {
        if (xIsOne) return finish(defaultNaN, flags | invalidFlag);
        const bool below = biasedExponentOf(x) < exponentBias;  // x < 1
        return finish(infinity(signY != below), flags);
    }
    if (classY == Class::Zero) {
        const bool below = biasedExponentOf(x) < exponentBias;
        return finish(zeroOf(signY != below), flags);
    }

    const auto [exponent, stepIndex, r80] = reduced(x);
    const LogStep& step = logSteps[stepIndex];
    const I128 r = r80 << (fixedFraction - 80);
    const I128 series = logSeries(r);

    Unpacked logarithm;
    if (exponent == 0 && step.reciprocal == 65536) {
        if (r80 == 0) return finish(zeroOf(signY), flags);
        // Near 1: r x series with r's relative precision.
        const bool negative = r80 < 0;
        const U128 magnitude = negative ? -static_cast<U128>(r80) : static_cast<U128>(r80);
        const int shift = leadingZeros128(magnitude);
        logarithm = {negative, 51 - shift,
                     multiplyHigh(magnitude << shift, static_cast<U128>(series))};
    } else {
        I128 fraction = multiplyFixed(r, series);
        const I128 offset = static_cast<I128>(wide(step.high, step.low));
        fraction += step.negative ? -offset : offset;
        const I128 total = (I128(exponent) << 110) + (fraction >> 14);
        const bool negative = total < 0;
        const U128 magnitude = negative ? -static_cast<U128>(total) : static_cast<U128>(total);
        logarithm = {negative, 17, magnitude};
    }
    const int shift = leadingZeros128(logarithm.significand);
    logarithm.significand <<= shift;
    logarithm.exponent -= shift;

    // y x log2(x): the top 128 bits of the 192-bit product. Like the x87, the result counts as
    // inexact even where it happens to be exact (x a power of two).
    int exponentY = unbiasedExponentOf(y);
    std::uint64_t significandY = y.significand;
    if (!(significandY >> 63)) {
        const int shiftY = __builtin_clzll(significandY);
        significandY <<= shiftY;
        exponentY -= shiftY;
    }
    const U128 lowProduct =
        productOf(static_cast<std::uint64_t>(logarithm.significand), significandY);
    const U128 product =
        productOf(static_cast<std::uint64_t>(logarithm.significand >> 64), significandY) +
        (lowProduct >> 64);
    const Unpacked approximation{logarithm.sign != signY, logarithm.exponent + exponentY + 1,
                                 product | 1};
    // Exact for x a power of two (as ever with inexact set); every other value is irrational.
    const bool exact = (x.significand & (x.significand - 1)) == 0;
    if (exact || roundingIsCertain(approximation, evaluationError))
        return roundFull(approximation, flags);
    return roundFull(exactYLog2X(signY, exponentY, significandY, normalized(x)), flags);
}

}  // namespace

Extended yLog2X(Extended y, Extended x)
{
    // The common case ahead of the special ones: both normal, x positive and not near 1, under
    // the run's settings.
    if (isNormal(x) && isNormal(y) && !signOf(x) && fastSettings()) {
        const auto [exponent, stepIndex, r80] = reduced(x);
        if (exponent != 0 || logSteps[stepIndex].reciprocal != 65536) {
            const Extended fast = fastYLog2X(y, exponent, stepIndex, r80);
            if (given(fast)) return fast;
        }
    }
    return yLog2XGeneral(y, x);
}

}  // namespace soft

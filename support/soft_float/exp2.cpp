#include <array>
#include <bit>

#include "support/soft_float/exact_value.h"
#include "support/soft_float/extended.h"
#include "support/soft_float/fixed_point.h"
#include "support/soft_float/internal.h"

namespace soft {

using namespace detail;

namespace {

// 2^(j/64) for j = -64 ... 64, with 124 fraction bits, rounded to nearest. Made by
// tools/float_tables/generate_exp2_table (MPFR).
constexpr std::uint64_t powerSteps[129][2] = {
    {0x0800000000000000, 0x0000000000000000},
    {0x08164D1F3BC03077, 0x37BE56527BD14DEF},
    {0x082CD8698AC2BA1D, 0x73E2A475B46520C0},
    {0x0843A28C3ACDE404, 0x61AF92ECA13FD158},
    {0x085AAC367CC487B1, 0x4C5C95B8C2154C1B},
    {0x0871F61969E8D101, 0x03A1727C57B52A95},
    {0x088980E8092DA852, 0x75DF8D76C98C6756},
    {0x08A14D575496EFD9, 0xA080CA1D92C3680C},
    {0x08B95C1E3EA8BD6E, 0x6FBE4628758A53C9},
    {0x08D1ADF5B7E5BA9E, 0x5B4C7B4968E41AD3},
    {0x08EA4398B45CD53C, 0x02DC0144C8783D4C},
    {0x09031DC431466B1D, 0xC775814A8494E87E},
    {0x091C3D373AB11C33, 0x60FD6D8E0AE5AC9E},
    {0x0935A2B2F13E6E92, 0xBD339940E9D924EE},
    {0x094F4EFA8FEF7096, 0x12E8AFAD12551DE5},
    {0x096942D3720185A0, 0x048EA9B683A9C22C},
    {0x09837F0518DB8A96, 0xF46AD23182E42F6F},
    {0x099E0459320B7FA6, 0x4E43086CB34B5FCB},
    {0x09B8D39B9D54E553, 0x8A2A817A2A3CC3F2},
    {0x09D3ED9A72CFFB75, 0x0DE494CF050E99B1},
    {0x09EF5326091A111A, 0xDA0911F09EBB9FDD},
    {0x0A0B0510FB9714FC, 0x2192DC79EDB0FD9B},
    {0x0A27043030C49681, 0x89B7A04EF80CFDEA},
    {0x0A43515AE09E6809, 0xE0D1DB4831781E1F},
    {0x0A5FED6A9B15138E, 0xA1CBD7F621710702},
    {0x0A7CD93B4E965356, 0x99EC5B4D5039F72B},
    {0x0A9A15AB4EA7C0EF, 0x8541E24EC3531FA7},
    {0x0AB7A39B5A93ED33, 0x7658023B2759E008},
    {0x0AD583EEA42A14AC, 0x64980A8C8F59A2EC},
    {0x0AF3B78AD690A437, 0x4DF26101CCBB3503},
    {0x0B123F581D2AC258, 0xF87D037E96D215D9},
    {0x0B311C412A911248, 0x93ECF14DC798A51A},
    {0x0B504F333F9DE648, 0x4597D89B3754ABEA},
    {0x0B6FD91E328D1779, 0x107165F0DDD541A6},
    {0x0B8FBAF4762FB9EE, 0x91B879778566B65A},
    {0x0BAFF5AB2133E45F, 0xB74D519D24593839},
    {0x0BD08A39F580C36B, 0xEA8811FB66D0FAF8},
    {0x0BF1799B67A73108, 0x2E815D0ABCBF0B85},
    {0x0C12C4CCA6670945, 0x67C457D59A50087B},
    {0x0C346CCDA2497640, 0x720EC856128B83A4},
    {0x0C5672A115506DAD, 0xD3E2AD0C964DD9F3},
    {0x0C78D74C8ABB9B15, 0xCC13A2E3976C0278},
    {0x0C9B9BD866E2F27A, 0x280E1F92A0511698},
    {0x0CBEC14FEF2727C5, 0xCF4907C8F45EBF6E},
    {0x0CE248C151F8480E, 0x3E235838F95F2C6F},
    {0x0D06333DAEF2B259, 0x4D6D45C6559A4D50},
    {0x0D2A81D91F12AE45, 0xA12248E57C3DE403},
    {0x0D4F35AABCFEDFA1, 0xF5921DEFFA6262C6},
    {0x0D744FCCAD69D6AF, 0x439A68BB9902D3FE},
    {0x0D99D15C278AFD7B, 0x5FE873DECA3E12BB},
    {0x0DBFBB797DAF2375, 0x53D840D5A9E29AA6},
    {0x0DE60F4825E0E912, 0x3DD07A2D9E846686},
    {0x0E0CCDEEC2A94E11, 0x1065895048DD333D},
    {0x0E33F8972BE8A5A5, 0x109BFE90795980EF},
    {0x0E5B906E77C8348A, 0x81E5E8F4A4EDBB0F},
    {0x0E8396A503C4BDC6, 0x8791790D0AC70C7E},
    {0x0EAC0C6E7DD24392, 0xED02D75B3706E550},
    {0x0ED4F301ED9942B8, 0x4600D2DB6A64BFB1},
    {0x0EFE4B99BDCDAF5C, 0xB46561CF6948DB91},
    {0x0F281773C59FFB13, 0x9E8980A9CC8F47A5},
    {0x0F5257D152486CC2, 0xC7B9D0C7AED980FC},
    {0x0F7D0DF730AD13BB, 0x8FE90D496D60FB6F},
    {0x0FA83B2DB722A033, 0xA7C25BB14315D7FD},
    {0x0FD3E0C0CF486C17, 0x4853F3A5931E0EE0},
    {0x1000000000000000, 0x0000000000000000},
    {0x102C9A3E778060EE, 0x6F7CACA4F7A29BDF},
    {0x1059B0D31585743A, 0xE7C548EB68CA4180},
    {0x10874518759BC808, 0xC35F25D9427FA2B0},
    {0x10B5586CF9890F62, 0x98B92B71842A9836},
    {0x10E3EC32D3D1A202, 0x0742E4F8AF6A552B},
    {0x111301D0125B50A4, 0xEBBF1AED9318CEAC},
    {0x11429AAEA92DDFB3, 0x4101943B2586D018},
    {0x1172B83C7D517ADC, 0xDF7C8C50EB14A792},
    {0x11A35BEB6FCB753C, 0xB698F692D1C835A7},
    {0x11D4873168B9AA78, 0x05B8028990F07A99},
    {0x12063B88628CD63B, 0x8EEB02950929D0FC},
    {0x12387A6E75623866, 0xC1FADB1C15CB593B},
    {0x126B4565E27CDD25, 0x7A673281D3B249DD},
    {0x129E9DF51FDEE12C, 0x25D15F5A24AA3BCB},
    {0x12D285A6E4030B40, 0x091D536D07538459},
    {0x1306FE0A31B7152D, 0xE8D5A46305C85EDF},
    {0x133C08B26416FF4C, 0x9C8610D96696BF96},
    {0x1371A7373AA9CAA7, 0x145502F4547987E4},
    {0x13A7DB34E59FF6EA, 0x1BC9299E0A1D3361},
    {0x13DEA64C12342235, 0xB41223E13D773FBA},
    {0x14160A21F72E29F8, 0x4325B8F3DB61FB35},
    {0x144E086061892D03, 0x136F409DF019FBD5},
    {0x1486A2B5C13CD013, 0xC1A3B69062F03C3E},
    {0x14BFDAD5362A271D, 0x4397AFEC42E20E03},
    {0x14F9B2769D2CA6AD, 0x33D8B69AA073EE56},
    {0x15342B569D4F81DF, 0x0A83C49D86A63F4E},
    {0x156F4736B527DA66, 0xECB004764EB3C00F},
    {0x15AB07DD48542958, 0xC93015191EB345D9},
    {0x15E76F15AD21486E, 0x9BE4C20399766A06},
    {0x16247EB03A5584B1, 0xF0FA06FD2DA42BB2},
    {0x1662388255222491, 0x27D9E29B8F314A33},
    {0x16A09E667F3BCC90, 0x8B2FB1366EA957D4},
    {0x16DFB23C651A2EF2, 0x20E2CBE1BBAA834B},
    {0x171F75E8EC5F73DD, 0x2370F2EF0ACD6CB4},
    {0x175FEB564267C8BF, 0x6E9AA33A48B27072},
    {0x17A11473EB0186D7, 0xD51023F6CDA1F5EF},
    {0x17E2F336CF4E6210, 0x5D02BA15797E170A},
    {0x182589994CCE128A, 0xCF88AFAB34A010F7},
    {0x1868D99B4492EC80, 0xE41D90AC25170748},
    {0x18ACE5422AA0DB5B, 0xA7C55A192C9BB3E7},
    {0x18F1AE991577362B, 0x982745C72ED804F0},
    {0x193737B0CDC5E4F4, 0x501C3F2540A22D30},
    {0x197D829FDE4E4F8B, 0x9E920F91E8BD7EDC},
    {0x19C49182A3F0901C, 0x7C46B071F2BE58DE},
    {0x1A0C667B5DE564B2, 0x9ADA8B8CAB349AA0},
    {0x1A5503B23E255C8B, 0x424491CAF87BC805},
    {0x1A9E6B5579FDBF43, 0xEB243BDFF4C4C58B},
    {0x1AE89F995AD3AD5E, 0x8734D1773205A7FC},
    {0x1B33A2B84F15FAF6, 0xBFD0E7BD947C2575},
    {0x1B7F76F2FB5E46EA, 0xA7B081AB53C5354D},
    {0x1BCC1E904BC1D224, 0x7BA0F45B3D08CD0B},
    {0x1C199BDD85529C22, 0x20CB12A091BA6679},
    {0x1C67F12E57D14B4A, 0x2137FD20F2B301DE},
    {0x1CB720DCEF906915, 0x03CBD1E949DB761E},
    {0x1D072D4A07897B8D, 0x0F22F21A158E18FC},
    {0x1D5818DCFBA48725, 0xDA05AEB66E0DCA9F},
    {0x1DA9E603DB328570, 0x8C01A5B6D4C97F62},
    {0x1DFC97337B9B5EB9, 0x68CAC39ED291B722},
    {0x1E502EE78B3FF627, 0x3D130153991E8F49},
    {0x1EA4AFA2A490D985, 0x8F73A18F5DB301F8},
    {0x1EFA1BEE615A2777, 0x1FD21A92DAC1F6DD},
    {0x1F50765B6E454067, 0x4F84B762862BAFFA},
    {0x1FA7C1819E90D82E, 0x90A7E74B263C1DC0},
    {0x2000000000000000, 0x0000000000000000},
};

constexpr I128 lnTwoFixed = static_cast<I128>(wide(0xB17217F7D1CF79AB, 0xC9E3B39803F2F6AF) >> 4);

// 1/(k + 1)! for k = 0 ... 12, truncated.
constexpr auto seriesCoefficients = [] {
    std::array<I128, 13> coefficients{};
    I128 factorial = 1;
    for (int k = 0; k < 13; ++k) {
        factorial *= k + 1;
        coefficients[k] = fixedOne / factorial;
    }
    return coefficients;
}();

// (e^z - 1) / z = 1 + z/2! + z^2/3! + ... for |z| <= ln 2 / 128, every term in fixed point: the
// terms left out are below 2^-133, so that it is within 3 units of the last place (two for each
// step's truncations, which |z| shrinks, and one for z's own).
I128 expSeries(I128 z)
{
    I128 sum = seriesCoefficients[12];
    for (int k = 11; k >= 0; --k) sum = seriesCoefficients[k] + multiplyFixed(z, sum);
    return sum;
}

// How far the 124-bit evaluations can be from the exact value, in units of their last place, with
// room to spare: the small one is within 6 (its factor within 5 units, the product's cut one),
// the other within 7 (2^(j/64) within one, z within one, (e^z - 1) within 3, and the cuts).
constexpr std::uint64_t evaluationError = 32;

// The fast evaluation for |x| < 2^-40, with x's own relative precision: z = x ln 2 to
// 128 bits, 2^x - 1 = z w, w = 1 + z/2 + z^2/6 + z^3 q(z) to within 2^-80 (q, from 1/24 to
// 1/10!, in double precision), so within 2^-16 of a unit. Rounds when that is clear of halfway
// and the result normal, otherwise gives nothing (all zero bits).
Extended fastSmallTwoToXMinusOne(bool sign, int exponent, std::uint64_t significand)
{
    constexpr std::uint64_t lnTwoHigh = 0xB17217F7D1CF79AB;
    constexpr std::uint64_t lnTwoLow = 0xC9E3B39803F2F6AF;
    // |z| = product x 2^(exponent - 127), product in [2^126, 2^128).
    const U128 product = multiplyTopShort(wide(lnTwoHigh, lnTwoLow), significand);
    // |z| x 2^134 (below 2^126.5), then |z| x 2^71 in one word, z^2 x 2^142 with the cross term
    // of the 32 bits below it (the rest is below 2^-108).
    const int drop = -7 - exponent;
    const U128 z134 = drop >= 128 ? U128(0) : product >> drop;
    const auto z71 = static_cast<std::uint64_t>(z134 >> 63);
    const std::uint64_t zBelow = static_cast<std::uint64_t>(z134) & 0x7FFFFFFFFFFFFFFF;
    const U128 square142 =
        squareOf(z71) + (shortProductOf(z71, static_cast<std::uint32_t>(zBelow >> 31)) >> 31);
    const double zd = doubleOf(static_cast<std::int64_t>(z71 >> 1)) * (sign ? -0x1p-70 : 0x1p-70);
    // In pairs (a shorter chain of dependent steps than one by one).
    const double zd2 = zd * zd;
    const double q = (1.0 / 24 + zd * (1.0 / 120)) + zd2 * (1.0 / 720 + zd * (1.0 / 5040)) +
                     zd2 * zd2 * ((1.0 / 40320 + zd * (1.0 / 362880)) + zd2 * (1.0 / 3628800));
    // w - 1 x 2^134: z/2 and z^2/6 in words, z^3 q in double at 2^-90.
    const U128 sixthSquare =
        (productOf(static_cast<std::uint64_t>(square142 >> 64), 0x2AAAAAAAAAAAAAAA)) >> 8;
    const auto cubeTerm = truncated(zd2 * zd * q * 0x1p90);
    const I128 halfZ = static_cast<I128>(z134 >> 1);
    const I128 rest134 =
        (sign ? I128(0) - halfZ : halfZ) + static_cast<I128>(sixthSquare) + (I128(cubeTerm) << 44);
    // w x 2^126, and 2^x - 1 = z w.
    const U128 w126 = static_cast<U128>((I128(1) << 126) + (rest134 >> 8));
    return roundClearOfHalfway({sign, exponent + 2, multiplyHighShort(product, w126)});
}

// The rounding of a fast approximation as roundClearOfHalfway does it, for the values these
// evaluations give, whose high word is never zero (at least 2^92 at their scale) and whose
// result is normal (from 2^-42 to 1): so the normalising shift is one of a word.
Extended roundClearOfHalfwayHigh(bool sign, int exponent, U128 approximation)
{
    const auto highWord = static_cast<std::uint64_t>(approximation >> 64);
    const auto lowWord = static_cast<std::uint64_t>(approximation);
    const int shift = std::countl_zero(highWord);
    auto high = (highWord << shift) | ((lowWord >> 1) >> (63 - shift));
    const std::uint64_t low = lowWord << shift;
    constexpr std::uint64_t margin = std::uint64_t{1} << 54;
    if (low - (integerBit - margin) < 2 * margin) return Extended{};
    int biased = exponent - shift + exponentBias;
    high += low >> 63;
    if (high == 0) {  // rounded up out of the top
        high = integerBit;
        ++biased;
    }
    currentEnvironment.status |= inexactFlag;
    return make(sign, biased, high);
}

// z^2 q(z) x 2^73 for z = k w, q = 1/24 + z/120 + ... + z^4/8!, as w^2 (a0 + a1 w) + w^4 (b0 +
// b1 w + b2 w^2): the scale and k's powers in the coefficients, not in a multiply of each value,
// and the terms in pairs (a shorter chain of dependent steps than one by one).
struct SquareTermCoefficients {
    double a0, a1, b0, b1, b2;
};
constexpr SquareTermCoefficients squareTermCoefficients(double k)
{
    const double k2 = k * k;
    return {0x1p73 * k2 / 24, 0x1p73 * k2 * k / 120, 0x1p73 * k2 * k2 / 720,
            0x1p73 * k2 * k2 * k / 5040, 0x1p73 * k2 * k2 * k2 / 40320};
}
constexpr double lnTwoDouble = 0x1.62E42FEFA39EFp-1;
constexpr SquareTermCoefficients ofX = squareTermCoefficients(lnTwoDouble);
constexpr SquareTermCoefficients ofR70 = squareTermCoefficients(lnTwoDouble * 0x1p-70);

// e^z - 1 for |z| <= ln 2 / 128, from |z| x 2^134 (below 2^126.5, within a unit) and z = k w in
// double precision: z + z^2 (1/2 + t), t = z/6 + z^2 q(z), in 64-bit words, z^2 q(z) in double
// precision. Within 2^-77 of |z|: the terms left out are below 2^-78.6 of it (z^9/9! and on); t is
// within 2^-70.5 (the cuts of z/6 and of z^2 q, and the latter's rounding), times z^2; z^2 is
// within 2^-78, times t; the cuts at 2^-134 are far below. Its magnitude x 2^134.
[[gnu::always_inline]] inline U128 expMinusOne134(U128 z134, bool negative, double w,
                                                  const SquareTermCoefficients& c)
{
    // |z| x 2^71 in one word, and z^2 x 2^142 with the cross term of the 32 bits below it (the
    // rest is below 2^-108).
    const auto z71 = static_cast<std::uint64_t>(z134 >> 63);
    const std::uint64_t zBelow = static_cast<std::uint64_t>(z134) & 0x7FFFFFFFFFFFFFFF;
    const U128 square142 =
        squareOf(z71) + (shortProductOf(z71, static_cast<std::uint32_t>(zBelow >> 31)) >> 31);
    // t = z/6 + z^2 q(z) x 2^73.
    const double w2 = w * w;
    const auto squareTerm =
        truncated(w2 * (c.a0 + w * c.a1) + (w2 * w2) * ((c.b0 + w * c.b1) + w2 * c.b2));
    const auto sixth = static_cast<std::int64_t>(productOfRepeated(z71, 0xAAAAAAAA) >> 64);
    const std::int64_t t73 = (negative ? -sixth : sixth) + squareTerm;
    // e^z - 1 x 2^134: z + z^2/2 + z^2 t, of z's sign.
    const auto square78 = static_cast<std::int64_t>(square142 >> 64);
    const I128 zSigned = negative ? I128(0) - static_cast<I128>(z134) : static_cast<I128>(z134);
    const I128 e134 =
        zSigned + static_cast<I128>(square142 >> 9) + (signedProductOf(square78, t73) >> 17);
    return negative ? U128(0) - static_cast<U128>(e134) : static_cast<U128>(e134);
}

// The fast evaluations under the run's settings, for 2^-40 <= |x| < 1 (below that, the one of
// x's own relative precision): z = r ln 2 to 128 bits, 2^x - 1 = (2^(j/64) - 1) + 2^(j/64)
// (e^z - 1) for x = j/64 + r, |r| <= 1/128, and 2^x - 1 = e^z - 1, z = x ln 2, for |x| < 1/128.
// Within 2^-12 of a unit of the result: e^z - 1 within 2^-77 of |z|, which is 2^-13 of a unit
// where it is the result; with the table, within 2^-84.6 times 2^(j/64), below 2^-83.5 in all
// where the result is at least 2^-7.6. When that leaves the rounding certain, that is, when the
// value is not within 2^-10 of a unit of halfway between two neighbours, it rounds here;
// otherwise it gives nothing, and the 124-bit evaluation decides.
Extended fastTwoToXMinusOne(bool sign, int exponent, std::uint64_t significand)
{
    constexpr std::uint64_t lnTwoHigh = 0xB17217F7D1CF79AB;
    constexpr std::uint64_t lnTwoLow = 0xC9E3B39803F2F6AF;
    if (exponent > -1) return Extended{};
    if (exponent < -7) {
        if (exponent < -40) return fastSmallTwoToXMinusOne(sign, exponent, significand);
        // |z| = |x| ln 2 x 2^134, below 2^126.5, and at least 2^92.5; x in double straight from
        // its significand, alongside the words: its top 63 bits x 2^(exponent - 62), of its sign.
        const U128 product = multiplyTopShort(wide(lnTwoHigh, lnTwoLow), significand);
        const auto productHigh = static_cast<std::uint64_t>(product >> 64);
        const int drop = -7 - exponent;  // 1 to 33: a shift of words
        const U128 z134 = wide(productHigh >> drop, (static_cast<std::uint64_t>(product) >> drop) |
                                                        (productHigh << (64 - drop)));
        const double scale = __builtin_bit_cast(
            double, (std::uint64_t{sign} << 63) | (std::uint64_t(exponent + 1023 - 62) << 52));
        const double xd = doubleOf(static_cast<std::int64_t>(significand >> 1)) * scale;
        return roundClearOfHalfwayHigh(sign, 127 - 134, expMinusOne134(z134, sign, xd, ofX));
    }
    // x x 2^70 (below 2^70 in magnitude), j = round(64 x) and r = x - j/64 as r x 2^70, within
    // [-2^63, 2^63]: exact, since x's last place is at least 2^-70. (j = 0 only for x = -1/128,
    // where r = -1/128.)
    const int up = exponent + 7;  // 0 to 6: a shift of words
    const U128 magnitude = wide((significand >> 1) >> (63 - up), significand << up);
    const I128 scaled =
        sign ? I128(0) - static_cast<I128>(magnitude) : static_cast<I128>(magnitude);
    const I128 shifted = scaled + (I128(1) << 63);
    const auto j = static_cast<int>(static_cast<std::int64_t>(shifted >> 64));
    const auto r70 = static_cast<std::int64_t>(static_cast<std::uint64_t>(shifted) ^ integerBit);
    const bool negative = r70 < 0;
    const std::uint64_t rMagnitude = negative ? 0 - static_cast<std::uint64_t>(r70) : r70;
    // |z| = |r| ln 2 x 2^134, below 2^126.5, from ln 2 to 128 bits; r in double straight from
    // its word, alongside the others, not after them.
    const U128 z134 = multiplyTopShort(wide(lnTwoHigh, lnTwoLow), rMagnitude);
    const U128 e = expMinusOne134(z134, negative, doubleOf(r70), ofR70);
    // 2^x - 1 = (2^(j/64) - 1) + 2^(j/64) (e^z - 1), which has x's sign: |2^(j/64) - 1| and the
    // product, which e^z - 1 gives r's sign, added where that is x's and taken away otherwise.
    const auto* step = powerSteps[j + 64];
    const U128 power = wide(step[0], step[1]);
    const U128 product124 = multiplyHighShort(power, e) >> 6;
    const U128 one = static_cast<U128>(fixedOne);
    const U128 powerMinusOne = sign ? one - power : power - one;
    const U128 valueMagnitude =
        negative == sign ? powerMinusOne + product124 : powerMinusOne - product124;
    return roundClearOfHalfwayHigh(sign, 127 - fixedFraction, valueMagnitude);
}

// Every case, the special ones and the 124-bit evaluation; apart from the fast one, whose calls
// then keep a small frame.
[[gnu::noinline]] Extended twoToXMinusOneGeneral(Extended x)
{
    std::uint16_t flags = 0;
    const bool sign = signOf(x);
    switch (classify(x)) {
        case Class::Unsupported:
            return finish(defaultNaN, invalidFlag);
        case Class::QuietNaN:
        case Class::SignalingNaN: {
            const Extended result = propagateNaN(x, flags);
            return finish(result, flags);
        }
        case Class::Zero:
            return x;
        case Class::Infinity:
            return sign ? make(true, exponentBias, integerBit) : x;
        case Class::Denormal:
            flags |= denormalFlag;
            break;
        case Class::Normal:
            break;
    }
    auto [exponent, significand] = normalized(x);
    // Only -1 <= x <= 1 is in the instruction's domain.
    if (exponent > 0 || (exponent == 0 && significand != integerBit))
        return finish(defaultNaN, flags | invalidFlag);

    // x = j/64 + r with |r| <= 1/128; 2^x - 1 = (2^(j/64) - 1) + 2^(j/64) x (2^r - 1).
    const int shift = exponent + 61;
    const U128 magnitude =
        shift >= 0 ? U128(significand) << shift : (shift > -128 ? U128(significand) >> -shift : 0);
    const I128 fixed = sign ? -static_cast<I128>(magnitude) : static_cast<I128>(magnitude);
    const auto j = static_cast<int>((fixed + (I128(1) << 117)) >> 118);
    if (j == 0) {
        // Small x: x x ln 2 x series, with x's own relative precision.
        const I128 series = expSeries(multiplyFixed(fixed, lnTwoFixed));
        const auto factor = static_cast<U128>(multiplyFixed(lnTwoFixed, series));
        const U128 lowProduct = productOf(static_cast<std::uint64_t>(factor), significand);
        const U128 product =
            productOf(static_cast<std::uint64_t>(factor >> 64), significand) + (lowProduct >> 64);
        const Unpacked approximation{sign, exponent + 4, product | 1};
        return roundFull(roundingIsCertain(approximation, evaluationError)
                             ? approximation
                             : exactTwoToXMinusOne(sign, exponent, significand),
                         flags);
    }
    const I128 r = fixed - (I128(j) << 118);
    const I128 z = multiplyFixed(r, lnTwoFixed);
    const I128 powerMinusOne = multiplyFixed(z, expSeries(z));
    const auto* step = powerSteps[j + 64];
    const auto power = static_cast<I128>(wide(step[0], step[1]));
    const I128 result = (power - fixedOne) + multiplyFixed(power, powerMinusOne);
    const Unpacked approximation = unpackFixed(result, 0, true);
    // x = +-1 gives 1 and -1/2 exactly (as ever with inexact set); every other value is irrational.
    const bool exact = r == I128(0) && (j == 64 || j == -64);
    if (exact || roundingIsCertain(approximation, evaluationError))
        return roundFull(approximation, flags);
    return roundFull(exactTwoToXMinusOne(sign, exponent, significand), flags);
}

}  // namespace

Extended twoToXMinusOne(Extended x)
{
    // The common case ahead of the classification: a normal x under the run's settings.
    if (isNormal(x) && fastSettings()) {
        const Extended fast =
            fastTwoToXMinusOne(signOf(x), biasedExponentOf(x) - exponentBias, x.significand);
        if (given(fast)) return fast;
    }
    return twoToXMinusOneGeneral(x);
}

}  // namespace soft

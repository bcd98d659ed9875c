/*
 * Checks two-word 128-bit integers, signed and unsigned, and the word-sized multiply, divide and
 * conversion helpers used beside them. Operands and results are carried as a pair of 64-bit
 * halves, so that values from different integer types can be compared and printed in one form. The
 * expected side is a written-out literal, an identity such as quotient times divisor plus
 * remainder, or the compiler's own arithmetic where it has a 128-bit type. Later tests use the
 * portable product and sum as their reference, so when several tests fail together, the arithmetic
 * table is the one to look at first. The random generators have constant seeds, which makes a
 * failing operand come back on the next run.
 */
#include "support/soft_float/wide_integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "support/soft_float/extended.h"
#include "support/soft_float/fixed_point.h"

namespace {

using soft::PortableI128;
using soft::PortableU128;

// The high half comes first, matching the argument order of fromWords, so a brace list such as {1,
// 2} reads as 2^64 + 2. Swapping the fields would silently change the meaning of the tables below.
struct Words {
    std::uint64_t high;
    std::uint64_t low;
};

PortableU128 unsignedOf(Words w) { return PortableU128::fromWords(w.high, w.low); }
PortableI128 signedOf(Words w) { return PortableI128::fromWords(w.high, w.low); }

// One template serves both signs because it copies the raw halves: a signed -1 and an unsigned
// 2^128 - 1 both come out as two all-ones words.
template <bool Signed>
Words wordsOf(soft::PortableWide<Signed> x)
{
    return {x.high(), x.low()};
}

// EXPECT_EQ needs this to compare two Words. It is found through the argument's namespace, so it
// has to stay in the same namespace as the struct.
bool operator==(Words a, Words b) { return a.high == b.high && a.low == b.low; }
// GoogleTest finds this by argument-dependent lookup and uses it for failed comparisons and for
// PrintToString in the traces. Without it a failure would show the struct as raw bytes.
void PrintTo(Words w, std::ostream* out)
{
    *out << std::hex << std::showbase << "{" << w.high << ", " << w.low << "}";
}

// Lets a table row name its operator as a character. Both operands have type T, so the choice
// between signed and unsigned division is made by the caller's instantiation.
template <class T>
T apply(char operation, T a, T b)
{
    switch (operation) {
        case '+':
            return a + b;
        case '-':
            return a - b;
        case '*':
            return a * b;
        case '/':
            return a / b;
        case '%':
            return a % b;
    }
    // Reached only for a character outside the five above; it gives the function a value on that
    // path.
    return 0;
}

// Carries and borrows across the words, products whose high word is all cross terms, and
// divisions of both signs with and without a one-word shortcut.
TEST(PortableWide, ArithmeticAcrossTheWords)
{
    constexpr Words allOnes{~0ull, ~0ull};
    constexpr Words lowOnes{0, ~0ull};
    constexpr Words three{0, 3};
    // The two's complement pattern of -7: the low word is 2^64 - 7 and the high word is the sign
    // extension. Read as unsigned, the same bits are 2^128 - 7.
    constexpr Words minusSeven{~0ull, ~0ull - 6};
    constexpr Words pattern{0x0123456789ABCDEF, 0xFEDCBA9876543210};
    // The top bit is set, so this operand is negative in the signed rows and large in the unsigned
    // ones.
    constexpr Words lnTwo{0xB17217F7D1CF79AB, 0xC9E3B39803F2F6AF};
    // 2^127 when unsigned, the most negative value when signed. Signed division of it by allOnes,
    // which is -1, has no representable quotient; the table expects the portable type to wrap back
    // to the same bits.
    constexpr Words top{0x8000000000000000, 0};
    // Only the division and remainder rows come in a signed form, since the low 128 bits of a sum,
    // difference or product are the same under either reading. As a carry example, lowOnes + three
    // is 2^64 - 1 + 3 = 2^64 + 2, written {1, 2}. Signed division truncates toward zero: -7 / 3
    // gives -2 and the remainder is -1, which takes the dividend's sign, where rounding down would
    // give -3 and 2.
    struct Case {
        char operation;
        bool isSigned;
        Words a, b, result;
    };
    // clang-format off
    const Case cases[] = {
        {'+', false, lowOnes,    three,      {1, 2}},
        {'+', false, allOnes,    three,      {0, 2}},
        {'+', false, pattern,    lnTwo,      {0xB2955D5F5B7B479B, 0xC8C06E307A4728BF}},
        {'-', false, three,      lowOnes,    {~0ull, 4}},
        {'-', false, minusSeven, lnTwo,      {0x4E8DE8082E308654, 0x361C4C67FC0D094A}},
        {'*', false, lowOnes,    three,      {2, ~0ull - 2}},
        {'*', false, pattern,    lnTwo,      {0x6A9755FBE5A956B9, 0x96E3D19B4EC998F0}},
        {'*', false, lnTwo,      minusSeven, {0x25E158394353AC4D, 0x7AC616D7E45B4137}},
        {'*', false, top,        allOnes,    top},
        {'/', false, allOnes,    three,      {0x5555555555555555, 0x5555555555555555}},
        {'/', false, lowOnes,    three,      {0, 0x5555555555555555}},
        {'/', false, pattern,    lnTwo,      {0, 0}},
        {'%', false, pattern,    lnTwo,      pattern},
        {'/', true,  lnTwo,      minusSeven, {0x0B38D8012B2B80E7, 0x7571C1C5B64B0154}},
        {'%', true,  lnTwo,      minusSeven, {~0ull, ~0ull - 4}},
        {'/', true,  minusSeven, three,      {~0ull, ~0ull - 1}},
        {'%', true,  minusSeven, three,      allOnes},
        {'/', true,  top,        allOnes,    top},
        {'/', true,  allOnes,    three,      {0, 0}},
        {'%', true,  allOnes,    three,      allOnes},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Several rows share an operator and the trace leaves out the operands, so a failing row
        // is identified by the expected words printed with it.
        SCOPED_TRACE(::testing::Message() << c.operation << (c.isSigned ? " signed" : ""));
        const Words result = c.isSigned
                                 ? wordsOf(apply(c.operation, signedOf(c.a), signedOf(c.b)))
                                 : wordsOf(apply(c.operation, unsignedOf(c.a), unsignedOf(c.b)));
        EXPECT_EQ(result, c.result);
    }
}

// The counts lie on both sides of the word boundary. At 0 and 64 a two-word shift is easy to get
// wrong, because moving bits between the halves by a complementary count can ask for a 64-bit
// shift of a 64-bit word, which C++ leaves undefined. Counts stay within 0 to 127.
TEST(PortableWide, ShiftsOfEveryReach)
{
    struct Case {
        Words value;
        int count;
        // A left shift has one expected value for both types. The right shifts differ only when
        // the top bit is set, so the two right-hand columns agree in the rows for pattern and part
        // in those for topAndOne.
        Words left, logicalRight, arithmeticRight;
    };
    constexpr Words pattern{0x0123456789ABCDEF, 0xFEDCBA9876543210};
    // One bit at each end shows what falls off and what is filled in. Shifted left by 65, the low
    // bit lands on bit 65 and gives {2, 0} while the top bit is lost. Shifted right by 65, the top
    // bit lands on bit 62 of the low word; the signed form also fills everything above it, giving
    // {~0, 0xC000000000000000}.
    constexpr Words topAndOne{0x8000000000000000, 1};
    // clang-format off
    const Case cases[] = {
        {pattern,   0,   pattern,                                  pattern,                      pattern},
        {pattern,   1,   {0x02468ACF13579BDF, 0xFDB97530ECA86420}, {0x0091A2B3C4D5E6F7, 0xFF6E5D4C3B2A1908}, {0x0091A2B3C4D5E6F7, 0xFF6E5D4C3B2A1908}},
        {pattern,   63,  {0xFF6E5D4C3B2A1908, 0},                  {0, 0x02468ACF13579BDF},      {0, 0x02468ACF13579BDF}},
        {pattern,   64,  {0xFEDCBA9876543210, 0},                  {0, 0x0123456789ABCDEF},      {0, 0x0123456789ABCDEF}},
        {pattern,   100, {0x6543210000000000, 0},                  {0, 0x123456},                {0, 0x123456}},
        {topAndOne, 1,   {0, 2},                                   {0x4000000000000000, 0},      {0xC000000000000000, 0}},
        {topAndOne, 31,  {0, 0x80000000},                          {0x100000000, 0},             {0xFFFFFFFF00000000, 0}},
        {topAndOne, 63,  {0, 0x8000000000000000},                  {1, 0},                       {~0ull, 0}},
        {topAndOne, 64,  {1, 0},                                   {0, 0x8000000000000000},      {~0ull, 0x8000000000000000}},
        {topAndOne, 65,  {2, 0},                                   {0, 0x4000000000000000},      {~0ull, 0xC000000000000000}},
        {topAndOne, 100, {0x1000000000, 0},                        {0, 0x8000000},               {~0ull, 0xFFFFFFFFF8000000}},
        {topAndOne, 127, {0x8000000000000000, 0},                  {0, 1},                       {~0ull, ~0ull}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "by " << c.count);
        EXPECT_EQ(wordsOf(unsignedOf(c.value) << c.count), c.left);
        EXPECT_EQ(wordsOf(signedOf(c.value) << c.count), c.left);
        EXPECT_EQ(wordsOf(unsignedOf(c.value) >> c.count), c.logicalRight);
        EXPECT_EQ(wordsOf(signedOf(c.value) >> c.count), c.arithmeticRight);
    }
}

// Built-in values widen by their own sign; narrowing keeps the low bits; the order is signed
// or unsigned by the type.
TEST(PortableWide, ConversionsAndOrder)
{
    // The source's sign decides the high word even though the target is unsigned: -2 becomes 2^128
    // - 2. The unsigned 0xFFFFFFFF two lines down gets a zero high word instead.
    EXPECT_EQ(wordsOf(PortableU128(std::int64_t{-2})), (Words{~0ull, ~0ull - 1}));
    EXPECT_EQ(wordsOf(PortableI128(-1)), (Words{~0ull, ~0ull}));
    EXPECT_EQ(wordsOf(PortableU128(0xFFFFFFFFu)), (Words{0, 0xFFFFFFFF}));
    EXPECT_EQ(wordsOf(PortableU128(true)), (Words{0, 1}));
    const PortableI128 minusFive = -PortableI128(5);
    EXPECT_EQ(static_cast<std::int64_t>(minusFive), -5);
    // Narrowing drops the high word, 7, and then bit 32 of the low word, leaving 3.
    EXPECT_EQ(static_cast<int>(PortableU128::fromWords(7, 0x100000003)), 3);
    EXPECT_EQ(wordsOf(PortableU128(minusFive)), (Words{~0ull, ~0ull - 4}));
    EXPECT_FALSE(static_cast<bool>(PortableU128(0)));
    // Only the high word is nonzero here, so a truth test that looked at the low word alone would
    // fail.
    EXPECT_TRUE(static_cast<bool>(PortableU128::fromWords(1, 0)));

    EXPECT_LT(minusFive, 0);
    // The same bits that compare below zero as signed are close to 2^128 once converted to the
    // unsigned type.
    EXPECT_GT(PortableU128(minusFive), 0u);
    // The left side is -2^64 and the right side is 1. Comparing the high words as unsigned would
    // reverse the order.
    EXPECT_LT(PortableI128::fromWords(~0ull, 0), PortableI128::fromWords(0, 1));
    EXPECT_LT(PortableU128::fromWords(0, ~0ull), PortableU128::fromWords(1, 0));
    EXPECT_EQ(PortableU128::fromWords(0, 9), 9u);

    // Starts at 2^64 - 1 so that the increment must carry into the high word and the decrement
    // must borrow back from it.
    PortableU128 counter = ~0ull;
    ++counter;
    EXPECT_EQ(wordsOf(counter), (Words{1, 0}));
    counter--;
    EXPECT_EQ(wordsOf(counter), (Words{0, ~0ull}));
    // From {0, ~0} the shift gives {0xF, 0xFFFFFFFFFFFFFFF0}, the OR makes the last digit 5, and
    // the subtraction makes it 4, which is ~0 - 11.
    counter <<= 4;
    counter |= 5;
    counter -= 1;
    EXPECT_EQ(wordsOf(counter), (Words{0xF, ~0ull - 11}));
}

// The word division, on every machine (32-bit x86 has no built-in 128-bit integers to compare
// with): quotient x divisor + remainder gives the dividend back, the remainder below the divisor.
// The cases put a digit's estimate at its limit (the dividend's top half equal to the divisor's,
// where the estimate is capped at 2^32 - 1), take the corrections and the largest quotients, and
// shift divisors of every length into place.
TEST(PortableWide, WordDivisionAtTheDigitLimits)
{
    // Each case keeps high below divisor, which is what lets the quotient fit in one word. In the
    // last fixed row, 3 * 2^64 - 1 divided by 3 gives the largest quotient, 2^64 - 1, with
    // remainder 2.
    struct Case {
        std::uint64_t high, low, divisor;
    };
    const Case cases[] = {
        {0xFFFFFFFF00000000, 0,                  0xFFFFFFFF00000001},
        {0x8000000000000000, ~0ull,              0x8000000000000001},
        {0x80000000FFFFFFFF, 0xFFFFFFFF00000000, 0x8000000100000000},
        {0xFFFFFFFEFFFFFFFF, ~0ull,              ~0ull             },
        {0x7FFFFFFFFFFFFFFF, ~0ull,              0x8000000000000000},
        {0x8000000000000000, 0,                  0x80000000FFFFFFFF},
        {0x0000000123456789, 0xABCDEF0123456789, 0x0000000123456790},
        {0x00000000FFFFFFFF, ~0ull,              0x0000000100000000},
        {0,                  5,                  7                 },
        {2,                  ~0ull,              3                 },
    };
    std::mt19937_64 random(64);
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (int i = 0; i < 20000; ++i) {
        // The shift by 0 to 63 spreads the divisors over the possible bit lengths, and setting the
        // low bit keeps the divisor from being zero.
        const std::uint64_t divisor = (random() >> (random() % 64)) | 1;
        // Reducing the high word modulo the divisor keeps it below the divisor. For a divisor of 1
        // that forces it to 0.
        all.push_back({random() % divisor, random(), divisor});
    }
    for (const Case& c : all) {
        SCOPED_TRACE(::testing::PrintToString(Words{c.high, c.low}) + " / " +
                     std::to_string(c.divisor));
        // Runs the portable routine by name and also divideWords, so the portable one is exercised
        // even on a machine where divideWords works another way.
        for (const bool portable : {false, true}) {
            std::uint64_t remainder = 0;
            const std::uint64_t quotient =
                portable ? soft::portable::divide64(c.high, c.low, c.divisor, remainder)
                         : soft::divideWords(c.high, c.low, c.divisor, remainder);
            // Needed along with the identity below: without this bound, a quotient one too small
            // with a remainder one divisor too large would also give the dividend back.
            EXPECT_LT(remainder, c.divisor);
            EXPECT_EQ(
                wordsOf(PortableU128(quotient) * PortableU128(c.divisor) + PortableU128(remainder)),
                (Words{c.high, c.low}));
        }
        // Stops at the first failing case, whose operands are in the trace, rather than repeating
        // the failure for thousands of others.
        if (::testing::Test::HasFailure()) break;
    }
}

// Takes a soft::U128 apart with one shift and two narrowing casts, so it relies on nothing else
// about the type behind that name.
Words wordsOfWide(soft::U128 x)
{
    return {static_cast<std::uint64_t>(x >> 64), static_cast<std::uint64_t>(x)};
}

// The products that stand for a full product with fewer multiplies on 32-bit machines give its
// bits, and the fast evaluations' shortened high products stay below the exact one by no more
// than their bounds, on every machine: all-ones and carrying halves, then random operands of
// every length.
TEST(PortableWide, ShortProductsAsTheFullProduct)
{
    std::mt19937_64 random(32);
    std::vector<std::uint64_t> words = {0,
                                        1,
                                        0xFFFFFFFF,
                                        0x100000000,
                                        0xFFFFFFFFFFFFFFFF,
                                        0x8000000000000000,
                                        0xFFFFFFFF00000000,
                                        0x7FFFFFFFFFFFFFFF};
    for (int i = 0; i < 4000; ++i) words.push_back(random() >> (random() % 64));
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The list has 4008 entries, and the multipliers 7, 13 and 17 share no factor with that
        // number. Each index formula therefore visits every entry once, pairing the operands
        // differently without a nested loop over all pairs.
        const std::uint64_t a = words[i], b = words[(i * 7 + 3) % words.size()];
        const auto half = static_cast<std::uint32_t>(b);
        SCOPED_TRACE(::testing::PrintToString(Words{a, b}));
        EXPECT_EQ(wordsOfWide(soft::shortProductOf(a, half)),
                  wordsOf(PortableU128(a) * PortableU128(half)));
        // The second factor is the 32-bit half written in both halves of a word, that is half *
        // (2^32 + 1). With half at 0xFFFFFFFF it is the all-ones word.
        EXPECT_EQ(wordsOfWide(soft::productOfRepeated(a, half)),
                  wordsOf(PortableU128(a) * PortableU128((std::uint64_t{half} << 32) | half)));
        EXPECT_EQ(wordsOfWide(soft::squareOf(a)), wordsOf(PortableU128(a) * PortableU128(a)));
        // Reinterprets the same words as signed, so that 0x8000000000000000 becomes the most
        // negative 64-bit value and the product's sign extension is tested too.
        const auto signedA = static_cast<std::int64_t>(a), signedB = static_cast<std::int64_t>(b);
        const soft::I128 product = soft::signedProductOf(signedA, signedB);
        EXPECT_EQ(wordsOfWide(static_cast<soft::U128>(product)),
                  wordsOf(PortableI128(signedA) * PortableI128(signedB)));

        const std::uint64_t c = words[(i * 13 + 5) % words.size()];
        const std::uint64_t d = words[(i * 17 + 1) % words.size()];
        const soft::U128 x = soft::detail::wide(a, b), y = soft::detail::wide(c, d);
        const soft::U128 exactHigh = soft::detail::multiplyWide(x, y).high;
        const soft::U128 shortHigh = soft::detail::multiplyHighShort(x, y);
        // Comes before the distance check because the subtraction is unsigned: if the short
        // product were larger, the difference would wrap to a huge number. The permitted shortfall
        // is 2^35 units in the last place of the high half.
        EXPECT_LE(shortHigh, exactHigh);
        EXPECT_LE(exactHigh - shortHigh, soft::U128(1) << 35);
        const auto [top, below] = soft::detail::multiplyWide(x, soft::U128(c));
        const soft::U128 exactTop = (top << 64) | below;
        const soft::U128 shortTop = soft::detail::multiplyTopShort(x, c);
        EXPECT_LE(shortTop, exactTop);
        EXPECT_LE(exactTop - shortTop, soft::U128(1) << 34);
        if (::testing::Test::HasFailure()) break;
    }
}

// The fast paths' own conversions between 64-bit integers and doubles give what the compiler's
// give, on every machine: halves that carry into each other, the edges of 2^31, 2^32 and 2^63,
// fractions just below an integer (truncated down, of either sign), and random values of every
// length.
TEST(PortableWide, EstimateConversionsAsTheCompilersOwn)
{
    // Integers above 2^53 do not all fit a double, so the conversion has to round as the cast
    // does: 0x20000000000001 is 2^53 + 1, halfway between two doubles, and goes to 2^53 under the
    // default rounding to even. 0x7FFFFFFFFFFFFC00 is the largest double below 2^63 and converts
    // exactly.
    const std::int64_t integers[] = {0,
                                     1,
                                     -1,
                                     0x7FFFFFFF,
                                     0x80000000,
                                     0xFFFFFFFF,
                                     0x100000000,
                                     -0x80000000LL,
                                     -0x80000001LL,
                                     0x7FFFFFFFFFFFFFFF,
                                     -0x7FFFFFFFFFFFFFFF,
                                     0x20000000000001,
                                     0x7FFFFFFFFFFFFC00,
                                     0x123456789ABCDEF,
                                     -0x123456789ABCDEF};
    // The magnitudes stop at 0x1.fffffffffffffp62, the last double below 2^63, because the
    // reference cast to a 64-bit integer is undefined beyond the integer's range. Truncation goes
    // toward zero, so -5.999999999999999 must give -5 and both halves must give 0.
    const double doubles[] = {0.0,
                              -0.0,
                              0.5,
                              -0.5,
                              5.999999999999999,
                              -5.999999999999999,
                              0x1p31,
                              0x1p31 - 0.5,
                              0x1p32 - 1,
                              0x1p32 - 0.25,
                              0x1p32,
                              0x1p32 + 1,
                              -0x1p32 - 1,
                              0x1p52 + 1,
                              0x1p62,
                              0x1.fffffffffffffp62,
                              -0x1.fffffffffffffp62,
                              0x1.23456789abcdep45,
                              1e-300};
    std::mt19937_64 random(63);
    std::vector<std::int64_t> allIntegers(std::begin(integers), std::end(integers));
    std::vector<double> allDoubles(std::begin(doubles), std::end(doubles));
    for (int i = 0; i < 20000; ++i) {
        const auto n = static_cast<std::int64_t>(random() >> (random() % 64));
        allIntegers.push_back(random() & 1 ? n : -n);
        // Scaling by 2^-12 is exact and leaves up to twelve fraction bits for the truncation to
        // discard. It also keeps the magnitude at or below 2^51, well inside the range of the
        // reference cast.
        const double x = static_cast<double>(n) * 0x1p-12 * (random() & 1 ? 1 : -1);
        allDoubles.push_back(x);
    }
    for (const std::int64_t n : allIntegers)
        EXPECT_EQ(soft::detail::doubleOf(n), static_cast<double>(n)) << n;
    for (const double x : allDoubles)
        EXPECT_EQ(soft::detail::truncated(x), static_cast<std::int64_t>(x)) << x;
}

#if defined(__SIZEOF_INT128__)

// __int128 is a compiler extension rather than a standard type; __extension__ keeps pedantic
// builds from warning about it.
__extension__ using Bits = unsigned __int128;

Words wordsOf(Bits x)
{
    return {static_cast<std::uint64_t>(x >> 64), static_cast<std::uint64_t>(x)};
}

// Operands that reach the corners: random words, small values, one-word values, and values
// next to the powers of two where carries, signs and division shortcuts change.
std::uint64_t wordFor(std::mt19937_64& random)
{
    // The default branch takes two of the six outcomes, so plain random words make up about a
    // third of the draws and each special shape about a sixth.
    switch (random() % 6) {
        case 0:
            return random() % 8;
        case 1:
            // One of the eight largest words, where adding a small value carries out of the word.
            return ~std::uint64_t{0} - random() % 8;
        case 2:
            return std::uint64_t{1} << (random() % 64);
        case 3:
            return random() >> (random() % 64);
        default:
            return random();
    }
}

// The wrapping operations on the unsigned built-in (signed overflow is undefined there); the
// signed reading only where the sign matters.
template <bool Signed>
void compareWithBuiltin(std::mt19937_64& random)
{
    using Portable = soft::PortableWide<Signed>;
    // The signed built-in is used for right shifts, order, narrowing, division and remainder. The
    // other operations are compared through Bits, which wraps without undefined behaviour.
    __extension__ using Builtin = std::conditional_t<Signed, __int128, unsigned __int128>;
    const Words a{wordFor(random), wordFor(random)};
    // At least a third of the second operands have a zero high word, so division by a one-word
    // divisor comes up often.
    const Words b{random() % 3 == 0 ? 0 : wordFor(random), wordFor(random)};
    const Portable x = Portable::fromWords(a.high, a.low);
    const Portable y = Portable::fromWords(b.high, b.low);
    // The high word is widened before the shift, since shifting a 64-bit value by 64 is undefined.
    const Bits ux = (Bits{a.high} << 64) | a.low;
    const Bits uy = (Bits{b.high} << 64) | b.low;
    const auto bx = static_cast<Builtin>(ux);
    const auto by = static_cast<Builtin>(uy);
    // Kept to 0 through 127, because a built-in 128-bit shift by 128 or more is undefined.
    const int count = static_cast<int>(random() % 128);
    SCOPED_TRACE(::testing::PrintToString(a) + " " + ::testing::PrintToString(b) + " by " +
                 std::to_string(count) + (Signed ? " signed" : ""));
    EXPECT_EQ(wordsOf(x + y), wordsOf(ux + uy));
    EXPECT_EQ(wordsOf(x - y), wordsOf(ux - uy));
    EXPECT_EQ(wordsOf(x * y), wordsOf(ux * uy));
    EXPECT_EQ(wordsOf(x & y), wordsOf(ux & uy));
    EXPECT_EQ(wordsOf(x | y), wordsOf(ux | uy));
    EXPECT_EQ(wordsOf(x ^ y), wordsOf(ux ^ uy));
    EXPECT_EQ(wordsOf(-x), wordsOf(-ux));
    EXPECT_EQ(wordsOf(~x), wordsOf(~ux));
    EXPECT_EQ(wordsOf(x << count), wordsOf(ux << count));
    // Shifts the typed value bx rather than ux, so the sign bit is copied in for the signed type
    // and zeros come in for the unsigned one.
    EXPECT_EQ(wordsOf(x >> count), wordsOf(static_cast<Bits>(bx >> count)));
    EXPECT_EQ(x < y, bx < by);
    EXPECT_EQ(x == y, bx == by);
    EXPECT_EQ(static_cast<std::int64_t>(x), static_cast<std::int64_t>(bx));
    // The one signed quotient that does not fit: -2^127 / -1 would be 2^127. The built-in division
    // is undefined there, as it is for a zero divisor, so both are left out of the comparison; the
    // arithmetic table covers the first with a fixed expectation.
    const bool overflows = Signed && ux == Bits{1} << 127 && uy == ~Bits{0};
    if (uy != 0 && !overflows) {
        EXPECT_EQ(wordsOf(x / y), wordsOf(static_cast<Bits>(bx / by)));
        EXPECT_EQ(wordsOf(x % y), wordsOf(static_cast<Bits>(bx % by)));
    }
}

// The word operations the fast paths use, whichever way this machine does them.
void compareWordOperations(std::mt19937_64& random)
{
    const std::uint64_t a = wordFor(random), b = wordFor(random);
    std::uint64_t high = 0, low = 0;
    soft::multiplyWords(a, b, high, low);
    EXPECT_EQ((Words{high, low}), wordsOf(Bits{a} * b));
    soft::portable::multiply64(a, b, high, low);
    EXPECT_EQ((Words{high, low}), wordsOf(Bits{a} * b));
    // A zero divisor is replaced by 1, which keeps both the modulo on the next line and the
    // divisions defined.
    const std::uint64_t divisor = b == 0 ? 1 : b;
    // Brings the dividend's high word below the divisor so that the quotient fits in 64 bits, as
    // the word division requires.
    const std::uint64_t top = a % divisor;
    // The low word is the low half of a * b left by the multiplication above, so the divisions
    // depend on that call having run first.
    const Bits dividend = (Bits{top} << 64) | low;
    std::uint64_t remainder = 0;
    // The expected quotient is computed at 128 bits and compared without narrowing. The remainder
    // is checked straight after each call because the next division writes to the same variable.
    EXPECT_EQ(soft::divideWords(top, low, divisor, remainder), dividend / divisor);
    EXPECT_EQ(remainder, dividend % divisor);
    EXPECT_EQ(soft::portable::divide64(top, low, divisor, remainder), dividend / divisor);
    EXPECT_EQ(remainder, dividend % divisor);
}

// All three comparisons draw from one generator passed by reference, so each round gets new
// operands. Adding or removing a draw in any of them changes the operands of everything that
// follows.
TEST(PortableWide, SameBitsAsTheCompilersOwn)
{
    std::mt19937_64 random(128);
    for (int i = 0; i < 100000; ++i) {
        compareWithBuiltin<false>(random);
        compareWithBuiltin<true>(random);
        compareWordOperations(random);
        if (::testing::Test::HasFailure()) break;
    }
}

#endif

}  // namespace

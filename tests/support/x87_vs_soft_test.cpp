/*
 * Runs the same operands through the processor's x87 and the software floating-point unit and
 * reports where values or status flags differ. Edge values, seeded random operands and quotients
 * built to lie next to a rounding boundary all go through Mismatches::check, one control word at a
 * time, and report turns the count into a single gtest failure. The parameterised suite repeats
 * its three tests for each entry of exactOperations; division, square root and the constants have
 * further tests. The constants bypass check and drive the x87 by inline assembly, so that test
 * resets the hardware unit itself.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/soft_float/extended.h"
#include "support/soft_float/internal.h"
#include "tests/support/soft_oracle.h"
#include "tests/support_lib/scheduling.h"

namespace {

using oracle::Operation;
using soft::Extended;

// The name becomes the suffix of the gtest test name, so it has to be unique in the table and made
// of letters, digits and underscores.
struct OperationCase {
    const char* name;
    Operation operation;
};

// gtest finds this by argument-dependent lookup and prints the name as the parameter, where it
// would otherwise dump the struct's bytes.
void PrintTo(const OperationCase& c, std::ostream* out) { *out << c.name; }

// Every exactly rounded operation: value and flags must agree bit for bit.
const OperationCase exactOperations[] = {
    {"Add",                     Operation::Add                    },
    {"Subtract",                Operation::Subtract               },
    {"Multiply",                Operation::Multiply               },
    {"Divide",                  Operation::Divide                 },
    {"SquareRoot",              Operation::SquareRoot             },
    {"RoundToInteger",          Operation::RoundToInteger         },
    {"Scale",                   Operation::Scale                  },
    {"PartialRemainder",        Operation::PartialRemainder       },
    {"PartialRemainderNearest", Operation::PartialRemainderNearest},
    {"Compare",                 Operation::Compare                },
    {"CompareQuiet",            Operation::CompareQuiet           },
    {"Test",                    Operation::Test                   },
    {"Examine",                 Operation::Examine                },
    {"ToSingle",                Operation::ToSingle               },
    {"ToDouble",                Operation::ToDouble               },
    {"ToInt16",                 Operation::ToInt16                },
    {"ToInt32",                 Operation::ToInt32                },
    {"FromSingle",              Operation::FromSingle             },
    {"FromDouble",              Operation::FromDouble             },
    {"FromInt32",               Operation::FromInt32              },
};

// Loads take raw single, double or integer bits instead of an Extended. The tests pass those bits
// in the significand of the first operand with a sign and exponent of 0, so such an operation must
// not be fed from edgeValues.
bool isLoad(Operation operation)
{
    return operation == Operation::FromSingle || operation == Operation::FromDouble ||
           operation == Operation::FromInt32;
}

// Collects disagreements, keeping the first few for the report.
struct Mismatches {
    // Counts on past the twelve texts that are kept, so a broad failure doesn't flood the report.
    // Each thread of the long test has an object of its own, as nothing here is locked.
    long count = 0;
    std::vector<std::string> first;

    // From a reset unit, and with the inexact flag already raised, as it is after the first
    // inexact operation of a run: the fast paths take over only then.
    void check(Operation operation, Extended a, Extended b, std::uint16_t control)
    {
        // The x87 runs once for both starting states. Its exception flags are sticky, so a run
        // with the inexact flag already raised would end with the same flags and that one added,
        // which the OR with before works out below.
        const auto machine = oracle::onX87(operation, a, b, control);
        const std::uint16_t bits = oracle::comparedStatusBits(operation);
        for (const std::uint16_t before : {std::uint16_t{0}, std::uint16_t{soft::inexactFlag}}) {
            const auto ours = oracle::onSoft(operation, a, b, control, before);
            // Both sides are cut down to the status bits that are compared for this operation. If
            // the x87 raises nothing and before holds the inexact flag, the software unit must
            // still show that flag: losing it is a mismatch too.
            const std::uint16_t expected = (machine.status | before) & bits;
            if (machine.value == ours.value && expected == (ours.status & bits)) continue;
            if (++count > 12) return;
            std::ostringstream text;
            text << std::hex << "a=" << oracle::hex(a);
            if (oracle::takesTwoOperands(operation)) text << " b=" << oracle::hex(b);
            text << " cw=" << control << " status before " << before << ": x87 "
                 << oracle::hex(machine.value) << " status " << expected << ", soft "
                 << oracle::hex(ours.value) << " status " << (ours.status & bits);
            first.push_back(text.str());
        }
    }

    // Makes one expectation for the whole run, so thousands of disagreements give one failure with
    // the total and the first texts. The long test calls it after its threads are joined.
    void report(const char* what) const
    {
        std::string all;
        for (const auto& line : first) all += line + "\n";
        EXPECT_EQ(count, 0) << what << "\n" << all;
    }
};

// Takes the sign and exponent first, the reverse of the order of Extended's fields. The exponent
// is biased by 0x3FFF and the top bit of the significand is worth 1: 0x400D stands for 2^14, and
// 0xFFFF000000000000 for 65535/32768, which together make 32767.5.
Extended value(std::uint16_t signExponent, std::uint64_t significand)
{
    return {significand, signExponent};
}

// Values at every edge the operations have, each with both signs.
std::vector<Extended> edgeValues()
{
    const Extended positives[] = {
        value(0x0000, 0),                   // zero
        value(0x0000, 1),                   // least denormal
        value(0x0000, 0x7FFFFFFFFFFFFFFF),  // greatest denormal
        value(0x0000, 0x8000000000000000),  // pseudo-denormal
        value(0x0000, 0x4000000000000000),
        value(0x0001, 0x8000000000000000),  // least normal
        value(0x0001, 0xFFFFFFFFFFFFFFFF),
        value(0x7FFE, 0xFFFFFFFFFFFFFFFF),  // greatest normal
        value(0x7FFE, 0x8000000000000000),
        value(0x3FFF, 0x8000000000000000),  // 1
        value(0x3FFF, 0x8000000000000001),
        value(0x3FFE, 0xFFFFFFFFFFFFFFFF),
        value(0x4000, 0x8000000000000000),  // 2
        value(0x3FFE, 0x8000000000000000),  // 0.5
        value(0x3FFF, 0xC000000000000000),  // 1.5
        value(0x4000, 0xC000000000000000),  // 3
        value(0x3FFD, 0xC000000000000000),  // 0.375
        value(0x3FFE, 0xC000000000000000),  // 0.75
        value(0x400D, 0xFFFF000000000000),  // 32767.5
        value(0x400E, 0x8000000000000000),  // 32768
        value(0x400E, 0x8001000000000000),  // 32768.5
        value(0x401D, 0xFFFFFFFF00000000),  // 2^31 - 0.5
        value(0x401E, 0x8000000000000000),  // 2^31
        value(0x401E, 0x8000000080000000),  // 2^31 + 0.5
        value(0x403E, 0x8000000000000000),  // 2^63
        value(0x403E, 0xFFFFFFFFFFFFFFFF),
        value(0x403D, 0xFFFFFFFFFFFFFFFF),
        value(0x43FE, 0xFFFFFFFFFFFFF800),  // greatest double
        value(0x43FE, 0xFFFFFFFFFFFFFC00),  // ... and half a place more
        value(0x43FE, 0xFFFFFFFFFFFFFBFF),
        value(0x43FF, 0x8000000000000000),
        value(0x3C01, 0x8000000000000000),  // least normal double
        value(0x3C00, 0xFFFFFFFFFFFFF800),
        value(0x3BCD, 0x8000000000000000),  // least denormal double
        value(0x3BCC, 0x8000000000000000),
        value(0x3BCC, 0x8000000000000001),
        value(0x407E, 0xFFFFFF0000000000),  // greatest single
        value(0x407E, 0xFFFFFF8000000000),
        value(0x3F81, 0x8000000000000000),  // least normal single
        value(0x3F6A, 0x8000000000000000),  // least denormal single
        value(0x3F69, 0x8000000000000000),
        value(0x3F69, 0xC000000000000000),
        value(0x7FFF, 0x8000000000000000),  // infinity
        value(0x7FFF, 0xC000000000000000),  // quiet NaNs
        value(0x7FFF, 0xC000000000000001),
        value(0x7FFF, 0xE123456789ABCDEF),
        value(0x7FFF, 0xA000000000000000),  // signalling NaNs
        value(0x7FFF, 0x8000000000000001),
        value(0x7FFF, 0x4000000000000000),  // pseudo-NaN
        value(0x7FFF, 0x0000000000000000),  // pseudo-infinity
        value(0x3FFF, 0x4000000000000000),  // unnormal
        value(0x4040, 0x8000000000000000),
        value(0x4080, 0xC90FDAA22168C235),
        value(0x1FFF, 0xFFFFFFFFFFFFFFFF),  // either side of the fast paths' exponent range
        value(0x2000, 0x8000000000000000),
        value(0x5FFD, 0xFFFFFFFFFFFFFFFF),
        value(0x5FFE, 0x8000000000000000),
    };
    // Each value is followed by its negation, so a two-operand test that pairs the list with
    // itself meets all four combinations of signs, in both orders of the operands.
    std::vector<Extended> values;
    for (const auto& x : positives) {
        values.push_back(x);
        values.push_back(soft::negate(x));
    }
    return values;
}

// Patterns as they would lie in memory, for the loads alone: the edge test asks isLoad first, so
// the default case serves FromInt32. The floating-point lists hold zeros, denormals, the ends of
// the normal range, infinities, and quiet and signalling NaNs.
std::vector<std::uint64_t> edgeLoadBits(Operation operation)
{
    switch (operation) {
        case Operation::FromSingle:
            return {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00800000, 0x7F7FFFFF,
                    0x3F800000, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00001, 0x7F800001,
                    0x7FA00000, 0xFFBFFFFF, 0x00400000, 0x3FFFFFFF};
        case Operation::FromDouble:
            return {0x0000000000000000, 0x8000000000000000, 0x0000000000000001, 0x800FFFFFFFFFFFFF,
                    0x0010000000000000, 0x7FEFFFFFFFFFFFFF, 0x3FF0000000000000, 0x7FF0000000000000,
                    0xFFF0000000000000, 0x7FF8000000000000, 0xFFF8000000000001, 0x7FF0000000000001,
                    0x7FF4000000000000, 0x0008000000000000, 0x3FFFFFFFFFFFFFFF};
        default:
            return {0, 1, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x00010000, 0xFFFF8000, 12345678};
    }
}

// Holds no state; it only carries the operation under test to the three TEST_P bodies.
class SoftVsX87 : public ::testing::TestWithParam<OperationCase> {};

TEST_P(SoftVsX87, AgreesOnEdgeCases)
{
    const auto operation = GetParam().operation;
    Mismatches mismatches;
    const auto controls = oracle::maskedControlWords();
    if (isLoad(operation)) {
        for (const auto bits : edgeLoadBits(operation))
            for (const auto control : controls) mismatches.check(operation, {bits, 0}, {}, control);
    } else {
        const auto values = edgeValues();
        for (const auto& a : values) {
            if (oracle::takesTwoOperands(operation)) {
                // Pairs every value with every value, itself included, under each control word, so
                // one more entry in edgeValues adds two operands and lengthens this loop with the
                // square of the list.
                for (const auto& b : values)
                    for (const auto control : controls) mismatches.check(operation, a, b, control);
            } else {
                for (const auto control : controls) mismatches.check(operation, a, {}, control);
            }
        }
    }
    mismatches.report(GetParam().name);
}

// Seeded random operands, each under one of the control words.
long randomMismatches(Operation operation, std::uint64_t seed, long count, Mismatches& mismatches)
{
    oracle::OperandSource source(seed);
    const auto controls = oracle::maskedControlWords();
    for (long n = 0; n < count; ++n) {
        // The control word is drawn from the same source as the operands, before them. The seed
        // therefore fixes the whole run, and an added or reordered draw changes all the cases
        // after it.
        const auto control = controls[source.below(static_cast<int>(controls.size()))];
        if (isLoad(operation)) {
            mismatches.check(operation, {source.loadBits(operation), 0}, {}, control);
            continue;
        }
        const Extended a = source.any();
        // The partner is drawn from a, and for one-operand operations as well; check leaves it out
        // of the text for those.
        const Extended b = source.partner(a);
        mismatches.check(operation, a, b, control);
    }
    return mismatches.count;
}

TEST_P(SoftVsX87, AgreesOnRandomOperands)
{
    Mismatches mismatches;
    randomMismatches(GetParam().operation, 20261220, 200000, mismatches);
    mismatches.report(GetParam().name);
}

// Ten million random operand pairs per operation, spread over the cores (each thread has its
// own x87 state and its own software environment).
TEST_P(SoftVsX87, AgreesOnTenMillionRandomOperands)
{
    // Adds a failure when ctest runs this test outside its group, but doesn't stop it: the
    // operands are still tried.
    scheduling::expectScheduledIn({scheduling::tenMillionRuns});
#if defined(__SANITIZE_ADDRESS__)
    const long total = 1'000'000;  // a tenth under the sanitizers, which run ten times slower
#else
    const long total = 10'000'000;
#endif
    // hardware_concurrency may return 0 when the number is unknown; the lower bound of two also
    // keeps the division of the total below valid.
    const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
    // Sized before the first thread starts, so the elements never move and each thread writes only
    // to its own.
    std::vector<Mismatches> results(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            // t is captured by value because the loop goes on changing it. Each thread gets its
            // own seed, hence its own operands. The division drops a remainder: 10,000,000 over 12
            // threads is 833,333 each, 9,999,996 in all.
            randomMismatches(GetParam().operation, 7919 * (t + 1), total / threads, results[t]);
        });
    // All threads are joined before any result is read, and the expectations are then made on the
    // test's own thread.
    for (auto& worker : workers) worker.join();
    for (const auto& result : results) result.report(GetParam().name);
}

// The generator names the instances after the operations, as in
// ExactOperations/SoftVsX87.AgreesOnEdgeCases/Divide, instead of numbering them.
INSTANTIATE_TEST_SUITE_P(ExactOperations, SoftVsX87, ::testing::ValuesIn(exactOperations),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Quotients a hair's breadth from a rounding boundary, as the x87 rounds them: a = (m x b - e) /
// 2^w for an odd b, with m of w bits (65: the quotient next to half a unit; 64: next to a
// representable value) taken as e / b modulo 2^w, and a small e of either sign.
std::vector<std::pair<Extended, Extended>> nearBoundaryQuotients()
{
    using soft::U128;
    // Biased exponents: the quotient's is 0x3FFF + dividend - divisor, or one less when the
    // dividend has the smaller significand. 0x7FFE over 0x3FFE gives 0x7FFF or 0x7FFE, on either
    // side of overflow; 0x3FFF over 0x7FFE gives 0 or less, a denormal.
    struct Exponents {
        std::uint16_t dividend, divisor;
    };
    // Ordinary results, results at the top and bottom of the range and below it (denormal).
    static constexpr Exponents exponentPairs[] = {
        {0x3FFF, 0x3FFF},
        {0x4005, 0x3FF0},
        {0x7FFE, 0x3FFF},
        {0x7FFE, 0x3FFE},
        {0x3FFF, 0x7FFE},
        {0x0001, 0x3FFF},
        {0x3FFE, 0x7FFD},
        {0x0010, 0x4000},
    };
    oracle::OperandSource source(65);
    std::vector<std::pair<Extended, Extended>> pairs;
    while (pairs.size() < 40000) {
        // The lowest bit makes b odd, without which it has no inverse modulo a power of two; the
        // highest makes it a normal significand.
        const std::uint64_t b = source.bits() | 0x8000000000000001;
        U128 inverse = b;  // b x inverse = 1 modulo 2^128, by Newton's steps from 3 bits
        // An odd b is its own inverse modulo 8, and each step doubles the correct low bits: 3, 6,
        // 12, 24, 48, 96, 192. Five steps would stop short of 128.
        for (int n = 0; n < 6; ++n) inverse = inverse * (U128(2) - U128(b) * inverse);
        const int width = 64 + source.below(2);
        // Half of the draws give -3 to 3, the others a signed 20-bit number, -524288 to 524287.
        // Both are tiny beside 2^w, which the rounding of a below relies on.
        const std::int64_t e =
            source.below(2) ? source.below(7) - 3 : static_cast<std::int64_t>(source.bits()) >> 44;
        const U128 mask = (U128(1) << width) - U128(1);
        const U128 wideE = e < 0 ? U128(0) - U128(static_cast<std::uint64_t>(-e))
                                 : U128(static_cast<std::uint64_t>(e));
        // Now m x b = e modulo 2^w, so m x b - e divides exactly. With b = 2^63 + 1, w = 64 and e
        // = 1, the inverse modulo 2^64 is b itself, m is 2^63 + 1 and a becomes 2^62 + 1.
        const U128 m = (wideE * inverse) & mask;
        if (e == 0 || (m >> (width - 1)) == U128(0)) continue;  // m must have all w bits
        // floor(m x b / 2^w), from m x b / 2 in 128 bits.
        const U128 low = U128(static_cast<std::uint64_t>(m)) * b;
        // With w = 65 the full product can need 129 bits, so it is halved: the 65th bit of m adds
        // b x 2^63, the low 64 bits half of their own product.
        const U128 half = (U128((m >> 64) != U128(0) ? b : 0) << 63) + (low >> 1);
        // For a positive e the floor is already (m x b - e) / 2^w. For a negative one the product
        // lies just below a multiple of 2^w, and the floor is one too small.
        U128 a = (half >> (width - 1)) + U128(e < 0 ? 1 : 0);
        if ((a >> 64) != U128(0) || (a >> 62) == U128(0)) continue;
        // A normal significand needs its top bit set. Doubling a only doubles the quotient, so it
        // stays as close to its boundary: 2^62 + 1 becomes 2^63 + 2, and divided by 2^63 + 1 that
        // is just under 1 + 2^-63, a representable value.
        if ((a >> 63) == U128(0)) a = a << 1;
        const auto& exponents = exponentPairs[source.below(std::size(exponentPairs))];
        const std::uint16_t signs = source.below(2) ? 0x8000 : 0;
        pairs.emplace_back(value(exponents.dividend | signs, static_cast<std::uint64_t>(a)),
                           value(exponents.divisor | (source.below(2) ? 0x8000 : 0), b));
    }
    return pairs;
}

// Random operands hardly ever come this close to a boundary. Here a quotient off by the slightest
// amount rounds to the wrong neighbour under at least some of the rounding directions.
TEST(SoftDivide, RoundsQuotientsNextToABoundaryAsTheX87)
{
    Mismatches mismatches;
    for (const auto& [a, b] : nearBoundaryQuotients())
        for (const auto control : oracle::maskedControlWords())
            mismatches.check(Operation::Divide, a, b, control);
    mismatches.report("Divide");
}

TEST(SoftSquareRoot, RoundsRootsNextToABoundaryAsTheX87)
{
    Mismatches mismatches;
    for (const auto& a : oracle::nearBoundaryRoots(25, 40000))
        for (const auto control : oracle::maskedControlWords())
            mismatches.check(Operation::SquareRoot, a, {}, control);
    mismatches.report("SquareRoot");
}

// The constants as the x87 loads them, in every rounding direction, flags included.
TEST(SoftConstants, LoadAsOnTheX87InEveryRoundingDirection)
{
    struct Case {
        const char* name;
        soft::Extended (*load)();
    };
    // The order is tied to the indices given to the macro below: entry n is compared with
    // machine[n] and status[n].
    const Case cases[] = {
        {"fldz",   soft::zero    },
        {"fld1",   soft::one     },
        {"fldln2", soft::lnTwo   },
        {"fldl2e", soft::log2E   },
        {"fldl2t", soft::log2Ten },
        {"fldlg2", soft::log10Two},
        {"fldpi",  soft::pi      },
    };
    for (const auto control : oracle::maskedControlWords()) {
        Extended machine[7];
        std::uint16_t status[7];
// fninit clears the flags and fldcw then sets the rounding direction, so the status belongs to
// this one load. It is read before the store, which also pops the register and leaves the stack
// empty.
#define QUORIVN_X87_CONSTANT(n, instruction)                                                \
    asm volatile("fninit\n\tfldcw %[cw]\n\t" instruction "\n\tfnstsw %[sw]\n\tfstpt %[out]" \
                 : [out] "=m"(machine[n]), [sw] "=m"(status[n])                             \
                 : [cw] "m"(control))
        QUORIVN_X87_CONSTANT(0, "fldz");
        QUORIVN_X87_CONSTANT(1, "fld1");
        QUORIVN_X87_CONSTANT(2, "fldln2");
        QUORIVN_X87_CONSTANT(3, "fldl2e");
        QUORIVN_X87_CONSTANT(4, "fldl2t");
        QUORIVN_X87_CONSTANT(5, "fldlg2");
        QUORIVN_X87_CONSTANT(6, "fldpi");
#undef QUORIVN_X87_CONSTANT
        asm volatile("fninit");  // the platform's settings again (see soft_oracle.h)
        for (int n = 0; n < 7; ++n) {
            SCOPED_TRACE(::testing::Message() << cases[n].name << " under " << std::hex << control);
            // Reset for each constant, since flags raised by the one before would otherwise remain
            // in the status word.
            soft::initialize();
            soft::loadControlWord(control);
            EXPECT_EQ(oracle::hex(cases[n].load()), oracle::hex(machine[n]));
            // The low six bits are the exception flags. The rest of the word, such as the stack
            // top that the load has moved, is not compared.
            EXPECT_EQ(soft::statusWord() & 0x3F, status[n] & 0x3F);
        }
    }
}

}  // namespace

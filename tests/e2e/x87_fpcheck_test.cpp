/*
 * Makes test vectors by running each operation on the machine's x87 and expects fpcheck to accept
 * all of them. A table pairs the operation name given to fpcheck with the x87 operation and the
 * layout of its lines. Each test case draws operands from a seeded source, writes operands, result
 * and exception flags as one text line, and feeds the lines to the program in a single run. The
 * head of that same text must equal the stored vectors, so the seed, the order of draws and the
 * line format are all tied to the stored files.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/soft_float/extended.h"
#include "tests/e2e/fpcheck_run.h"
#include "tests/support/soft_oracle.h"

// fpcheck as its users run it: vectors made on the machine's x87, fed through the program; and
// the stored vectors that the machines without an x87 check are this machine's own.
namespace {

using oracle::Operation;
using soft::Extended;

constexpr std::uint16_t vectorControl = 0x037F;  // 64-bit precision, nearest, all masked

// The digits are a minimum width filled with zeros, so 0x1F in 8 digits gives "0000001F"; a wider
// value is not cut.
std::string hex(std::uint64_t value, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// Rearranges the x87 exception bits into the order of the vector lines: invalid with inexact gives
// 0x10 + 0x01, written "11". The x87's denormal-operand exception has no place in that order and
// is dropped.
std::string flagsOf(std::uint16_t status)
{
    unsigned flags = 0;
    if (status & soft::invalidFlag) flags |= 0x10;
    if (status & soft::zeroDivideFlag) flags |= 0x08;
    if (status & soft::overflowFlag) flags |= 0x04;
    if (status & soft::underflowFlag) flags |= 0x02;
    if (status & soft::inexactFlag) flags |= 0x01;
    return hex(flags, 2);
}

// FPREM1 on the x87 until the remainder is complete, the flags of every step together.
oracle::Outcome remainderOnX87(Extended a, Extended b)
{
    std::uint16_t flags = 0;
    for (;;) {
        const auto step = oracle::onX87(Operation::PartialRemainderNearest, a, b, vectorControl);
        // The mask keeps the six exception bits and leaves out the condition codes, which describe
        // one step only.
        flags |= step.status & 0x3F;
        a = step.value;
        // Condition 2 set means the reduction is only partial. The value so far then becomes the
        // next dividend against the same divisor; operands with far-apart exponents need several
        // steps.
        if (!(step.status & soft::condition2Bit)) return {a, flags};
    }
}

struct VectorCase {
    const char* operation;
    Operation machine;
    // Decides which operands a line shows and whether the result is written as an extended value,
    // raw bits or a 0 or 1.
    enum Shape { Binary, Unary, ToBits, FromBits, Comparison } shape;
    int bitsDigits;  // the width of a non-extended operand or result
};

// GoogleTest finds this by argument-dependent lookup and shows the operation's name as the
// parameter instead of its raw bytes.
void PrintTo(const VectorCase& c, std::ostream* out) { *out << c.operation; }

// Equality uses the quiet comparison because a quiet NaN must not raise invalid there, while the
// ordering comparisons do raise it.
const VectorCase vectorCases[] = {
    {"extF80_add",        Operation::Add,                     VectorCase::Binary,     0 },
    {"extF80_sub",        Operation::Subtract,                VectorCase::Binary,     0 },
    {"extF80_mul",        Operation::Multiply,                VectorCase::Binary,     0 },
    {"extF80_div",        Operation::Divide,                  VectorCase::Binary,     0 },
    {"extF80_rem",        Operation::PartialRemainderNearest, VectorCase::Binary,     0 },
    {"extF80_sqrt",       Operation::SquareRoot,              VectorCase::Unary,      0 },
    {"extF80_roundToInt", Operation::RoundToInteger,          VectorCase::Unary,      0 },
    {"extF80_to_i32",     Operation::ToInt32,                 VectorCase::ToBits,     8 },
    {"extF80_to_f32",     Operation::ToSingle,                VectorCase::ToBits,     8 },
    {"extF80_to_f64",     Operation::ToDouble,                VectorCase::ToBits,     16},
    {"i32_to_extF80",     Operation::FromInt32,               VectorCase::FromBits,   8 },
    {"f32_to_extF80",     Operation::FromSingle,              VectorCase::FromBits,   8 },
    {"f64_to_extF80",     Operation::FromDouble,              VectorCase::FromBits,   16},
    {"extF80_eq",         Operation::CompareQuiet,            VectorCase::Comparison, 0 },
    {"extF80_lt",         Operation::Compare,                 VectorCase::Comparison, 0 },
    {"extF80_le",         Operation::Compare,                 VectorCase::Comparison, 0 },
};

// One vector line, computed on the x87.
std::string vectorLine(const VectorCase& c, oracle::OperandSource& source)
{
    // Both operands are drawn before the shape is looked at, even where a line shows one or
    // neither. Leaving out a draw for some shape can change the operands that follow, and with
    // them the match with the stored vectors.
    const Extended a = source.any();
    const Extended b = source.partner(a);
    switch (c.shape) {
        case VectorCase::Binary: {
            const auto out = c.machine == Operation::PartialRemainderNearest
                                 ? remainderOnX87(a, b)
                                 : oracle::onX87(c.machine, a, b, vectorControl);
            return oracle::hex(a) + " " + oracle::hex(b) + " " + oracle::hex(out.value) + " " +
                   flagsOf(out.status);
        }
        case VectorCase::Unary: {
            const auto out = oracle::onX87(c.machine, a, {}, vectorControl);
            return oracle::hex(a) + " " + oracle::hex(out.value) + " " + flagsOf(out.status);
        }
        case VectorCase::ToBits: {
            const auto out = oracle::onX87(c.machine, a, {}, vectorControl);
            return oracle::hex(a) + " " + hex(out.value.significand, c.bitsDigits) + " " +
                   flagsOf(out.status);
        }
        case VectorCase::FromBits: {
            const std::uint64_t bits = source.loadBits(c.machine);
            // The pattern travels in the significand field with the other field zero; it is not an
            // extended value. A single 1.0 is the bits 3F800000, padded to 8 digits in the line.
            const auto out = oracle::onX87(c.machine, {bits, 0}, {}, vectorControl);
            return hex(bits, c.bitsDigits) + " " + oracle::hex(out.value) + " " +
                   flagsOf(out.status);
        }
        case VectorCase::Comparison: {
            const auto out = oracle::onX87(c.machine, a, b, vectorControl);
            // An unordered x87 comparison sets conditions 0, 2 and 3 together. Without this test
            // first, a NaN operand would count as both equal and less.
            const bool unordered = out.status & soft::condition2Bit;
            const bool equal = !unordered && (out.status & soft::condition3Bit);
            const bool less = !unordered && (out.status & soft::condition0Bit);
            const std::string op = c.operation;
            // Whatever is neither eq nor lt is taken as le, so another comparison in the table
            // needs its own branch here.
            const bool result = op == "extF80_eq"   ? equal
                                : op == "extF80_lt" ? less
                                                    : less || equal;
            return oracle::hex(a) + " " + oracle::hex(b) + " " + (result ? "1" : "0") + " " +
                   flagsOf(out.status);
        }
    }
    return "";
}

class FpcheckVectors : public ::testing::TestWithParam<VectorCase> {};

TEST_P(FpcheckVectors, AgreesWithEveryVectorOfTheMachine)
{
    // One source with a fixed seed serves all lines of a case, so every run produces the same
    // text.
    oracle::OperandSource source(1990);
    const int count = 20000;
    std::string input;
    for (int n = 0; n < count; ++n) input += vectorLine(GetParam(), source) + "\n";
    const FpcheckRun run = runFpcheck(GetParam().operation, input);
    EXPECT_EQ(run.exitCode, 0) << run.output.substr(0, 2000);
    // The exact text also catches lines that the program passed over or reported on besides the
    // count.
    EXPECT_EQ(run.output, std::to_string(count) + " passed, 0 failed\n");

    // The stored vectors are the first of the same: QUORIVN_WRITE_REFERENCE=1 writes them anew.
    std::size_t end = 0;
    // Each pass leaves the end just past a newline, so the part taken holds whole lines with their
    // last newline. The stored count must not exceed the lines made: a search that finds nothing
    // gives npos, and adding 1 wraps it to 0.
    for (std::size_t n = 0; n < storedVectorCount; ++n) end = input.find('\n', end) + 1;
    const std::string first = input.substr(0, end);
    // The temporary stream is closed at the end of its statement, so the new file is complete
    // before the comparison below.
    if (const char* write = std::getenv("QUORIVN_WRITE_REFERENCE"); write && *write == '1')
        std::ofstream(storedVectorPath(GetParam().operation)) << first;
    EXPECT_EQ(storedVectors(GetParam().operation), first);
}

// The operation names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Operations, FpcheckVectors, ::testing::ValuesIn(vectorCases),
                         [](const auto& info) { return std::string(info.param.operation); });

}  // namespace

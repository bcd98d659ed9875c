#include "host/x87_errors.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/float_unit.h"
#include "support/x87_extras.h"
#include "support/x87_unit.h"
#include "tests/support_lib/run_settings.h"

namespace {

class X87ErrorTest : public RunSettings {};

using Real = X87Unit::Real;

Real real(double d) { return X87Unit::fromDouble(d); }

int destructorsRun = 0;
struct CountsDestruction {
    ~CountsDestruction() { ++destructorsRun; }
};

// A routine with locals that need cleaning up between the fault and the catch.
__attribute__((noinline)) double divideWithLocals(double x, double y)
{
    const std::string text(64, 'x');  // on the heap: a leak would show under the sanitizer
    CountsDestruction counted;
    const double quotient = X87Unit::toDouble(real(x) / real(y));
    return quotient + static_cast<double>(text.size());
}

TEST_F(X87ErrorTest, AnErrorLeavesTheRunsSettingsAnEmptyStackAndNoFlags)
{
    struct Case {
        const char* name;
        void (*operation)();
    };
    const Case cases[] = {
        {"DivisionByZero", [] { (void)X87Unit::toDouble(real(1) / real(0)); }     },
        {"Invalid",        [] { (void)X87Unit::toDouble(real(0) / real(0.0)); }   },
        {"SquareRoot",     [] { (void)X87Unit::squareRoot(real(-1)); }            },
        {"PowerOverflow",  [] { (void)X87Unit::raisePower(real(2), real(20000)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.operation(), RuntimeError);
        EXPECT_EQ(x87::controlWord() & ~0x40, floatControl);  // bit 6 is reserved, reads 1
        EXPECT_EQ(x87::statusWord() & 0x388D, 0);             // no unmasked flag, no summary, top 0
    }
}

TEST_F(X87ErrorTest, ErrorUnwindsThroughLocalsAndLeavesTheUnitUsable)
{
    destructorsRun = 0;
    for (int round = 0; round < 100; ++round) {
        EXPECT_THROW(divideWithLocals(1, 0), RuntimeError);
        EXPECT_EQ(divideWithLocals(3, 4), 64.75);
    }
    EXPECT_EQ(destructorsRun, 200);
}

TEST_F(X87ErrorTest, RepeatedFaultsDoNotFillTheRegisterStack)
{
    // Eight leaked registers would turn the next load into a stack fault.
    for (int round = 0; round < 20; ++round) {
        EXPECT_THROW(X87Unit::toDouble(real(2) * (real(1) / real(0))), RuntimeError);
    }
    const Real sum = real(1) + real(2) + real(3) + real(4) + real(5) + real(6) + real(7) + real(8);
    EXPECT_EQ(X87Unit::toDouble(sum), 36);
}

TEST(X87ErrorNumber, MapsExceptionsToErrors)
{
    struct Case {
        int signalCode;
        std::uint16_t statusWord;
        std::uint16_t opcode;
        ErrorNumber expected;
    };
    const Case cases[] = {
        {FPE_FLTDIV, 0x0084, 0x6F9,       ErrorNumber::DivisionByZero     },
        {FPE_FLTOVF, 0x0088, 0x4C9,       ErrorNumber::Overflow           },
        {FPE_FLTINV, 0x0081, 0x6F9,       ErrorNumber::Overflow           },
        {FPE_FLTINV, 0x0081, fsqrtOpcode, ErrorNumber::IllegalFunctionCall},
        {FPE_FLTINV, 0x00C1, 0x1C0,       ErrorNumber::IllegalFunctionCall}, // stack fault
        {FPE_FLTINV, 0x02C1, 0x1C0,       ErrorNumber::IllegalFunctionCall}, // stack overflow
        {FPE_INTDIV, 0,      0,           ErrorNumber::DivisionByZero     },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.signalCode << " status " << c.statusWord
                                          << " opcode " << c.opcode);
        EXPECT_EQ(x87ErrorNumber(c.signalCode, c.statusWord, c.opcode), c.expected);
    }
}

// Only a floating-point fault in the arithmetic's own thread is a run-time error; a SIGFPE sent
// from outside, raised by another thread, or an integer fault ends the program as a signal.
TEST(X87ErrorSignal, OnlyFloatingPointFaultsOfTheArithmeticThread)
{
    struct Case {
        int signalCode;
        bool fromArithmeticThread;
        bool expected;
    };
    const Case cases[] = {
        {FPE_FLTDIV, true,  true },
        {FPE_FLTOVF, true,  true },
        {FPE_FLTINV, true,  true },
        {FPE_FLTUND, true,  true },
        {FPE_FLTRES, true,  true },
        {FPE_FLTSUB, true,  true },
        {FPE_FLTDIV, false, false},
        {FPE_FLTINV, false, false},
        {FPE_INTDIV, true,  false},
        {FPE_INTOVF, true,  false},
        {SI_USER,    true,  false},
        {SI_TKILL,   true,  false},
        {SI_QUEUE,   true,  false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "code " << c.signalCode << " thread " << c.fromArithmeticThread);
        EXPECT_EQ(isX87ErrorSignal(c.signalCode, c.fromArithmeticThread), c.expected);
    }
}

}  // namespace

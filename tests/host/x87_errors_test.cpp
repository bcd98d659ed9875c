#include "host/x87_errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <string>

#include "support/float_unit.h"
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

TEST_F(X87ErrorTest, EachExceptionBecomesItsRuntimeError)
{
    struct Case {
        const char* name;
        double (*operation)();
        ErrorNumber expected;
    };
    const Case cases[] = {
        {"OneByZero",            [] { return X87Unit::toDouble(real(1) / real(0)); },
         ErrorNumber::DivisionByZero                                                                                            },
        {"NegativeByZero",       [] { return X87Unit::toDouble(real(-3) / real(0)); },
         ErrorNumber::DivisionByZero                                                                                            },
        {"ZeroByZero",           [] { return X87Unit::toDouble(real(0) / real(0)); },                      ErrorNumber::Overflow},
        {"InfinityMinusItself",
         [] {
             const Real big = real(HUGE_VAL);
             return X87Unit::toDouble(big - big);
         },                                                                                                ErrorNumber::Overflow},
        {"ProductBeyondDouble",  [] { return X87Unit::toDouble(real(1e300) * real(1e300)); },
         ErrorNumber::Overflow                                                                                                  },
        {"PowerBeyondExtended",
         [] { return X87Unit::toDouble(X87Unit::raisePower(real(2), real(20000))); },
         ErrorNumber::Overflow                                                                                                  },
        {"SquareRootOfMinusOne", [] { return X87Unit::toDouble(X87Unit::squareRoot(real(-1))); },
         ErrorNumber::IllegalFunctionCall                                                                                       },
        {"IntegerOutOfRange",    [] { return double(X87Unit::toInteger(real(40000))); },
         ErrorNumber::Overflow                                                                                                  },
        {"LogOfZero",            [] { return X87Unit::toDouble(X87Unit::naturalLog(real(0))); },
         ErrorNumber::IllegalFunctionCall                                                                                       },
        {"LogOfNegative",        [] { return X87Unit::toDouble(X87Unit::naturalLog(real(-2))); },
         ErrorNumber::IllegalFunctionCall                                                                                       },
        {"NegativeToFraction",
         [] { return X87Unit::toDouble(X87Unit::raisePower(real(-2), real(0.5))); },
         ErrorNumber::IllegalFunctionCall                                                                                       },
        {"ZeroToNegative",       [] { return X87Unit::toDouble(X87Unit::raisePower(real(0), real(-1))); },
         ErrorNumber::IllegalFunctionCall                                                                                       },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const double result = c.operation();
            ADD_FAILURE() << "no error, result " << result;
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number, c.expected) << error.text();
            EXPECT_NE(error.codeAddress, nullptr);
        }
        // The unit goes on with the run's settings, an empty stack and no flags left.
        EXPECT_EQ(x87::controlWord() & ~0x40, floatControl);  // bit 6 is reserved, reads 1
        EXPECT_EQ(x87::statusWord() & 0x388D, 0);             // no unmasked flag, no summary, top 0
        EXPECT_EQ(X87Unit::toDouble(real(1) / real(4)), 0.25);
        EXPECT_EQ(X87Unit::toDouble(X87Unit::squareRoot(real(2.25))), 1.5);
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

__attribute__((noinline)) const void* placeOfFirstDivision()
{
    try {
        X87Unit::toDouble(real(1) / real(0));
    } catch (const RuntimeError& error) {
        return error.codeAddress;
    }
    return nullptr;
}

__attribute__((noinline)) const void* placeOfSecondDivision()
{
    try {
        X87Unit::toDouble(real(2) / real(0));
    } catch (const RuntimeError& error) {
        return error.codeAddress;
    }
    return nullptr;
}

TEST_F(X87ErrorTest, ErrorIsPlacedAtTheCallingCode)
{
    // Each statement that divides has a place of its own, inside the routine that divides.
    const void* first = placeOfFirstDivision();
    const void* second = placeOfSecondDivision();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    const auto inside = [](const void* place, const void* routine) {
        const auto offset =
            reinterpret_cast<std::uintptr_t>(place) - reinterpret_cast<std::uintptr_t>(routine);
        return offset < 4096;  // the routine itself, not the primitive it called
    };
    EXPECT_TRUE(inside(first, reinterpret_cast<const void*>(&placeOfFirstDivision)));
    EXPECT_TRUE(inside(second, reinterpret_cast<const void*>(&placeOfSecondDivision)));
    EXPECT_EQ(placeOfFirstDivision(), first);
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

TEST_F(X87ErrorTest, MaskedExceptionsAreNotReported)
{
    // Underflow and inexact results are masked; denormal operands are computed on.
    EXPECT_EQ(X87Unit::toDouble(real(1e-300) * real(1e-300)), 0);
    EXPECT_EQ(X87Unit::toDouble(real(1) / real(3)), 1.0 / 3.0);
    EXPECT_GT(X87Unit::toDouble(real(5e-324) * real(2)), 0);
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

#include "support/soft_unit.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support/float_unit.h"
#include "support/runtime_error.h"
#include "tests/support_lib/run_settings.h"

namespace {

template <typename Unit>
class FloatErrors : public RunSettings {
};
TYPED_TEST_SUITE(FloatErrors, BackEnds);

// The error a computation raises, if any.
std::optional<ErrorNumber> errorOf(const std::function<void()>& computation)
{
    try {
        computation();
    } catch (const RuntimeError& error) {
        return error.number;
    }
    return std::nullopt;
}

TYPED_TEST(FloatErrors, UnmaskedExceptionsBecomeTheirRuntimeErrors)
{
    using Unit = TypeParam;
    using Real = typename Unit::Real;
    const auto n = [](std::int16_t i) { return Unit::fromInteger(i); };
    const Real huge = Unit::fromDouble(1e300) * Unit::fromDouble(1e300) * Unit::fromDouble(1e300);
    const Real infinity = Unit::fromDouble(__builtin_inf());
    const Real half = Unit::fromDouble(0.5);
    Real denormal = Unit::fromDouble(1e-300);  // to 1e-4800, then below the extended normals
    for (int square = 0; square < 4; ++square) denormal = denormal * denormal;
    denormal = denormal * Unit::fromDouble(1e-140);
    struct Case {
        const char* name;
        std::function<void()> computation;
        ErrorNumber number;
    };
    // One row per error: the lambdas do not fit the aligned form clang-format wants.
    // clang-format off
    const Case cases[] = {
        {"DivisionByZero",       [&] { (void)(n(1) / n(0)); },                         ErrorNumber::DivisionByZero},
        {"ZeroOverZero",         [&] { (void)(n(0) / n(0)); },                         ErrorNumber::Overflow},
        {"InfinityMinusItself",  [&] { (void)(infinity - infinity); },                 ErrorNumber::Overflow},
        {"SquareRootOfNegative", [&] { (void)Unit::squareRoot(n(-4)); },               ErrorNumber::IllegalFunctionCall},
        {"ProductOverflows",     [&] { (void)(huge * huge * huge * huge * huge * huge); }, ErrorNumber::Overflow},
        {"StoreOverflowsDouble", [&] { (void)Unit::toDouble(huge); },                  ErrorNumber::Overflow},
        {"StoreOverflowsSingle", [&] { (void)Unit::toSingle(Unit::fromDouble(1e39)); }, ErrorNumber::Overflow},
        {"IntegerOutOfRange",    [&] { (void)Unit::toInteger(Unit::fromDouble(32767.5)); }, ErrorNumber::Overflow},
        {"LogOfZero",            [&] { (void)Unit::naturalLog(n(0)); },                ErrorNumber::IllegalFunctionCall},
        {"LogOfNegative",        [&] { (void)Unit::naturalLog(n(-1)); },               ErrorNumber::IllegalFunctionCall},
        {"LogOfDenormal",        [&] { (void)Unit::naturalLog(denormal); },            ErrorNumber::IllegalFunctionCall},
        {"LogOfInfinity",        [&] { (void)Unit::naturalLog(infinity); },            ErrorNumber::IllegalFunctionCall},
        {"NegativeBaseFraction", [&] { (void)Unit::raisePower(n(-2), half); },         ErrorNumber::IllegalFunctionCall},
        {"ZeroBaseNegative",     [&] { (void)Unit::raisePower(n(0), n(-1)); },        ErrorNumber::IllegalFunctionCall},
        {"PowerBeyondRange",     [&] { (void)Unit::raisePower(n(2), n(20000)); },     ErrorNumber::Overflow},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(c.computation), c.number);
        Unit::reset();
    }
}

TYPED_TEST(FloatErrors, MaskedExceptionsGiveTheirDefaultResults)
{
    using Unit = TypeParam;
    const auto tiny = Unit::fromDouble(1e-300);
    std::optional<ErrorNumber> error;
    double underflowed = -1;
    error = errorOf([&] { underflowed = Unit::toDouble(tiny * tiny); });
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(underflowed, 0.0);
    float rounded = 0;
    error = errorOf([&] { rounded = Unit::toSingle(Unit::fromDouble(0.1)); });
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(rounded, 0.1f);
    EXPECT_EQ(Unit::toDouble(Unit::fromDouble(4e-320) + Unit::fromInteger(0)), 4e-320);
}

TYPED_TEST(FloatErrors, PrimitivesGiveExactValuesWhereThereAreSome)
{
    using Unit = TypeParam;
    const auto n = [](std::int16_t i) { return Unit::fromInteger(i); };
    EXPECT_EQ(Unit::toDouble(Unit::raisePower(n(2), n(10))), 1024.0);
    EXPECT_EQ(Unit::toDouble(Unit::raisePower(n(-2), n(3))), -8.0);
    EXPECT_EQ(Unit::toDouble(Unit::raisePower(n(-2), n(2))), 4.0);
    EXPECT_EQ(Unit::toDouble(Unit::raisePower(n(0), n(0))), 1.0);
    EXPECT_EQ(Unit::toDouble(Unit::raisePower(n(0), n(3))), 0.0);
    EXPECT_EQ(Unit::toDouble(Unit::naturalLog(n(1))), 0.0);
    EXPECT_EQ(Unit::toDouble(Unit::floorOf(Unit::fromDouble(-2.5))), -3.0);
    EXPECT_EQ(Unit::toDouble(Unit::floorOf(Unit::fromDouble(2.5))), 2.0);
    EXPECT_EQ(Unit::toInteger(Unit::fromDouble(2.5)), 2);
    EXPECT_EQ(Unit::toInteger(Unit::fromDouble(3.5)), 4);
    EXPECT_EQ(Unit::toInteger(Unit::fromDouble(-32768.4)), -32768);
    EXPECT_EQ(Unit::toDouble(Unit::squareRoot(n(-0) - n(0))), 0.0);
    // The step rounding down leaves the run's own rounding in force.
    EXPECT_EQ(Unit::toInteger(Unit::fromDouble(1.5)), 2);
}

TEST(SoftUnit, LeavesTheRunsControlWordInForce)
{
    SoftUnit::reset();
    EXPECT_EQ(soft::controlWord(), floatControl);
    (void)SoftUnit::floorOf(SoftUnit::fromDouble(-0.5));
    EXPECT_EQ(soft::controlWord(), floatControl);
    EXPECT_EQ(errorOf([] { (void)(SoftUnit::fromInteger(1) / SoftUnit::fromInteger(0)); }),
              ErrorNumber::DivisionByZero);
    SoftUnit::reset();
    EXPECT_EQ(soft::statusWord(), 0);
}

// The exception is delivered before the operation completes: an unmasked invalid operation
// stores nothing, and a masked one records its flag and goes on with the default result.
TEST(SoftUnit, UnmaskedExceptionArrivesBeforeTheResult)
{
    SoftUnit::reset();
    SoftReal result{soft::one()};
    EXPECT_EQ(errorOf([&] { result = SoftUnit::fromInteger(0) / SoftUnit::fromInteger(0); }),
              ErrorNumber::Overflow);
    EXPECT_EQ(result.value, soft::one());
    soft::loadControlWord(floatControl | soft::invalidFlag);
    result = SoftUnit::fromInteger(0) / SoftUnit::fromInteger(0);
    EXPECT_EQ(result.value, soft::defaultNaN);
    EXPECT_EQ(soft::statusWord() & 0x3F, soft::invalidFlag);
    soft::initialize();
}

}  // namespace

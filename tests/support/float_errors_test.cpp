#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support/float_unit.h"
#include "support/hardware_unit.h"
#include "support/runtime_error.h"
#include "support/soft_unit.h"
#include "tests/support_lib/raised_error.h"
#include "tests/support_lib/run_settings.h"

// The run-time errors of the arithmetic, the same on every unit: which error each failing
// operation raises, what stays masked, and the place a report names.
namespace {

template <typename Unit>
class FloatErrors : public RunSettings {
};
TYPED_TEST_SUITE(FloatErrors, BackEnds);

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
        {"NegativeByZero",       [&] { (void)(n(-3) / n(0)); },                        ErrorNumber::DivisionByZero},
        {"ZeroOverZero",         [&] { (void)(n(0) / n(0)); },                         ErrorNumber::Overflow},
        {"InfinityMinusItself",  [&] { (void)(infinity - infinity); },                 ErrorNumber::Overflow},
        {"SquareRootOfNegative", [&] { (void)Unit::squareRoot(n(-4)); },               ErrorNumber::IllegalFunctionCall},
        {"ProductOverflows",     [&] { (void)(huge * huge * huge * huge * huge * huge); }, ErrorNumber::Overflow},
        {"StoreOverflowsDouble", [&] { (void)Unit::toDouble(huge); },                  ErrorNumber::Overflow},
        {"ProductBeyondDouble",  [&] { (void)Unit::toDouble(Unit::fromDouble(1e300) * Unit::fromDouble(1e300)); }, ErrorNumber::Overflow},
        {"StoreOverflowsSingle", [&] { (void)Unit::toSingle(Unit::fromDouble(1e39)); }, ErrorNumber::Overflow},
        {"IntegerJustOutOfRange", [&] { (void)Unit::toInteger(Unit::fromDouble(32767.5)); }, ErrorNumber::Overflow},
        {"IntegerFarOutOfRange", [&] { (void)Unit::toInteger(Unit::fromDouble(40000)); }, ErrorNumber::Overflow},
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
        EXPECT_EQ(raisedError(c.computation), c.number);
        // The unit goes on: sound results, and an invalid operation that is no square root is
        // "Overflow" again.
        EXPECT_EQ(Unit::toDouble(n(1) / n(4)), 0.25);
        EXPECT_EQ(Unit::toDouble(Unit::squareRoot(Unit::fromDouble(2.25))), 1.5);
        EXPECT_EQ(raisedError([&] { (void)(n(0) / n(0)); }), ErrorNumber::Overflow);
    }
}

TYPED_TEST(FloatErrors, MaskedExceptionsGiveTheirDefaultResults)
{
    using Unit = TypeParam;
    const auto tiny = Unit::fromDouble(1e-300);
    double underflowed = -1;
    EXPECT_EQ(raisedError([&] { underflowed = Unit::toDouble(tiny * tiny); }), std::nullopt);
    EXPECT_EQ(underflowed, 0.0);
    float rounded = 0;
    EXPECT_EQ(raisedError([&] { rounded = Unit::toSingle(Unit::fromDouble(0.1)); }), std::nullopt);
    EXPECT_EQ(rounded, 0.1f);
    EXPECT_EQ(Unit::toDouble(Unit::fromInteger(1) / Unit::fromInteger(3)), 1.0 / 3.0);
    // Denormal operands are computed on.
    EXPECT_EQ(Unit::toDouble(Unit::fromDouble(4e-320) + Unit::fromInteger(0)), 4e-320);
    EXPECT_GT(Unit::toDouble(Unit::fromDouble(5e-324) * Unit::fromInteger(2)), 0);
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

// Failing statements, each in a routine of its own, one per way an error arises: an exception
// of an operation, of a store, of a step deep inside a primitive, and an argument a primitive
// refuses before it computes. Each keeps its result, as a program's statement does, so that
// the call is no jump out of the routine.
volatile double kept = 0;

template <typename Unit>
[[gnu::noinline]] void divideByZero()
{
    kept = Unit::toDouble(Unit::fromInteger(1) / Unit::fromInteger(0));
}

template <typename Unit>
[[gnu::noinline]] void storeOutOfRange()
{
    kept = Unit::toInteger(Unit::fromDouble(40000));
}

template <typename Unit>
[[gnu::noinline]] void powerBeyondRange()
{
    kept = Unit::toDouble(Unit::raisePower(Unit::fromInteger(2), Unit::fromInteger(20000)));
}

template <typename Unit>
[[gnu::noinline]] void squareRootOfNegative()
{
    kept = Unit::toDouble(Unit::squareRoot(Unit::fromInteger(-1)));
}

template <typename Unit>
[[gnu::noinline]] void logarithmOfZero()
{
    kept = Unit::toDouble(Unit::naturalLog(Unit::fromInteger(0)));
}

template <typename Unit>
[[gnu::noinline]] void twoDivisions(std::int16_t failing)
{
    const auto one = Unit::fromInteger(1);
    const auto first = one / Unit::fromInteger(failing == 1 ? 0 : 1);
    kept = Unit::toDouble(first / Unit::fromInteger(failing == 2 ? 0 : 1));
}

TYPED_TEST(FloatErrors, PlacedAtTheStatementThatFailed)
{
    using Unit = TypeParam;
    struct Case {
        const char* name;
        void (*statement)();
    };
    const Case cases[] = {
        {"DivisionByZero",       &divideByZero<Unit>        },
        {"StoreOutOfRange",      &storeOutOfRange<Unit>     },
        {"PowerBeyondRange",     &powerBeyondRange<Unit>    },
        {"SquareRootOfNegative", &squareRootOfNegative<Unit>},
        {"LogarithmOfZero",      &logarithmOfZero<Unit>     },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = raisedBy(c.statement);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(placedIn(error->codeAddress, reinterpret_cast<const void*>(c.statement)));
        // The same statement, the same place.
        EXPECT_EQ(raisedBy(c.statement)->codeAddress, error->codeAddress);
    }
    // Two statements of one routine, two places.
    const auto first = raisedBy([] { twoDivisions<Unit>(1); });
    const auto second = raisedBy([] { twoDivisions<Unit>(2); });
    ASSERT_TRUE(first && second);
    const auto routine = reinterpret_cast<const void*>(&twoDivisions<Unit>);
    EXPECT_TRUE(placedIn(first->codeAddress, routine));
    EXPECT_TRUE(placedIn(second->codeAddress, routine));
    EXPECT_NE(first->codeAddress, second->codeAddress);
}

// One statement on either unit, as the program's routines are: the source is the same, and the
// run's unit decides which instructions carry it out.
template <typename Unit>
[[gnu::always_inline]] inline void failingStatement()
{
    kept = Unit::toDouble(Unit::fromInteger(7) / Unit::fromInteger(0));
}

[[gnu::noinline]] std::optional<RuntimeError> runFailingStatement(FloatUnit unit)
{
    try {
        if (unit == FloatUnit::Hardware) {
            failingStatement<HardwareUnit>();
        } else {
            failingStatement<SoftUnit>();
        }
    } catch (const RuntimeError& error) {
        return error;
    }
    return std::nullopt;
}

class ErrorPlaceTest : public RunSettings {};

TEST_F(ErrorPlaceTest, TheSameStatementIsPlacedInTheSameRoutineOnBothUnits)
{
    const auto routine = reinterpret_cast<const void*>(&runFailingStatement);
    for (const FloatUnit unit : {FloatUnit::Hardware, FloatUnit::Software}) {
        SCOPED_TRACE(unit == FloatUnit::Hardware ? "hardware" : "software");
        const auto error = runFailingStatement(unit);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->number, ErrorNumber::DivisionByZero);
        EXPECT_TRUE(placedIn(error->codeAddress, routine));
    }
}

}  // namespace

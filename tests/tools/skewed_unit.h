#pragma once

#include <cstdint>

#include "support/soft_unit.h"

// The software unit with one fault put in on purpose: the square root of pass 100 comes out a
// little large, as a wrong implementation might. Everything else is the software unit's.
inline constexpr std::int16_t skewedPass = 100;

struct SkewedUnit : SoftUnit {
    static Real squareRoot(Real x)
    {
        const Real root = SoftUnit::squareRoot(x);
        if (!(x == fromInteger(skewedPass) * fromSingle(1.363577f))) return root;
        return root * fromDouble(1 + 1e-12);
    }
};

static_assert(FloatBackEnd<SkewedUnit>);

#pragma once

#include <concepts>
#include <cstdint>

// What a floating-point back end offers the routines that compute: an 80-bit extended number
// type with the four operations and comparisons, exact widening from the program's stored types,
// rounding stores, and the kernel's primitives. Every operation honours floatControl; an
// unmasked exception becomes a RuntimeError before the operation completes.
// clang-format off
template <class Unit>
concept FloatBackEnd = requires(typename Unit::Real x, typename Unit::Real y, std::int16_t i,
                                float f, double d) {
    { Unit::fromInteger(i) } -> std::same_as<typename Unit::Real>;
    { Unit::fromSingle(f) } -> std::same_as<typename Unit::Real>;
    { Unit::fromDouble(d) } -> std::same_as<typename Unit::Real>;
    { x + y } -> std::same_as<typename Unit::Real>;
    { x - y } -> std::same_as<typename Unit::Real>;
    { x * y } -> std::same_as<typename Unit::Real>;
    { x / y } -> std::same_as<typename Unit::Real>;
    { x < y } -> std::convertible_to<bool>;
    { x > y } -> std::convertible_to<bool>;
    { x <= y } -> std::convertible_to<bool>;
    { x >= y } -> std::convertible_to<bool>;
    { x == y } -> std::convertible_to<bool>;
    { Unit::squareRoot(x) } -> std::same_as<typename Unit::Real>;
    // ln 2 x log2(x) in one step; outside positive finite normals: "Illegal function call".
    { Unit::naturalLog(x) } -> std::same_as<typename Unit::Real>;
    // 2^(exponent x log2(base)), the product in one step.
    { Unit::raisePower(x, y) } -> std::same_as<typename Unit::Real>;
    // Rounded to an integer toward minus infinity, for this one step.
    { Unit::floorOf(x) } -> std::same_as<typename Unit::Real>;
    { Unit::toSingle(x) } -> std::same_as<float>;
    { Unit::toDouble(x) } -> std::same_as<double>;
    // Nearest, ties to even; out of range: "Overflow".
    { Unit::toInteger(x) } -> std::same_as<std::int16_t>;
    // Empties the register stack, clears the exception flags and loads floatControl.
    Unit::reset();
};
// clang-format on

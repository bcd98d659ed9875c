#include <cmath>

#include "support/soft_float/extended.h"
#include "support/soft_float/internal.h"

namespace soft {

using namespace detail;

namespace {

// floor(sqrt(n)) for n in [2^126, 2^128): a double estimate, one Newton step carried in double
// (its error is far below one), then an exact correction by the remainder.
std::uint64_t integerSquareRoot(U128 n, U128& remainder)
{
    const auto top = static_cast<std::uint64_t>(n >> 64);
    const double estimate = std::sqrt(static_cast<double>(top)) * 4294967296.0;
    std::uint64_t root = estimate >= 18446744073709551615.0 ? ~std::uint64_t{0}
                                                            : static_cast<std::uint64_t>(estimate);
    const auto error = static_cast<I128>(n - U128(root) * root);
    const double correction = static_cast<double>(static_cast<std::int64_t>(error >> 32)) *
                              4294967296.0 / (2.0 * estimate);
    const auto step = static_cast<std::int64_t>(correction);
    U128 candidate = static_cast<U128>(static_cast<I128>(root) + step);
    if (candidate > ~std::uint64_t{0}) candidate = ~std::uint64_t{0};
    root = static_cast<std::uint64_t>(candidate);
    while (U128(root) * root > n) --root;
    while (root != ~std::uint64_t{0} && U128(root + 1) * (root + 1) <= n) ++root;
    remainder = n - U128(root) * root;
    return root;
}

}  // namespace

namespace detail {

Extended squareRootGeneral(Extended a)
{
    std::uint16_t flags = 0;
    const bool sign = signOf(a);
    if (!isNormal(a) || sign) [[unlikely]] {
        const auto kind = classify(a);
        if (kind == Class::Unsupported) return finish(defaultNaN, invalidFlag);
        if (kind == Class::QuietNaN || kind == Class::SignalingNaN) {
            const Extended result = propagateNaN(a, flags);
            return finish(result, flags);
        }
        if (kind == Class::Zero) return a;
        flags |= denormalFlags(a);
        if (sign) return finish(defaultNaN, flags | invalidFlag);
        if (kind == Class::Infinity) return a;
    }
    auto [exponent, significand] = normalized(a);
    // a = significand x 2^(exponent - 63); the radicand takes one more factor of two when that
    // power is odd, so that it lies in [2^126, 2^128) and its root has 64 bits.
    const int extra = (exponent & 1) ? 64 : 63;
    const U128 radicand = U128(significand) << extra;
    U128 remainder;
    const std::uint64_t root = integerSquareRoot(radicand, remainder);
    // The root is never exactly halfway: above half exactly when the remainder exceeds the root.
    U128 exact = U128(root) << 64;
    if (remainder > root) exact |= U128(1) << 63;
    if (remainder) exact |= 1;
    return roundPackWith({false, 63 + (exponent - 63 - extra) / 2, exact}, controlledPrecision(),
                         flags);
}

void squareRootGeneralInto(Extended a, Extended& result) { result = squareRootGeneral(a); }

}  // namespace detail

}  // namespace soft

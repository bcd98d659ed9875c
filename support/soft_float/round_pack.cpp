/*
 * Turns an exact result, held as a 128-bit significand and an exponent, into a rounded extended
 * value and tracks the exceptions met on the way. Flags gather in a word passed along by reference
 * while propagateNaN or roundToFormat works; roundPackWith then packs the result and hands both to
 * finish. signalExceptions records flags in the thread's environment and calls the installed
 * handler for those left unmasked.
 */
#include "support/soft_float/extended.h"
#include "support/soft_float/internal.h"

namespace soft {

constinit thread_local Environment currentEnvironment{};

namespace {

// Shared by all threads, unlike the environment; while null, an unmasked exception only sets
// status bits.
ExceptionHandler exceptionHandler = nullptr;

}  // namespace

void initialize() { currentEnvironment = Environment{}; }

void setExceptionHandler(ExceptionHandler handler) { exceptionHandler = handler; }

void signalExceptions(std::uint16_t flags)
{
    auto& env = currentEnvironment;
    env.status |= flags;
    // A set control bit masks its exception: flags 0x21 under control 0x20 leave 0x01.
    const std::uint16_t unmasked = flags & ~env.control & 0x3F;
    if (unmasked) {
        // Set before the call, so the status is complete even if the handler does not return.
        env.status |= errorSummaryBit;
        if (exceptionHandler) exceptionHandler(unmasked);
    }
}

namespace detail {

// At least one operand must be a NaN, since the last line returns b whenever a is not one.
Extended propagateNaN(Extended a, Extended b, std::uint16_t& flags)
{
    const bool nanA = isNaN(a);
    const bool nanB = isNaN(b);
    const bool signalingA = isSignalingNaN(a);
    const bool signalingB = isSignalingNaN(b);
    if (signalingA || signalingB) flags |= invalidFlag;
    if (nanA && nanB) {
        if (signalingA != signalingB) return signalingA ? b : a;
        if (a.significand != b.significand) return quieted(a.significand > b.significand ? a : b);
        // Equal significands: the positive one.
        return quieted(signOf(a) ? b : a);
    }
    return quieted(nanA ? a : b);
}

Rounded roundToFormat(const Unpacked& exact, const Format& format, Rounding rounding,
                      std::uint16_t control, std::uint16_t& flags)
{
    Rounded result{exact.sign, false, false, 0, 0};
    U128 significand = exact.significand;
    if (!significand) return result;
    // Puts the leading one at bit 127, so the value is significand x 2^(exponent - 127).
    const int shift = leadingZeros128(significand);
    significand <<= shift;
    const int exponent = exact.exponent - shift;

    const auto roundsUp = [&](U128 kept, bool roundBit, bool sticky) {
        return roundsAwayFromZero(rounding, exact.sign, (kept & 1) != 0, roundBit, sticky);
    };

    int lastPlace = exponent - (format.precision - 1);
    bool tiny = false;
    if (exponent < format.minExponent) {
        tiny = true;
        // Tininess after rounding: just below the normals, rounding at the format's precision
        // with unbounded exponent may carry into the least normal.
        if (exponent == format.minExponent - 1) {
            const int dropped = 128 - format.precision;
            const U128 kept = significand >> dropped;
            const bool roundBit = ((significand >> (dropped - 1)) & 1) != 0;
            const bool sticky = (significand << (129 - dropped)) != 0;
            if (kept == (U128(1) << format.precision) - 1 && roundsUp(kept, roundBit, sticky))
                tiny = false;
        }
        const int denormalLastPlace = format.minExponent - (format.storedPrecision - 1);
        // Once clamped, the last place stops falling with the exponent, so smaller values keep
        // fewer bits.
        if (lastPlace < denormalLastPlace) lastPlace = denormalLastPlace;
    }

    // Number of low bits to discard: 64 for an unclamped precision of 64, 75 for 53. At 128 the
    // leading one itself becomes the round bit; beyond that the value is under half a last place.
    const int dropped = lastPlace - exponent + 127;
    U128 kept;
    bool roundBit;
    bool sticky;
    if (dropped > 128) {
        kept = 0;
        roundBit = false;
        sticky = true;
    } else if (dropped == 128) {
        kept = 0;
        roundBit = true;
        sticky = (significand << 1) != 0;
    } else {
        kept = significand >> dropped;
        roundBit = ((significand >> (dropped - 1)) & 1) != 0;
        sticky = (significand << (129 - dropped)) != 0;
    }
    const bool inexact = roundBit || sticky;
    if (roundsUp(kept, roundBit, sticky)) ++kept;
    if (inexact) flags |= inexactFlag;
    // An exact tiny result raises underflow only when that exception is unmasked.
    if (tiny && (inexact || !(control & underflowFlag))) flags |= underflowFlag;
    if (!kept) return result;

    // Measured after rounding, as a carry may add a bit: 64 ones become 2^64, length 65, and the
    // exponent rises by one.
    const int length = 128 - leadingZeros128(kept);
    const int resultExponent = lastPlace + length - 1;
    if (resultExponent > format.maxExponent) {
        flags |= overflowFlag | inexactFlag;
        // Overflow rounds to infinity where anything beyond the largest value would round up.
        const bool toInfinity = roundsAwayFromZero(rounding, exact.sign, true, true, true);
        if (toInfinity) {
            result.infinite = true;
        } else {
            result.exponent = format.maxExponent;
            result.significand = ~std::uint64_t{0} << (64 - format.precision);
        }
        return result;
    }
    if (resultExponent >= format.minExponent) {
        result.exponent = resultExponent;
        result.significand = length <= 64 ? static_cast<std::uint64_t>(kept << (64 - length))
                                          : static_cast<std::uint64_t>(kept >> (length - 64));
    } else {
        result.denormal = true;
        result.exponent = format.minExponent;
        // Aligns to a lowest bit worth 2^(minExponent - 63); a clamped last place with a
        // storedPrecision of 53 shifts by 11.
        result.significand =
            static_cast<std::uint64_t>(kept << (lastPlace - (format.minExponent - 63)));
    }
    return result;
}

Extended roundPackWith(const Unpacked& exact, int precision, std::uint16_t flags)
{
    const auto& env = currentEnvironment;
    const Rounded rounded =
        roundToFormat(exact, extendedFormat(precision), rounding(), env.control, flags);
    return finish(packExtended(rounded), flags);
}

}  // namespace detail

}  // namespace soft

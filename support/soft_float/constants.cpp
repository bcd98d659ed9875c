#include "support/soft_float/extended.h"
#include "support/soft_float/internal.h"

namespace soft {

namespace {

// A constant as the x87 loads it: its first 64 bits, and one more when the bits beyond round up
// in the current direction (all the irrational ones are positive and lie above their
// truncation).
struct Constant {
    std::uint16_t signExponent;
    std::uint64_t truncated;
    bool nearestRoundsUp;
};

Extended load(const Constant& c)
{
    bool up = false;
    switch (rounding()) {
        case Rounding::Nearest:
            up = c.nearestRoundsUp;
            break;
        case Rounding::Up:
            up = true;
            break;
        case Rounding::Down:
        case Rounding::TowardZero:
            break;
    }
    return {c.truncated + up, c.signExponent};
}

}  // namespace

Extended zero() { return {}; }
Extended one() { return {detail::integerBit, exponentBias}; }
// ln 2 = 0.B17217F7D1CF79AB C9E3B398...
Extended lnTwo() { return load({0x3FFE, 0xB17217F7D1CF79AB, true}); }
// log2 e = 1.71547652B82FE177 7D0FFDA0... as B8AA3B295C17F0BB BE87FED0... x 2^-63
Extended log2E() { return load({0x3FFF, 0xB8AA3B295C17F0BB, true}); }
// log2 10 = D49A784BCD1B8AFE 492BF6FF... x 2^-62
Extended log2Ten() { return load({0x4000, 0xD49A784BCD1B8AFE, false}); }
// log10 2 = 9A209A84FBCFF798 8F8959AC... x 2^-65
Extended log10Two() { return load({0x3FFD, 0x9A209A84FBCFF798, true}); }
// pi = C90FDAA22168C234 C4C6628B... x 2^-62
Extended pi() { return load({0x4000, 0xC90FDAA22168C234, true}); }

}  // namespace soft

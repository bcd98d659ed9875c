#include "support/soft_float/extras.h"
#include "support/soft_float/internal.h"

namespace soft {

using detail::loadConstant;

Extended zero() { return {}; }
// log2 e = 1.71547652B82FE177 7D0FFDA0... as B8AA3B295C17F0BB BE87FED0... x 2^-63
Extended log2E() { return loadConstant(0x3FFF, 0xB8AA3B295C17F0BB, true); }
// log2 10 = D49A784BCD1B8AFE 492BF6FF... x 2^-62
Extended log2Ten() { return loadConstant(0x4000, 0xD49A784BCD1B8AFE, false); }
// log10 2 = 9A209A84FBCFF798 8F8959AC... x 2^-65
Extended log10Two() { return loadConstant(0x3FFD, 0x9A209A84FBCFF798, true); }
// pi = C90FDAA22168C234 C4C6628B... x 2^-62
Extended pi() { return loadConstant(0x4000, 0xC90FDAA22168C234, true); }

}  // namespace soft

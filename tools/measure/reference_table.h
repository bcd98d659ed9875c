#pragma once

#include <array>
#include <string>
#include <string_view>

#include "bench/kernel.h"

namespace measure {

inline constexpr int passCount = kernel::lastPass - kernel::firstPass + 1;

// The five texts a pass prints, exactly as printed (sign place in front, a space behind):
// the pass index I, then Test 1 to Test 4.
inline constexpr int textsPerPass = 5;
using PassTexts = std::array<std::string, textsPerPass>;
using ReferenceTable = std::array<PassTexts, passCount>;

// "I", "Test 1" ... "Test 4".
std::string_view textName(int text);

// Reads the table's text form: comment lines starting with "#", then one line per pass, passes
// 2 to 200 in order, of the pass number and the five texts between double quotes, separated by
// tabs. False, with the reason, on anything else.
bool parseReferenceTable(std::string_view source, ReferenceTable& table, std::string& whyNot);

// The table checked in beside its generator, built into the tool.
const ReferenceTable& kernelReference();

}  // namespace measure

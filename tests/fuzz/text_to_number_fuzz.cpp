#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "console/formatting.h"
#include "console/number_list.h"
#include "support/runtime_error.h"
#include "tests/fuzz/decimal_oracle.h"
#include "tests/fuzz/fuzz_require.h"

// textToNumber and the decimal scan under it on arbitrary text: the value is the one an
// independent reading gives (strtod on the number's blank-free characters), "Overflow" exactly
// when that is beyond the double range, and the scan ends right after the number's characters.
namespace {

bool sameDouble(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::size_t nonBlankLength(std::string_view text)
{
    std::size_t length = 0;
    for (const char c : text) length += !decimal_oracle::isBlank(c);
    return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto reading = decimal_oracle::readNumber(text);
    const std::optional<double> expected = decimal_oracle::valueOf(reading);

    std::optional<double> value;
    try {
        value = textToNumber(text);
    } catch (const RuntimeError& error) {
        FUZZ_REQUIRE(error.number == ErrorNumber::Overflow);
    }
    FUZZ_REQUIRE(value.has_value() == expected.has_value());
    if (value) FUZZ_REQUIRE(sameDouble(*value, *expected));

    const DecimalScan scan = scanDecimal(text);
    FUZZ_REQUIRE(scan.end <= text.size());
    FUZZ_REQUIRE(scan.hasDigits == reading.hasDigits);
    FUZZ_REQUIRE(nonBlankLength(text.substr(0, scan.end)) == reading.taken);
    FUZZ_REQUIRE(scan.overflow == !expected.has_value());
    return 0;
}

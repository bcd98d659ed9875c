#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "console/number_list.h"
#include "support/runtime_error.h"
#include "tests/fuzz/decimal_oracle.h"
#include "tests/fuzz/fuzz_require.h"

// The number list on arbitrary records (the input cut at each "|"): every read gives what an
// independent reading of the items gives, a value or "Overflow" or "Syntax error", and after
// the last item "Out of DATA"; a raised error leaves the position, so the next read raises it
// again; a rewind starts the same reads over.
namespace {

// What one read gives: a value, or the error it raises.
struct Outcome {
    std::optional<ErrorNumber> error;
    std::uint32_t valueBits = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome valueOutcome(float value) { return {std::nullopt, std::bit_cast<std::uint32_t>(value)}; }
Outcome errorOutcome(ErrorNumber error) { return {error, 0}; }

bool isBlankText(std::string_view text)
{
    for (const char c : text)
        if (!decimal_oracle::isBlank(c)) return false;
    return true;
}

std::size_t nonBlankLength(std::string_view text)
{
    std::size_t length = 0;
    for (const char c : text) length += !decimal_oracle::isBlank(c);
    return length;
}

// One item between commas, which must be a number and nothing else.
Outcome itemOutcome(std::string_view item)
{
    const auto reading = decimal_oracle::readNumber(item);
    if (!reading.hasDigits || reading.taken != nonBlankLength(item))
        return errorOutcome(ErrorNumber::SyntaxError);
    const auto value = decimal_oracle::valueOf(reading);
    // Our machines' singles are IEEE ones: the conversion of a value beyond them is infinite.
    if (!value || std::isinf(static_cast<float>(*value)))
        return errorOutcome(ErrorNumber::Overflow);
    return valueOutcome(static_cast<float>(*value));
}

// The reads the records should give, up to the first error.
std::vector<Outcome> expectedReads(const std::vector<std::string_view>& records)
{
    std::vector<Outcome> reads;
    for (const auto record : records) {
        if (isBlankText(record)) continue;
        std::size_t start = 0;
        for (;;) {
            const auto comma = record.find(',', start);
            const auto item = record.substr(start, comma - start);
            reads.push_back(itemOutcome(item));
            if (reads.back().error) return reads;
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }
    reads.push_back(errorOutcome(ErrorNumber::OutOfData));
    return reads;
}

Outcome read(NumberList& list)
{
    try {
        return valueOutcome(list.read());
    } catch (const RuntimeError& error) {
        return errorOutcome(error.number);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> records;
    for (std::size_t start = 0;;) {
        const auto bar = text.find('|', start);
        records.push_back(text.substr(start, bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }

    const std::vector<Outcome> expected = expectedReads(records);
    NumberList list{std::span<const std::string_view>(records)};
    for (int pass = 0; pass < 2; ++pass) {
        for (const Outcome& outcome : expected) FUZZ_REQUIRE(read(list) == outcome);
        FUZZ_REQUIRE(read(list) == expected.back());  // the error again: the position stayed
        list.rewind();
    }
    return 0;
}

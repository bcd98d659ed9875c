// fpcheck OPERATION: checks test vectors against the software unit. Each line of standard input
// holds the operands, the expected result and the expected flags in hexadecimal, separated by
// spaces; every line is computed at 64-bit precision, rounding to nearest even, with every
// exception masked. Disagreements are printed, then "N passed, N failed". Exit code 0 when all
// pass, 1 when any fails, 2 on bad input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/soft_float/extended.h"

namespace {

// The widths of the vector fields, in hexadecimal digits.
enum class Kind { Extended, Single, Double, Int32, Boolean };

int digitsOf(Kind kind)
{
    switch (kind) {
        case Kind::Extended:
            return 20;
        case Kind::Single:
            return 8;
        case Kind::Double:
            return 16;
        case Kind::Int32:
            return 8;
        case Kind::Boolean:
            return 1;
    }
    return 0;
}

const char* nameOf(Kind kind)
{
    switch (kind) {
        case Kind::Extended:
            return "an extended value (20 hex digits)";
        case Kind::Single:
            return "a single (8 hex digits)";
        case Kind::Double:
            return "a double (16 hex digits)";
        case Kind::Int32:
            return "an int32 (8 hex digits)";
        case Kind::Boolean:
            return "a comparison result (0 or 1)";
    }
    return "";
}

// A field's value: up to 80 bits, the top 16 apart for an extended value.
struct Field {
    std::uint64_t low = 0;
    std::uint16_t high = 0;
};

soft::Extended extendedOf(const Field& f) { return {f.low, f.high}; }

struct OperationShape {
    const char* name;
    std::vector<Kind> operands;
    Kind result;
};

const OperationShape operations[] = {
    {"extF80_add",        {Kind::Extended, Kind::Extended}, Kind::Extended},
    {"extF80_sub",        {Kind::Extended, Kind::Extended}, Kind::Extended},
    {"extF80_mul",        {Kind::Extended, Kind::Extended}, Kind::Extended},
    {"extF80_div",        {Kind::Extended, Kind::Extended}, Kind::Extended},
    {"extF80_rem",        {Kind::Extended, Kind::Extended}, Kind::Extended},
    {"extF80_sqrt",       {Kind::Extended},                 Kind::Extended},
    {"extF80_roundToInt", {Kind::Extended},                 Kind::Extended},
    {"extF80_to_i32",     {Kind::Extended},                 Kind::Int32   },
    {"extF80_to_f32",     {Kind::Extended},                 Kind::Single  },
    {"extF80_to_f64",     {Kind::Extended},                 Kind::Double  },
    {"i32_to_extF80",     {Kind::Int32},                    Kind::Extended},
    {"f32_to_extF80",     {Kind::Single},                   Kind::Extended},
    {"f64_to_extF80",     {Kind::Double},                   Kind::Extended},
    {"extF80_eq",         {Kind::Extended, Kind::Extended}, Kind::Boolean },
    {"extF80_lt",         {Kind::Extended, Kind::Extended}, Kind::Boolean },
    {"extF80_le",         {Kind::Extended, Kind::Extended}, Kind::Boolean },
};

// The vector flags from the x87's: 10 invalid, 08 divide by zero, 04 overflow, 02 underflow,
// 01 inexact. The denormal-operand flag has no place in them.
unsigned vectorFlags(std::uint16_t status)
{
    unsigned flags = 0;
    if (status & soft::invalidFlag) flags |= 0x10;
    if (status & soft::zeroDivideFlag) flags |= 0x08;
    if (status & soft::overflowFlag) flags |= 0x04;
    if (status & soft::underflowFlag) flags |= 0x02;
    if (status & soft::inexactFlag) flags |= 0x01;
    return flags;
}

// The result of one line, as its field.
Field compute(const std::string_view name, const std::vector<Field>& in)
{
    using namespace soft;
    const auto ext = [](Extended x) { return Field{x.significand, x.signExponent}; };
    const auto bits = [](std::uint64_t b) { return Field{b, 0}; };
    if (name == "extF80_add") return ext(add(extendedOf(in[0]), extendedOf(in[1])));
    if (name == "extF80_sub") return ext(subtract(extendedOf(in[0]), extendedOf(in[1])));
    if (name == "extF80_mul") return ext(multiply(extendedOf(in[0]), extendedOf(in[1])));
    if (name == "extF80_div") return ext(divide(extendedOf(in[0]), extendedOf(in[1])));
    if (name == "extF80_rem") return ext(remainder(extendedOf(in[0]), extendedOf(in[1])));
    if (name == "extF80_sqrt") return ext(squareRoot(extendedOf(in[0])));
    if (name == "extF80_roundToInt") return ext(roundToInteger(extendedOf(in[0])));
    if (name == "extF80_to_i32")
        return bits(static_cast<std::uint32_t>(toInt32(extendedOf(in[0]))));
    if (name == "extF80_to_f32") return bits(toSingleBits(extendedOf(in[0])));
    if (name == "extF80_to_f64") return bits(toDoubleBits(extendedOf(in[0])));
    if (name == "i32_to_extF80") return ext(fromInt32(static_cast<std::int32_t>(in[0].low)));
    if (name == "f32_to_extF80") return ext(fromSingleBits(static_cast<std::uint32_t>(in[0].low)));
    if (name == "f64_to_extF80") return ext(fromDoubleBits(in[0].low));
    // eq is the quiet comparison; lt and le signal invalid on any NaN.
    const Extended a = extendedOf(in[0]);
    const Extended b = extendedOf(in[1]);
    if (name == "extF80_eq") return bits(compare(a, b, Signaling::Quiet) == Ordering::Equal);
    const Ordering ordering = compare(a, b, Signaling::Ordered);
    if (name == "extF80_lt") return bits(ordering == Ordering::Less);
    return bits(ordering == Ordering::Less || ordering == Ordering::Equal);
}

bool parseHex(const std::string& text, int digits, Field& field)
{
    if (static_cast<int>(text.size()) != digits) return false;
    field = {};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            return false;
        field.high = static_cast<std::uint16_t>((field.high << 4) | (field.low >> 60));
        field.low = (field.low << 4) | static_cast<unsigned>(value);
    }
    return true;
}

std::string format(const Field& field, Kind kind)
{
    char text[32];
    switch (kind) {
        case Kind::Extended:
            std::snprintf(text, sizeof text, "%04X%016llX", field.high,
                          static_cast<unsigned long long>(field.low));
            break;
        case Kind::Single:
        case Kind::Int32:
            std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(field.low));
            break;
        case Kind::Double:
            std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(field.low));
            break;
        case Kind::Boolean:
            std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(field.low));
            break;
    }
    return text;
}

[[noreturn]] void badInput(long lineNumber, const std::string& why)
{
    std::cerr << "fpcheck: line " << lineNumber << ": " << why << "\n";
    std::exit(2);
}

int usage()
{
    std::cerr << "usage: fpcheck OPERATION < vectors\noperations:";
    for (const auto& op : operations) std::cerr << " " << op.name;
    std::cerr << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return usage();
    const OperationShape* operation = nullptr;
    for (const auto& op : operations)
        if (std::string_view(argv[1]) == op.name) operation = &op;
    if (!operation) {
        std::cerr << "fpcheck: unknown operation \"" << argv[1] << "\"\n";
        return usage();
    }

    long passed = 0;
    long failed = 0;
    long lineNumber = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        ++lineNumber;
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) fields.push_back(word);
        if (fields.empty()) continue;
        const std::size_t expectedCount = operation->operands.size() + 2;
        if (fields.size() != expectedCount)
            badInput(lineNumber, "expected " + std::to_string(expectedCount) + " fields, found " +
                                     std::to_string(fields.size()));
        std::vector<Field> operands(operation->operands.size());
        for (std::size_t i = 0; i < operands.size(); ++i)
            if (!parseHex(fields[i], digitsOf(operation->operands[i]), operands[i]))
                badInput(lineNumber, "operand " + std::to_string(i + 1) + " \"" + fields[i] +
                                         "\" is not " + nameOf(operation->operands[i]));
        Field expected;
        const std::string& resultText = fields[operands.size()];
        if (!parseHex(resultText, digitsOf(operation->result), expected) ||
            (operation->result == Kind::Boolean && expected.low > 1))
            badInput(lineNumber, "result \"" + resultText + "\" is not " + nameOf(operation->result));
        Field expectedFlags;
        const std::string& flagsText = fields.back();
        if (!parseHex(flagsText, 2, expectedFlags) || expectedFlags.low > 0x1F)
            badInput(lineNumber, "flags \"" + flagsText + "\" are not two hex digits up to 1F");

        soft::initialize();  // 64-bit precision, nearest, all masked
        const Field result = compute(operation->name, operands);
        const unsigned flags = vectorFlags(soft::statusWord());
        const bool same = result.low == expected.low && result.high == expected.high;
        if (same && flags == expectedFlags.low) {
            ++passed;
            continue;
        }
        ++failed;
        char flagText[8];
        std::snprintf(flagText, sizeof flagText, "%02X", flags);
        std::cout << "line " << lineNumber << ": " << line << ": got "
                  << format(result, operation->result) << " " << flagText << "\n";
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    return failed ? 1 : 0;
}

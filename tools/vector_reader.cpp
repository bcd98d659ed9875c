/*
 * Turns lines of hexadecimal text into test vectors for one floating-point operation, and values
 * back into text. The operation's shape drives the reading: it says how many operands a line must
 * have and of which kind, and the kind gives the exact number of digits. VectorReader::next takes
 * lines until one has fields, checks every field through parseHex, and gives a vector, the end of
 * the input or a bad line with its reason. The reader holds only the current line and vector, so
 * the next call overwrites both.
 */
#include "tools/vector_reader.h"

#include <cstdio>
#include <sstream>

namespace fpcheck {

// These widths are exact, not upper limits: parseHex refuses a field with a digit more or less. An
// extended value has 4 digits for the high part and 16 for the low.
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

// The widths in these texts repeat those of digitsOf and have to be changed together with them.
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

namespace {

// The operands stand in the order in which a line gives them. The table lives as long as the
// program, so a reader may keep a reference to one of its entries.
const OperationShape operationTable[] = {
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

}  // namespace

std::span<const OperationShape> operations() { return operationTable; }

// A wrong length leaves field untouched, while a wrong character leaves the digits read so far in
// it, so field is of use only after true.
bool parseHex(std::string_view text, int digits, Field& field)
{
    if (static_cast<int>(text.size()) != digits) return false;
    field = {};
    for (const char c : text) {
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            return false;
        // The digit leaving the top of low moves into high, which must happen before low is
        // shifted. For 3FFF8000000000000000, low holds 3FFF800000000000 after 16 digits; the last
        // four push 3FFF into high and leave 8000000000000000 in low.
        field.high = static_cast<std::uint16_t>((field.high << 4) | (field.low >> 60));
        field.low = (field.low << 4) | static_cast<unsigned>(value);
    }
    return true;
}

// Writes what parseHex reads back for the same kind, with leading zeros kept. Only an extended
// value uses high; the other kinds print low alone.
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

// Both arguments are kept by reference and must outlive the reader.
VectorReader::VectorReader(std::istream& input, const OperationShape& operation)
    : input_(input), operation_(operation)
{
}

// vector() is valid only after Status::Vector, since a bad line may have filled it in part. Blank
// lines are passed over but counted, so that lineNumber() agrees with the input.
VectorReader::Status VectorReader::next()
{
    std::vector<std::string> fields;
    while (fields.empty()) {
        bool tooLong = false;
        if (!readLine(tooLong)) return Status::End;
        ++lineNumber_;
        if (tooLong) return bad("longer than " + std::to_string(maximumLineBytes) + " bytes");
        std::istringstream words(line_);
        for (std::string word; words >> word;) fields.push_back(word);
    }
    // Two more than the operands, for the result and the flags: a line for extF80_add has 4
    // fields, one for extF80_sqrt has 3.
    const std::size_t expectedCount = operation_.operands.size() + 2;
    if (fields.size() != expectedCount)
        return bad("expected " + std::to_string(expectedCount) + " fields, found " +
                   std::to_string(fields.size()));

    vector_.operands.assign(operation_.operands.size(), Field{});
    for (std::size_t i = 0; i < vector_.operands.size(); ++i)
        if (!parseHex(fields[i], digitsOf(operation_.operands[i]), vector_.operands[i]))
            return bad("operand " + std::to_string(i + 1) + " \"" + fields[i] + "\" is not " +
                       nameOf(operation_.operands[i]));
    const std::string& resultText = fields[vector_.operands.size()];
    // One hexadecimal digit can be as high as F, so a comparison result needs the further limit of
    // 1.
    if (!parseHex(resultText, digitsOf(operation_.result), vector_.result) ||
        (operation_.result == Kind::Boolean && vector_.result.low > 1))
        return bad("result \"" + resultText + "\" is not " + nameOf(operation_.result));
    Field flags;
    const std::string& flagsText = fields.back();
    // Two digits reach FF, but the five flags together make 1F; 20 is therefore refused although
    // it parses.
    if (!parseHex(flagsText, 2, flags) || flags.low > 0x1F)
        return bad("flags \"" + flagsText + "\" are not two hex digits up to 1F");
    vector_.flags = static_cast<unsigned>(flags.low);
    return Status::Vector;
}

// Reads from the stream's buffer directly, byte by byte, so that the length is checked before a
// byte is stored.
bool VectorReader::readLine(bool& tooLong)
{
    line_.clear();
    std::streambuf* in = input_.rdbuf();
    for (;;) {
        const int c = in->sbumpc();
        // A last line without a newline still counts; the call after it finds nothing and reports
        // the end.
        if (c == std::char_traits<char>::eof()) return !line_.empty();
        if (c == '\n') return true;
        // Tested after the newline, so a line of exactly maximumLineBytes is accepted and only one
        // byte more makes it too long.
        if (line_.size() == maximumLineBytes) {
            tooLong = true;
            return true;
        }
        line_.push_back(static_cast<char>(c));
    }
}

VectorReader::Status VectorReader::bad(std::string why)
{
    why_ = std::move(why);
    return Status::BadInput;
}

}  // namespace fpcheck

#include "console/number_list.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "support/runtime_error.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isBlankText(std::string_view text)
{
    for (const char c : text)
        if (!isBlank(c)) return false;
    return true;
}

// Beyond this an exponent only says "overflow" or "underflow"; keeping it bounded keeps the
// text handed to the converter short.
constexpr int exponentLimit = 100000;

// The smallest magnitude that rounds beyond the largest single: halfway between it and 2^128,
// where rounding to nearest even goes up.
constexpr double singleOverflowBound = 0x1.ffffffp+127;

bool fitsSingle(double value) { return std::fabs(value) < singleOverflowBound; }

}  // namespace

DecimalScan scanDecimal(std::string_view text, std::size_t start)
{
    DecimalScan scan;
    std::size_t pos = start;
    const auto skipBlanks = [&] {
        while (pos < text.size() && isBlank(text[pos])) ++pos;
    };

    skipBlanks();
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }

    // The digits without the blanks between them, as the converter wants them. Short numbers
    // stay within the string's own small buffer.
    std::string mantissa;
    bool sawPoint = false;
    bool sawNonzero = false;
    int leadingPlace = 0;  // the first nonzero digit stands for 10^(leadingPlace - 1)
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (isDigit(c)) {
            scan.hasDigits = true;
            if (c != '0') sawNonzero = true;
            if (!sawPoint && sawNonzero) ++leadingPlace;
            if (sawPoint && !sawNonzero) --leadingPlace;
            mantissa += c;
        } else if (c == '.' && !sawPoint) {
            sawPoint = true;
            mantissa += c;
        } else if (!isBlank(c)) {
            break;
        }
    }

    int exponent = 0;
    if (scan.hasDigits && pos < text.size() &&
        (text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' || text[pos] == 'd')) {
        ++pos;
        skipBlanks();
        bool negativeExponent = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negativeExponent = text[pos] == '-';
            ++pos;
        }
        for (; pos < text.size(); ++pos) {
            const char c = text[pos];
            if (isDigit(c)) {
                if (exponent < exponentLimit) exponent = exponent * 10 + (c - '0');
            } else if (!isBlank(c)) {
                break;
            }
        }
        if (negativeExponent) exponent = -exponent;
    }
    scan.end = pos;
    if (!scan.hasDigits || !sawNonzero) {
        scan.value = negative ? -0.0 : 0.0;
        return scan;
    }

    if (exponent != 0) {
        mantissa += 'e';
        mantissa += std::to_string(exponent);
    }
    double magnitude = 0;
    const auto result =
        std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large cannot be held.
        if (static_cast<long>(leadingPlace) + exponent > 0) {
            scan.overflow = true;
            return scan;
        }
        magnitude = 0;
    }
    scan.value = negative ? -magnitude : magnitude;
    return scan;
}

NumberList::NumberList(std::initializer_list<std::string_view> records) : records_(records) {}

NumberList::NumberList(std::span<const std::string_view> records)
    : records_(records.begin(), records.end())
{
}

float NumberList::read() { return read(callerPlace()); }

float NumberList::read(const void* place)
{
    // Work on a copy of the position, so that a raised error leaves the list as it was.
    std::size_t record = record_;
    std::size_t position = position_;
    // A blank record holds no numbers.
    while (record < records_.size() && position == 0 && isBlankText(records_[record])) ++record;
    if (record >= records_.size()) raiseRuntimeErrorAt(ErrorNumber::OutOfData, place);

    const std::string_view text = records_[record];
    const DecimalScan scan = scanDecimal(text, position);
    if (!scan.hasDigits) raiseRuntimeErrorAt(ErrorNumber::SyntaxError, place);
    const bool recordEnds = scan.end == text.size();
    if (!recordEnds && text[scan.end] != ',') raiseRuntimeErrorAt(ErrorNumber::SyntaxError, place);
    // Checked before the conversion: converting a value a single cannot hold is undefined, and
    // would fault on a unit that traps overflow.
    if (scan.overflow || !fitsSingle(scan.value)) raiseRuntimeErrorAt(ErrorNumber::Overflow, place);
    const auto value = static_cast<float>(scan.value);

    if (recordEnds) {
        record_ = record + 1;
        position_ = 0;
    } else {
        record_ = record;
        position_ = scan.end + 1;
    }
    return value;
}

void NumberList::rewind()
{
    record_ = 0;
    position_ = 0;
}

namespace {

// The character codes of the main screen's two coded lines.
NumberList programList{
    "81,117,111,114,105,118,97,110,101,32,66,101,110,99,104",
    "32,56,48,45,98,105,116,32,120,56,55,32,116,101,115,116",
};

}  // namespace

float readListNumber() { return programList.read(callerPlace()); }

void rewindNumberList() { programList.rewind(); }

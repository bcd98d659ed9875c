#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

// An independent reading of the decimal number syntax, for the fuzz targets to compare with:
// it drops the blanks first (the syntax skips them anywhere in a number), takes the longest
// start that is a number, and hands that to the C library's strtod.
namespace decimal_oracle {

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct Reading {
    std::string number;     // the number's characters without blanks, exponent letter as "e"
    std::size_t taken = 0;  // characters of the blank-free text that make the number
    bool hasDigits = false;
    bool negative = false;
};

// The number at the start of the text, read from its blank-free form.
inline Reading readNumber(std::string_view text)
{
    std::string compact;
    for (const char c : text)
        if (!isBlank(c)) compact += c;

    Reading reading;
    std::size_t at = 0;
    if (at < compact.size() && (compact[at] == '+' || compact[at] == '-')) {
        reading.negative = compact[at] == '-';
        ++at;
    }
    bool point = false;
    for (; at < compact.size(); ++at) {
        if (isDigit(compact[at])) {
            reading.hasDigits = true;
        } else if (compact[at] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!reading.hasDigits) {
        reading.taken = at;
        return reading;
    }
    reading.number = compact.substr(0, at);
    if (at < compact.size() &&
        std::string_view("eEdD").find(compact[at]) != std::string_view::npos) {
        reading.number += 'e';
        ++at;
        if (at < compact.size() && (compact[at] == '+' || compact[at] == '-')) {
            reading.number += compact[at];
            ++at;
        }
        while (at < compact.size() && isDigit(compact[at])) reading.number += compact[at++];
    }
    reading.taken = at;
    return reading;
}

// The value of a reading; nothing when it is beyond the double range.
inline std::optional<double> valueOf(const Reading& reading)
{
    if (!reading.hasDigits) return reading.negative ? -0.0 : 0.0;
    errno = 0;
    const double value = std::strtod(reading.number.c_str(), nullptr);
    if (errno == ERANGE && (value == HUGE_VAL || value == -HUGE_VAL)) return std::nullopt;
    return value;
}

}  // namespace decimal_oracle

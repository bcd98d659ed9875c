#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/text_screen.h"
#include "host/clock.h"

// The standard number text of a value, held without touching the heap: a sign position
// (space or "-") and the digits, no trailing space. At most 22 characters
// (" 1.23456789012346D+15").
class NumberText {
public:
    static constexpr int capacity = 32;

    std::string_view view() const { return {chars_, length_}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    void append(char c) { chars_[length_++] = c; }
    void append(std::string_view s)
    {
        std::memcpy(chars_ + length_, s.data(), s.size());
        length_ = static_cast<std::uint8_t>(length_ + s.size());
    }

private:
    char chars_[capacity];
    std::uint8_t length_ = 0;
};

// The standard number text: a 16-bit integer in full, a single to 7 and a double to 15
// significant digits, in fixed or exponent form.
NumberText formatNumber(std::int16_t value);
NumberText formatNumber(float value);
NumberText formatNumber(double value);

// Prints formatNumber(value) and one space through printText, fit test included.
void printNumber(std::int16_t value, LineEnd lineEnd);
void printNumber(float value, LineEnd lineEnd);
void printNumber(double value, LineEnd lineEnd);

// The value in a picture of the form #...#.#...; "%" marks a value too wide for the field.
// An empty picture, or one without a field: "Illegal function call".
std::string formatUsing(std::string_view picture, float value);

// Writes formatUsing(picture, value) at the cursor without the fit test, then a line end.
void printPicture(std::string_view picture, float value);

// The value of the decimal number at the start of the text (0 when it has no digits).
double textToNumber(std::string_view text);

// The first / last n characters (the whole text when n is at least its length); a negative n
// raises "Illegal function call".
std::string leftText(std::string_view text, std::int16_t n);
std::string rightText(std::string_view text, std::int16_t n);

// a followed by b; a result longer than 32,767 characters raises "Illegal function call".
std::string joinTexts(std::string_view a, std::string_view b);

// The longest text the program holds.
inline constexpr std::size_t maxTextLength = 32767;

// "hh:mm:ss", rounded to the nearest second.
std::string timeText(const host::WallClock& clock);
// "mm-dd-yyyy".
std::string dateText(const host::WallClock& clock);

#include "console/formatting.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "console/number_list.h"
#include "support/runtime_error.h"

namespace {

// A positive magnitude as significant decimal digits: digits()[0] stands for 10^exponent.
struct Digits {
    static constexpr int expansionLength = 16;

    // to_chars writes "d.ddddddddddddddde+XX" here; moving the first digit onto the point
    // leaves the 16 digits side by side from raw[1].
    char raw[32];
    int count = 0;  // without trailing zeros; 0 for zero
    int exponent = 0;

    char* digits() { return raw + 1; }
    const char* digits() const { return raw + 1; }

    void dropTrailingZeros()
    {
        while (count > 0 && digits()[count - 1] == '0') --count;
    }

    // Keeps the first keep digits (keep >= 1). The first dropped digit decides alone: 5 or more
    // goes up, so a tie goes away from zero; a carry out of the first digit leaves a single 1.
    void reduceTo(int keep)
    {
        if (count <= keep) return;
        char* d = digits();
        const bool up = d[keep] >= '5';
        count = keep;
        if (up) {
            int i = keep - 1;
            while (i >= 0 && d[i] == '9') d[i--] = '0';
            if (i >= 0) {
                ++d[i];
            } else {
                d[0] = '1';
                count = 1;
                ++exponent;
            }
        }
        dropTrailingZeros();
    }

    // The digit standing for 10^place, zero outside the held digits.
    char digitAt(int place) const
    {
        const int index = exponent - place;
        return index >= 0 && index < count ? digits()[index] : '0';
    }
};

// The magnitude to 16 significant digits, rounded to nearest. to_chars gives exactly that in
// its scientific form; only its digits and exponent are taken over.
Digits expand(double magnitude)
{
    Digits d;
    if (magnitude == 0) return d;
    const char* end = std::to_chars(d.raw, d.raw + sizeof d.raw, magnitude,
                                    std::chars_format::scientific, Digits::expansionLength - 1)
                          .ptr;
    d.raw[1] = d.raw[0];
    const char* e = d.raw + 2 + Digits::expansionLength;  // the sign after 'e'
    int exponent = 0;
    for (const char* p = e + 1; p < end; ++p) exponent = exponent * 10 + (*p - '0');
    d.exponent = *e == '-' ? -exponent : exponent;
    d.count = Digits::expansionLength;
    d.dropTrailingZeros();
    return d;
}

// The standard text of a single or double with display precision p digits, built in a local
// buffer and handed over once.
NumberText formatReal(double value, int precision, char exponentLetter)
{
    char out[NumberText::capacity];
    char* p = out;
    *p++ = value < 0 ? '-' : ' ';
    NumberText text;
    if (!std::isfinite(value)) {
        text.append(std::string_view(out, 1));
        text.append(std::isnan(value) ? "NAN" : "INF");
        return text;
    }
    Digits d = expand(std::fabs(value));
    if (d.count == 0) {
        *p++ = '0';
        text.append(std::string_view(out, static_cast<std::size_t>(p - out)));
        return text;
    }
    d.reduceTo(precision);

    const char* digits = d.digits();
    const int n = d.count;
    const int lastPlace = d.exponent - (n - 1);  // E: the magnitude is the n digits * 10^E
    const int beforePoint = d.exponent + 1;      // I = n + E
    if (beforePoint > precision || lastPlace < -precision) {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = '.';
            for (int i = 1; i < n; ++i) *p++ = digits[i];
        }
        *p++ = exponentLetter;
        *p++ = d.exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(d.exponent);  // at least two digits
        if (magnitude >= 100) *p++ = static_cast<char>('0' + magnitude / 100);
        *p++ = static_cast<char>('0' + magnitude / 10 % 10);
        *p++ = static_cast<char>('0' + magnitude % 10);
    } else if (lastPlace >= 0) {
        for (int i = 0; i < n; ++i) *p++ = digits[i];
        for (int i = 0; i < lastPlace; ++i) *p++ = '0';
    } else if (beforePoint > 0) {
        for (int i = 0; i < beforePoint; ++i) *p++ = digits[i];
        *p++ = '.';
        for (int i = beforePoint; i < n; ++i) *p++ = digits[i];
    } else {
        // No zero before the point in the standard text.
        *p++ = '.';
        for (int i = 0; i < -beforePoint; ++i) *p++ = '0';
        for (int i = 0; i < n; ++i) *p++ = digits[i];
    }
    text.append(std::string_view(out, static_cast<std::size_t>(p - out)));
    return text;
}

// A picture's field: k digit positions, an optional point, m decimals, with any characters
// before and after it taken over as they are.
struct Picture {
    std::string_view prefix;
    std::string_view suffix;
    int wholePlaces = 0;    // k
    int decimalPlaces = 0;  // m
    bool hasPoint = false;
};

bool startsField(std::string_view picture, std::size_t i)
{
    return picture[i] == '#' ||
           (picture[i] == '.' && i + 1 < picture.size() && picture[i + 1] == '#');
}

// A picture without a field is an error of the statement at place.
Picture parsePicture(std::string_view picture, const void* place)
{
    std::size_t start = 0;
    while (start < picture.size() && !startsField(picture, start)) ++start;
    if (start == picture.size()) raiseRuntimeErrorAt(ErrorNumber::IllegalFunctionCall, place);

    Picture p;
    std::size_t i = start;
    while (i < picture.size() && picture[i] == '#') ++i;
    p.wholePlaces = static_cast<int>(i - start);
    if (i < picture.size() && picture[i] == '.') {
        p.hasPoint = true;
        const std::size_t decimalsStart = ++i;
        while (i < picture.size() && picture[i] == '#') ++i;
        p.decimalPlaces = static_cast<int>(i - decimalsStart);
    }
    // With one value to show, the text ends where a further field would begin.
    std::size_t end = i;
    while (end < picture.size() && !startsField(picture, end)) ++end;
    p.prefix = picture.substr(0, start);
    p.suffix = picture.substr(i, end - i);
    return p;
}

// The digits rounded to whole units of 10^-m.
Digits roundToDecimals(Digits d, int decimals)
{
    const int keep = d.exponent + 1 + decimals;  // I + m significant digits
    if (d.count == 0 || keep >= d.count) return d;
    if (keep > 0) {
        d.reduceTo(keep);
    } else if (keep == 0 && d.digits()[0] >= '5') {
        d.digits()[0] = '1';
        d.count = 1;
        d.exponent = -decimals;
    } else {
        d.count = 0;
    }
    return d;
}

void appendDecimals(std::string& text, const Picture& p, const Digits& d)
{
    if (!p.hasPoint) return;
    text += '.';
    for (int place = -1; place >= -p.decimalPlaces; --place) text += d.digitAt(place);
}

}  // namespace

NumberText formatNumber(std::int16_t value)
{
    NumberText text;
    text.append(value < 0 ? '-' : ' ');
    char digits[8];
    auto* const end = std::to_chars(digits, digits + sizeof digits, std::abs(int{value})).ptr;
    for (const char* p = digits; p < end; ++p) text.append(*p);
    return text;
}

// A single is widened exactly, so its stored value is what gets expanded.
NumberText formatNumber(float value) { return formatReal(value, 7, 'E'); }

NumberText formatNumber(double value) { return formatReal(value, 15, 'D'); }

void printNumber(std::int16_t value, LineEnd lineEnd)
{
    NumberText text = formatNumber(value);
    text.append(' ');
    printText(text, lineEnd);
}

void printNumber(float value, LineEnd lineEnd)
{
    NumberText text = formatNumber(value);
    text.append(' ');
    printText(text, lineEnd);
}

void printNumber(double value, LineEnd lineEnd)
{
    NumberText text = formatNumber(value);
    text.append(' ');
    printText(text, lineEnd);
}

namespace {

std::string formatUsingAt(std::string_view picture, float value, const void* place)
{
    const Picture p = parsePicture(picture, place);
    std::string text(p.prefix);
    const bool negative = value < 0;
    const int sign = negative ? 1 : 0;
    if (!std::isfinite(value)) {
        text += '%';
        text += negative ? '-' : ' ';
        text += std::isnan(value) ? "NAN" : "INF";
        text += p.suffix;
        return text;
    }

    // The stored single itself is rounded, not its 7-digit text.
    const Digits expansion = expand(std::fabs(static_cast<double>(value)));
    const Digits rounded = roundToDecimals(expansion, p.decimalPlaces);
    const int whole = rounded.count > 0 && rounded.exponent >= 0 ? rounded.exponent + 1 : 0;  // J
    const int needed = whole + sign;
    const int k = p.wholePlaces;

    if (needed <= k) {
        const bool zeroBeforePoint = whole == 0 && needed < k;
        text.append(k - needed - (zeroBeforePoint ? 1 : 0), ' ');
        if (negative) text += '-';
        if (zeroBeforePoint) text += '0';
        for (int place = whole - 1; place >= 0; --place) text += rounded.digitAt(place);
        appendDecimals(text, p, rounded);
    } else if (needed <= k + 4) {
        text += '%';
        if (negative) text += '-';
        for (int place = whole - 1; place >= 0; --place) text += rounded.digitAt(place);
        appendDecimals(text, p, rounded);
    } else {
        // Too wide even for the overflow mark: k - 1 leading digits and an exponent, the sign
        // taking the field's first position.
        int leading = std::max(k - 1, 0);
        if (leading + p.decimalPlaces == 0) leading = 1;
        Digits d = expansion;
        d.reduceTo(leading + p.decimalPlaces);
        const Digits shown = [&] {
            Digits s = d;
            s.exponent = leading - 1;  // the shown digits, read with the point after `leading`
            return s;
        }();
        text += '%';
        text += negative ? '-' : ' ';
        for (int place = leading - 1; place >= 0; --place) text += shown.digitAt(place);
        appendDecimals(text, p, shown);
        const int exponent = d.exponent - (leading - 1);
        text += 'E';
        text += exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude >= 100) text += static_cast<char>('0' + magnitude / 100);
        text += static_cast<char>('0' + magnitude / 10 % 10);
        text += static_cast<char>('0' + magnitude % 10);
    }
    text += p.suffix;
    return text;
}

}  // namespace

std::string formatUsing(std::string_view picture, float value)
{
    return formatUsingAt(picture, value, callerPlace());
}

void printPicture(std::string_view picture, float value)
{
    writeText(formatUsingAt(picture, value, callerPlace()), LineEnd::Yes);
}

double textToNumber(std::string_view text)
{
    const DecimalScan scan = scanDecimal(text);
    if (scan.overflow) raiseRuntimeError(ErrorNumber::Overflow);
    return scan.value;
}

std::string leftText(std::string_view text, std::int16_t n)
{
    if (n < 0) raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    return std::string(text.substr(0, static_cast<std::size_t>(n)));
}

std::string rightText(std::string_view text, std::int16_t n)
{
    if (n < 0) raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    const auto count = std::min(text.size(), static_cast<std::size_t>(n));
    return std::string(text.substr(text.size() - count));
}

std::string joinTexts(std::string_view a, std::string_view b)
{
    if (a.size() + b.size() > maxTextLength) raiseRuntimeError(ErrorNumber::IllegalFunctionCall);
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined += a;
    joined += b;
    return joined;
}

namespace {

void appendTwoDigits(std::string& text, int value)
{
    text += static_cast<char>('0' + value / 10 % 10);
    text += static_cast<char>('0' + value % 10);
}

}  // namespace

std::string timeText(const host::WallClock& clock)
{
    constexpr int secondsPerDay = 24 * 60 * 60;
    int seconds = clock.hours * 3600 + clock.minutes * 60 + clock.seconds;
    if (clock.hundredths >= 50) ++seconds;
    // Rounding up in the last half second of the day gives midnight of the day that is just
    // beginning, as the clock will read a moment later.
    seconds %= secondsPerDay;
    std::string text;
    appendTwoDigits(text, seconds / 3600);
    text += ':';
    appendTwoDigits(text, seconds / 60 % 60);
    text += ':';
    appendTwoDigits(text, seconds % 60);
    return text;
}

std::string dateText(const host::WallClock& clock)
{
    std::string text;
    appendTwoDigits(text, clock.month);
    text += '-';
    appendTwoDigits(text, clock.day);
    text += '-';
    appendTwoDigits(text, clock.year / 100);
    appendTwoDigits(text, clock.year);
    return text;
}

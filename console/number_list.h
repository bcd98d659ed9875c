#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

// The decimal number syntax shared by the list and textToNumber: blanks (space, tab, line feed,
// carriage return) skipped anywhere, an optional sign, digits with an optional point, an
// optional exponent with "E" or "D" in either case. The scan stops at the first character that
// cannot continue the number.
struct DecimalScan {
    double value = 0;        // 0 when there are no digits
    std::size_t end = 0;     // index of the first character not taken
    bool hasDigits = false;  // at least one digit before or after the point
    bool overflow = false;   // beyond the double range; value is then 0
};
DecimalScan scanDecimal(std::string_view text, std::size_t start = 0);

// A constant list of numbers kept as decimal text records ("65, 66,67"), read one number at a
// time through one read position that runs from record to record.
class NumberList {
public:
    NumberList(std::initializer_list<std::string_view> records);
    explicit NumberList(std::span<const std::string_view> records);

    // The next number as a single. Past the last number: "Out of DATA"; an item that is not a
    // number followed by a comma or the end of its record: "Syntax error"; beyond the single
    // range: "Overflow". A raised error leaves the read position where it was.
    float read();
    // The same for a routine that reads on behalf of the program's statement at place: an
    // error is placed there.
    float read(const void* place);

    // Back to the first number of the first record.
    void rewind();

private:
    std::vector<std::string_view> records_;
    std::size_t record_ = 0;
    std::size_t position_ = 0;  // within records_[record_]
};

// The program's own list: the character codes of the main screen's two coded lines.
float readListNumber();
void rewindNumberList();

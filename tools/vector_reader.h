#pragma once

#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// fpcheck's input: lines of test vectors, each the operands, the expected result and the
// expected flags in hexadecimal, separated by blanks.
namespace fpcheck {

// The widths of the vector fields, in hexadecimal digits.
enum class Kind { Extended, Single, Double, Int32, Boolean };

int digitsOf(Kind kind);
// How a message names a field of the kind: "a single (8 hex digits)".
const char* nameOf(Kind kind);

// A field's value: up to 80 bits, the top 16 apart for an extended value.
struct Field {
    std::uint64_t low = 0;
    std::uint16_t high = 0;
};

struct OperationShape {
    const char* name;
    std::vector<Kind> operands;
    Kind result;
};

// Every operation fpcheck knows.
std::span<const OperationShape> operations();

// Exactly digits hexadecimal digits, in either case.
bool parseHex(std::string_view text, int digits, Field& field);

// The field as a vector writes it: upper-case hexadecimal of the kind's width, or 0 or 1.
std::string format(const Field& field, Kind kind);

struct TestVector {
    std::vector<Field> operands;
    Field result;
    unsigned flags = 0;  // 10 invalid, 08 divide by zero, 04 overflow, 02 underflow, 01 inexact
};

// The longest line read; a longer one is bad input rather than a reason to take all memory.
inline constexpr std::size_t maximumLineBytes = std::size_t{1} << 20;

// Reads the vectors of one operation from a stream, a line at a time; blank lines are skipped.
class VectorReader {
public:
    enum class Status { Vector, End, BadInput };

    VectorReader(std::istream& input, const OperationShape& operation);

    // The next vector; BadInput with the reason in why() for a line that is not one.
    Status next();

    const TestVector& vector() const { return vector_; }
    const std::string& line() const { return line_; }  // the last line read, as it came
    long lineNumber() const { return lineNumber_; }    // counted from 1
    const std::string& why() const { return why_; }

private:
    Status bad(std::string why);
    // The next line into line_; false at the end of the input. A line over the maximum is
    // bad input, set in why_.
    bool readLine(bool& tooLong);

    std::istream& input_;
    const OperationShape& operation_;
    TestVector vector_;
    std::string line_;
    long lineNumber_ = 0;
    std::string why_;
};

}  // namespace fpcheck

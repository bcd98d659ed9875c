// fpcheck OPERATION: checks test vectors against the software unit. Each line of standard input
// holds the operands, the expected result and the expected flags in hexadecimal, separated by
// spaces; every line is computed at 64-bit precision, rounding to nearest even, with every
// exception masked. Disagreements are printed, then "N passed, N failed". Exit code 0 when all
// pass, 1 when any fails, 2 on bad input, an input that cannot be read or output that cannot
// be written.

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "support/soft_float/extras.h"
#include "tools/vector_reader.h"

namespace {

using fpcheck::Field;
using fpcheck::format;
using fpcheck::operations;
using fpcheck::OperationShape;
using fpcheck::TestVector;
using fpcheck::VectorReader;

soft::Extended extendedOf(const Field& f) { return {f.low, f.high}; }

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

// Standard input through read itself, so that a read error (a directory, a descriptor open
// only for writing, a failing disk) is told apart from the end of the input.
class DescriptorInput : public std::streambuf {
public:
    explicit DescriptorInput(int descriptor) : descriptor_(descriptor) {}
    int error() const { return error_; }

protected:
    int_type underflow() override
    {
        for (;;) {
            const ssize_t n = read(descriptor_, buffer_, sizeof buffer_);
            if (n > 0) {
                setg(buffer_, buffer_, buffer_ + n);
                return traits_type::to_int_type(buffer_[0]);
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_ = errno;
            return traits_type::eof();
        }
    }

private:
    int descriptor_;
    int error_ = 0;
    char buffer_[64 * 1024];
};

[[noreturn]] void failure(const std::string& what)
{
    std::cerr << "fpcheck: " << what << "\n";
    std::exit(2);
}

[[noreturn]] void badInput(long lineNumber, const std::string& why)
{
    std::cerr << "fpcheck: line " << lineNumber << ": " << why << "\n";
    std::exit(2);
}

int usage()
{
    std::cerr << "usage: fpcheck OPERATION < vectors\noperations:";
    for (const auto& op : operations()) std::cerr << " " << op.name;
    std::cerr << "\n";
    return 2;
}

int check(const OperationShape& operation)
{
    long passed = 0;
    long failed = 0;
    DescriptorInput input(STDIN_FILENO);
    std::istream stream(&input);
    VectorReader reader(stream, operation);
    for (;;) {
        const VectorReader::Status status = reader.next();
        if (status == VectorReader::Status::End) {
            if (input.error() != 0)
                failure(std::string("standard input: ") + std::strerror(input.error()));
            break;
        }
        if (status == VectorReader::Status::BadInput) badInput(reader.lineNumber(), reader.why());
        const TestVector& vector = reader.vector();

        soft::initialize();  // 64-bit precision, nearest, all masked
        const Field result = compute(operation.name, vector.operands);
        const unsigned flags = vectorFlags(soft::statusWord());
        const bool same = result.low == vector.result.low && result.high == vector.result.high;
        if (same && flags == vector.flags) {
            ++passed;
            continue;
        }
        ++failed;
        char flagText[8];
        std::snprintf(flagText, sizeof flagText, "%02X", flags);
        std::cout << "line " << reader.lineNumber() << ": " << reader.line() << ": got "
                  << format(result, operation.result) << " " << flagText << "\n";
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout))
        failure(std::string("standard output: ") + std::strerror(errno));
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return usage();
    const OperationShape* operation = nullptr;
    for (const auto& op : operations())
        if (std::string_view(argv[1]) == op.name) operation = &op;
    if (!operation) {
        std::cerr << "fpcheck: unknown operation \"" << argv[1] << "\"\n";
        return usage();
    }
    try {
        return check(*operation);
    } catch (const std::bad_alloc&) {
        failure("out of memory");
    }
}

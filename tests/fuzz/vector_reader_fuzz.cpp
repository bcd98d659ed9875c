/*
 * Runs a VectorReader over arbitrary text and checks each line it accepts against a separate
 * whitespace split of that same line. Formatting the parsed operands, result and flags must give
 * back the line's words, so a value misread or a field dropped fails a requirement. The loop stops
 * at the end of input or at the first bad line.
 */
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_require.h"
#include "tools/vector_reader.h"

// fpcheck's line reader on arbitrary input. The first byte picks the operation; the rest is
// standard input. Every vector read is the line's own fields, which its fields write back to
// the same text; lines count from 1, one per line end; bad input names its line and a reason.
namespace {

using fpcheck::VectorReader;

std::string upper(std::string text)
{
    // The lambda takes unsigned char because toupper is undefined for negative values other than
    // EOF, which bytes from 0x80 up would be as signed char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::vector<std::string> wordsOf(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no operation byte to read; -1 tells libFuzzer to keep it out of the
    // corpus.
    if (size < 1) return -1;
    const auto operations = fpcheck::operations();
    const fpcheck::OperationShape& operation = operations[data[0] % operations.size()];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // A last line without a line end still counts: "a\nb" gives 1 + 1 = 2, "a\n" gives 1 + 0, and
    // empty text gives 0.
    const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) +
                       (text.empty() || text.back() == '\n' ? 0 : 1);

    std::istringstream input(text);
    VectorReader reader(input, operation);
    long lastLine = 0;
    for (;;) {
        const VectorReader::Status status = reader.next();
        if (status == VectorReader::Status::End) {
            FUZZ_REQUIRE(reader.lineNumber() == lines);
            break;
        }
        // Line numbers must rise but may jump, which leaves room for lines passed over without a
        // vector.
        FUZZ_REQUIRE(reader.lineNumber() > lastLine && reader.lineNumber() <= lines);
        lastLine = reader.lineNumber();
        if (status == VectorReader::Status::BadInput) {
            FUZZ_REQUIRE(!reader.why().empty());
            break;
        }
        const fpcheck::TestVector& vector = reader.vector();
        const std::vector<std::string> words = wordsOf(reader.line());
        FUZZ_REQUIRE(vector.operands.size() == operation.operands.size());
        // The two words beyond the operands are the result and the flags.
        FUZZ_REQUIRE(words.size() == vector.operands.size() + 2);
        for (std::size_t i = 0; i < vector.operands.size(); ++i)
            FUZZ_REQUIRE(fpcheck::format(vector.operands[i], operation.operands[i]) ==
                         upper(words[i]));
        FUZZ_REQUIRE(fpcheck::format(vector.result, operation.result) ==
                     upper(words[vector.operands.size()]));
        // This bound also keeps the flags to two hex digits, which with the terminator fill the
        // three-byte buffer.
        FUZZ_REQUIRE(vector.flags <= 0x1F);
        char flags[3];
        std::snprintf(flags, sizeof flags, "%02X", vector.flags);
        FUZZ_REQUIRE(flags == upper(words.back()));
    }
    return 0;
}

/*
 * Turns the text of the reference table into one array of five texts per pass and hands out the
 * built-in table. The parser takes lines off the front of its view, and nextField moves a position
 * along each line; that position passing the line's end is how missing and surplus fields are told
 * apart.
 */
#include "tools/measure/reference_table.h"

#include <cstdlib>
#include <stdexcept>

// The checked-in table's text, compiled in by the build.
extern const char kernelTextsSource[];

namespace measure {

std::string_view textName(int text)
{
    static constexpr std::string_view names[textsPerPass] = {"I", "Test 1", "Test 2", "Test 3",
                                                             "Test 4"};
    return names[text];
}

namespace {

// The next tab-separated field of line, from position at.
std::string_view nextField(std::string_view line, std::size_t& at)
{
    // A last field has no tab after it, so end becomes the line's length and at ends up one beyond
    // it. A line ending in a tab leaves at equal to the length, which still counts as one more,
    // empty field.
    const std::size_t end = std::min(line.find('\t', at), line.size());
    const std::string_view field = line.substr(at, end - at);
    at = end + 1;
    return field;
}

}  // namespace

// On failure the table may already hold the passes read before the bad line.
bool parseReferenceTable(std::string_view source, ReferenceTable& table, std::string& whyNot)
{
    int pass = 0;
    int lineNumber = 0;
    while (!source.empty()) {
        const std::size_t end = std::min(source.find('\n'), source.size());
        const std::string_view line = source.substr(0, end);
        // The last line may lack its newline; the limit keeps the prefix within the view.
        source.remove_prefix(std::min(end + 1, source.size()));
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (pass == passCount) {
            whyNot = where + "more passes than " + std::to_string(passCount);
            return false;
        }
        std::size_t at = 0;
        const std::string number(nextField(line, at));
        // Compared as text, so "02" or " 2" is refused where "2" is due.
        if (number != std::to_string(kernel::firstPass + pass)) {
            whyNot = where + "expected pass " + std::to_string(kernel::firstPass + pass);
            return false;
        }
        for (int text = 0; text < textsPerPass; ++text) {
            if (at > line.size()) {
                whyNot = where + "fewer than " + std::to_string(textsPerPass) + " texts";
                return false;
            }
            const std::string_view field = nextField(line, at);
            // The length test matters for a lone quote, which is both first and last character.
            if (field.size() < 2 || field.front() != '"' || field.back() != '"') {
                whyNot = where + "a text not between double quotes";
                return false;
            }
            table[pass][text] = std::string(field.substr(1, field.size() - 2));
        }
        if (at <= line.size()) {
            whyNot = where + "more than " + std::to_string(textsPerPass) + " texts";
            return false;
        }
        ++pass;
    }
    if (pass != passCount) {
        whyNot = "only " + std::to_string(pass) + " of " + std::to_string(passCount) + " passes";
        return false;
    }
    return true;
}

const ReferenceTable& kernelReference()
{
    // Parsed at the first call and kept for the life of the program, so references to it stay
    // valid.
    static const ReferenceTable table = [] {
        ReferenceTable parsed;
        std::string whyNot;
        // The unit tests read the same table; a malformed one never ships.
        if (!parseReferenceTable(kernelTextsSource, parsed, whyNot))
            throw std::logic_error("the built-in reference table is malformed: " + whyNot);
        return parsed;
    }();
    return table;
}

}  // namespace measure

/*
 * Holds three forms of the reference table to one another: the checked-in file, the output of the
 * generator program and the table inside the tool. The first two are compared line by line as
 * text, the last two after parsing. Fixed texts for the first and last pass tie the table to
 * values from outside, and damaged copies of the file show that the parser refuses them with a
 * fitting reason.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support_lib/target_program.h"
#include "tools/measure/reference_table.h"

namespace {

using measure::ReferenceTable;

// A file that cannot be opened gives an empty string, not an error, so it shows up in the
// comparisons of the callers.
std::string fileText(const char* path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// getline drops the newline, so a missing newline at the very end makes no difference to the
// comparison.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(KernelReference, GeneratorMakesTheCheckedInTable)
{
    std::string generated;
    FILE* pipe = popen(target::shellCommand({GENERATOR_BINARY}).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        generated.append(buffer, n);
    // pclose waits for the generator and returns its wait status. Output that looks complete still
    // fails if the program was killed or exited with an error.
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const auto made = linesOf(generated);
    const auto checkedIn = linesOf(fileText(KERNEL_TEXTS_FILE));
    // Equal counts are required first because the loop indexes both lists with the same k.
    ASSERT_EQ(made.size(), checkedIn.size());
    for (std::size_t k = 0; k < made.size(); ++k)
        ASSERT_EQ(made[k], checkedIn[k]) << "line " << k + 1;
}

TEST(KernelReference, ToolCarriesTheCheckedInTable)
{
    ReferenceTable fromFile;
    std::string whyNot;
    ASSERT_TRUE(measure::parseReferenceTable(fileText(KERNEL_TEXTS_FILE), fromFile, whyNot))
        << whyNot;
    EXPECT_EQ(measure::kernelReference(), fromFile);
}

// The published results of the first and the last pass, to 15 digits.
TEST(KernelReference, AgreesWithThePublishedResults)
{
    const ReferenceTable& table = measure::kernelReference();
    // The pass number comes first, then the four results. They are compared as strings, so the
    // spaces around them and the missing zero before the point count too.
    const measure::PassTexts first = {" 2 ", " 1.180832560419 ", " 9.29787566632506 ",
                                      " 2.77768938806888 ", " .585392930466129 "};
    const measure::PassTexts last = {" 200 ", " 4.64229177031256 ", " 36.5534057359109 ",
                                     " 20.8506149121955 ", " 4.39422874922551 "};
    EXPECT_EQ(table.front(), first);
    EXPECT_EQ(table.back(), last);
}

TEST(KernelReference, MalformedTablesAreRefusedWithTheirLine)
{
    const std::string good = fileText(KERNEL_TEXTS_FILE);
    // Changes only the first occurrence, in a fresh copy. The searched text must occur in the
    // file, since replace throws when find returns npos.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string firstLine = "2\t\" 2 \"\t";
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    // Each case does one kind of damage and names a fragment of the expected reason. The table
    // runs from pass 2 to pass 200, 199 in all, so cutting it just before the line of pass 200
    // leaves 198, while a line for pass 201 is one too many. Relabelling pass 3 as 4 leaves a gap
    // where 3 is due.
    const Case cases[] = {
        {"a pass missing",  replaced("\n3\t",                             "\n4\t"),          "expected pass 3"},
        {"a text unquoted", replaced(firstLine,                           "2\t 2 \t"),       "double quotes"  },
        {"a text missing",  replaced("\t\" .585392930466129 \"",          ""),               "fewer than 5"   },
        {"a text too many", replaced("\" .585392930466129 \"",            "\"1\"\t\"2\""),   "more than 5"    },
        {"a pass too many", good + "201\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\n", "more passes"    },
        {"the end cut off",    good.substr(0,                    good.find("\n200\t") + 1), "only 198 of 199"                 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReferenceTable table;
        std::string whyNot;
        EXPECT_FALSE(measure::parseReferenceTable(c.text, table, whyNot));
        EXPECT_NE(whyNot.find(c.reason), std::string::npos) << whyNot;
    }
}

}  // namespace

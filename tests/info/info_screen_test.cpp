/*
 * Checks the three page rows that toolSentenceRows makes from a BuildTools, rows 18 to 20 of the
 * information page. One test feeds it fixed tool names and compares the exact wrapping; the other
 * takes the tools reported by buildToolsOfThisBuild and looks for them in the joined rows. Both
 * pass their rows through expectPageColumns, so the column limits hold whatever the names are.
 */
#include "info/info_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#define TEXT(x) #x
// The extra step lets the argument expand before # quotes it: TEXT(__GNUC__) alone would give the
// macro's name, not its number.
#define NUMBER_TEXT(x) TEXT(x)

const std::string lastRow = "by hand on Saturday April 7, 1990 at 5:00 pm.";

// The page's columns: rows 18 and 19 within columns 7 to 73, row 20 fixed with its full stop in
// column 51.
void expectPageColumns(const std::array<std::string, 3>& rows)
{
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(rows[0].rfind("Quorivane " QUORIVN_VERSION "  was compiled  with the ", 0), 0u)
        << rows[0];
    for (int row = 0; row < 2; ++row) {
        // Columns 7 to 73 hold 73 - 7 + 1 = 67 characters.
        EXPECT_LE(rows[row].size(), 67u) << rows[row];
        EXPECT_FALSE(rows[row].empty());
        EXPECT_NE(rows[row].front(), ' ') << rows[row];
        EXPECT_NE(rows[row].back(), ' ') << rows[row];
    }
    EXPECT_EQ(rows[2], lastRow);
    // Index 44 in a row that starts at column 7 is column 51.
    EXPECT_EQ(rows[2].find('.', 40), 44u);
}

// A name and its version stay together where they can: "CMake 3.25" moves whole to row 19, though
// "CMake" alone ends row 18 in the last case. For clang, "clang++ 19.1" has to split, as row 19
// would otherwise need 70 characters. Its "first" goes too: with it the row would be 68, without
// it 62. An empty compiler version takes its comma along, and other empty names give way to
// general ones.
TEST(ToolSentence, FlowsNamesOfAnyLengthWithinThePagesColumns)
{
    struct Case {
        const char* what;
        BuildTools tools;
        const char* row18;  // null: only the columns are checked
        const char* row19;
    };
    // clang-format off
    const Case cases[] = {
        {"as on the original machine",
         {"GNU C++ compiler", "g++ 12.2", "CMake 3.25", "GNU Make 4.3"},
         "Quorivane " QUORIVN_VERSION "  was compiled  with the GNU C++ compiler, g++ 12.2,",
         "built by CMake 3.25 and GNU Make 4.3 from a design first written"},
        {"longer versions",
         {"GNU C++ compiler", "g++ 14.10", "CMake 3.31", "GNU Make 4.4"},
         "Quorivane " QUORIVN_VERSION "  was compiled  with the GNU C++ compiler, g++ 14.10,",
         "built by CMake 3.31 and GNU Make 4.4 from a design first written"},
        {"clang and ninja",
         {"Clang C++ compiler", "clang++ 19.1", "CMake 3.31", "Ninja 1.12"},
         "Quorivane " QUORIVN_VERSION "  was compiled  with the Clang C++ compiler, clang++",
         "19.1, built by CMake 3.31 and Ninja 1.12 from a design written"},
        {"no compiler version",
         {"C++ compiler", "", "CMake 3.25", "GNU Make 4.3"},
         "Quorivane " QUORIVN_VERSION "  was compiled  with the C++ compiler, built by",
         "CMake 3.25 and GNU Make 4.3 from a design first written"},
        {"names too long for the page",
         {"Extraordinarily Long Compiler Suite Name", "compiler-with-a-long-name 123.456",
          "CMake 1234.5678", "Unix Makefiles Generator 99.99"},
         nullptr, nullptr},
        {"empty names",
         {"", "", "", ""},
         "Quorivane " QUORIVN_VERSION "  was compiled  with the C++ compiler, built by CMake",
         "and make from a design first written"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rows = toolSentenceRows(c.tools);
        expectPageColumns(rows);
        if (c.row18) {
            EXPECT_EQ(rows[0], c.row18);
        }
        if (c.row19) {
            EXPECT_EQ(rows[1], c.row19);
        }
    }
}

TEST(ToolSentence, NamesTheCompilerAndToolsOfThisBuild)
{
    // Clang is asked about first because it defines __GNUC__ as well.
    const BuildTools tools = buildToolsOfThisBuild();
#if defined(__clang__)
    EXPECT_EQ(tools.compilerVersion,
              "clang++ " NUMBER_TEXT(__clang_major__) "." NUMBER_TEXT(__clang_minor__));
#elif defined(__GNUC__)
    EXPECT_EQ(tools.compiler, "GNU C++ compiler");
    EXPECT_EQ(tools.compilerVersion, "g++ " NUMBER_TEXT(__GNUC__) "." NUMBER_TEXT(__GNUC_MINOR__));
#endif
    EXPECT_EQ(tools.cmake, EXPECTED_CMAKE);
    EXPECT_EQ(tools.buildTool, EXPECTED_BUILD_TOOL);
    const auto rows = toolSentenceRows(tools);
    expectPageColumns(rows);
    // The space stands for the row break, so a name split from its version, as "clang++" and
    // "19.1" can be, is still found whole.
    const std::string sentence = rows[0] + " " + rows[1];
    EXPECT_NE(sentence.find(tools.compilerVersion), std::string::npos) << sentence;
    EXPECT_NE(sentence.find(EXPECTED_CMAKE), std::string::npos) << sentence;
    EXPECT_NE(sentence.find(EXPECTED_BUILD_TOOL), std::string::npos) << sentence;
}

}  // namespace

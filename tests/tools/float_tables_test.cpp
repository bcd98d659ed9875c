/*
 * Runs two table generators as child processes and compares what they print, line by line, with
 * the rows of the matching tables in the soft-float sources. Both sides are plain text, so a row
 * that differs only in spacing fails too. Row counts are settled first, and only then is one row
 * set against the other.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support_lib/target_program.h"

// The software unit's tables of constants are what their generators make.
namespace {

struct Table {
    const char* generator;
    const char* source;   // under the source tree
    // Compared with the whole line, so reformatting the declaration in the source means changing
    // this string as well.
    const char* opening;  // the line that opens the table; its rows follow, up to "};"
    std::size_t rows;
};

// What the generator writes to standard output, line by line.
std::vector<std::string> generatedLines(const char* generator)
{
    std::string generated;
    FILE* pipe = popen(target::shellCommand({generator}).c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return {};
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        generated.append(buffer, n);
    // Waits for the generator to end and gives a wait status, which holds an exit code only if
    // WIFEXITED says so.
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << generator;
    std::vector<std::string> lines;
    std::istringstream in(generated);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The table's rows as the source holds them.
std::vector<std::string> sourceRows(const Table& table)
{
    std::ifstream file(std::string(QUORIVN_SOURCE_DIR) + "/" + table.source);
    std::vector<std::string> rows;
    bool inside = false;
    for (std::string line; std::getline(file, line);) {
        if (inside && line == "};") break;
        if (inside) rows.push_back(line);
        // Tested last, so that the opening line itself is not taken as a row. If it never matches,
        // the result is empty and the caller's row count fails.
        if (line == table.opening) inside = true;
    }
    return rows;
}

TEST(FloatTables, GeneratorsMakeTheTablesOfTheSource)
{
    const Table tables[] = {
        {LOG2_TABLE_GENERATOR, "support/soft_float/log2.cpp", "constexpr LogStep logSteps[96] = {",
         96                                                                                            },
        {EXP2_TABLE_GENERATOR, "support/soft_float/exp2.cpp",
         "constexpr std::uint64_t powerSteps[129][2] = {",                                          129},
    };
    for (const Table& table : tables) {
        SCOPED_TRACE(table.source);
        const auto made = generatedLines(table.generator);
        const auto checkedIn = sourceRows(table);
        ASSERT_EQ(checkedIn.size(), table.rows) << "the table's opening line: " << table.opening;
        ASSERT_EQ(made.size(), checkedIn.size());
        for (std::size_t k = 0; k < made.size(); ++k)
            EXPECT_EQ(made[k], checkedIn[k]) << "row " << k;
    }
}

}  // namespace

/*
 * Runs the fpcheck binary as a child process under the shell and checks its exit code and text
 * exactly. Vectors reach it on standard input through a temporary file, and each one holds
 * operands, an expected result and expected flags in hex. The tests expect exit code 0 when the
 * vectors agree, 1 when some disagree, and 2 when the input, the operation or the reading and
 * writing fails. Most tests go through runFpcheck, which merges standard error into the output;
 * runFpcheckWith keeps the two apart for the failure cases.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/e2e/fpcheck_run.h"

namespace {

// Every operation's stored vectors, made on an x87, pass on this machine too.
class FpcheckStoredVectors : public ::testing::TestWithParam<const char*> {};

TEST_P(FpcheckStoredVectors, AgreesWithEveryStoredVector)
{
    const std::string vectors = storedVectors(GetParam());
    // storedVectors gives an empty string for a file it cannot open, so this stops with the path
    // instead of a puzzling count mismatch.
    ASSERT_FALSE(vectors.empty()) << storedVectorPath(GetParam());
    const FpcheckRun run = runFpcheck(GetParam(), vectors);
    EXPECT_EQ(run.exitCode, 0) << run.output.substr(0, 2000);
    // The whole summary is compared, so a stored file with more or fewer than storedVectorCount
    // vectors fails even if they all agree.
    EXPECT_EQ(run.output, std::to_string(storedVectorCount) + " passed, 0 failed\n");
}

// Each name serves as fpcheck's argument, the stored file's base name and the test's suffix, so a
// new operation needs its own file of 300 vectors.
INSTANTIATE_TEST_SUITE_P(Operations, FpcheckStoredVectors,
                         ::testing::Values("extF80_add", "extF80_sub", "extF80_mul", "extF80_div",
                                           "extF80_rem", "extF80_sqrt", "extF80_roundToInt",
                                           "extF80_to_i32", "extF80_to_f32", "extF80_to_f64",
                                           "i32_to_extF80", "f32_to_extF80", "f64_to_extF80",
                                           "extF80_eq", "extF80_lt", "extF80_le"),
                         [](const auto& info) { return std::string(info.param); });

TEST(Fpcheck, ReportsEachDisagreementAndFails)
{
    const FpcheckRun run =
        runFpcheck("extF80_add",
                   "3FFF8000000000000000 3FFF8000000000000000 40008000000000000000 00\n"
                   "3FFF8000000000000000 3FFF8000000000000000 40008000000000000000 01\n"
                   "\n"
                   "3FFF8000000000000000 00000000000000000000 40008000000000000000 00\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output,
              "line 2: 3FFF8000000000000000 3FFF8000000000000000 40008000000000000000 01: got "
              "40008000000000000000 00\n"
              "line 4: 3FFF8000000000000000 00000000000000000000 40008000000000000000 00: got "
              "3FFF8000000000000000 00\n"
              "1 passed, 2 failed\n");
}

TEST(Fpcheck, RejectsBadInputWithAClearMessage)
{
    struct Case {
        const char* operation;
        const char* input;
        const char* message;
    };
    // A null message marks the case where just a part of the output is compared. Its input is
    // empty, so the operation's name has to be rejected without any vector to read.
    const Case cases[] = {
        {"extF80_add",    "3FFF8000000000000000 40008000000000000000 00\n",
         "fpcheck: line 1: expected 4 fields, found 3\n"                             },
        {"extF80_sqrt",   "3FFF80000000000000 3FFF8000000000000000 00\n",
         "fpcheck: line 1: operand 1 \"3FFF80000000000000\" is not an extended value (20 hex "
         "digits)\n"                                                                 },
        {"extF80_to_i32", "3FFF8000000000000000 0000000G 00\n",
         "fpcheck: line 1: result \"0000000G\" is not an int32 (8 hex digits)\n"     },
        {"extF80_eq",     "3FFF8000000000000000 3FFF8000000000000000 2 00\n",
         "fpcheck: line 1: result \"2\" is not a comparison result (0 or 1)\n"       },
        {"extF80_eq",     "3FFF8000000000000000 3FFF8000000000000000 1 0\n",
         "fpcheck: line 1: flags \"0\" are not two hex digits up to 1F\n"            },
        {"extF80_pow",    "",                                                 nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const FpcheckRun run = runFpcheck(c.operation, c.input);
        EXPECT_EQ(run.exitCode, 2);
        if (c.message)
            EXPECT_EQ(run.output, c.message);
        else
            EXPECT_NE(run.output.find("unknown operation \"extF80_pow\""), std::string::npos);
    }
}

// Runs fpcheck under /bin/sh with the redirections given; standard error comes back on its own.
FpcheckRun runFpcheckWith(const std::string& redirections, std::string& errors)
{
    char path[] = "/tmp/fpcheck-errors-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    // The redirections go in unquoted, as shell syntax. Standard error needs a file because
    // popen's pipe carries standard output alone.
    const std::string command =
        target::shellCommand({FPCHECK_BINARY, "extF80_add"}) + " " + redirections + " 2>" + path;
    FpcheckRun run = runShellCommand(command);
    std::ifstream file(path);
    errors.assign(std::istreambuf_iterator<char>(file), {});
    unlink(path);
    return run;
}

// An input that cannot be read to its end and output that cannot be written are errors
// (exit 2, one line on standard error), never a count of what was read before them.
TEST(Fpcheck, InputOrOutputFailuresAreErrors)
{
    const std::string good = "3FFF8000000000000000 3FFF8000000000000000 40008000000000000000 00\n";
    char vectors[] = "/tmp/fpcheck-vectors-XXXXXX";
    const int fd = mkstemp(vectors);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // A good line, then one over the limit that would pass if it were cut.
        std::ofstream file(vectors);
        // The second line is 1048576 spaces plus 65 characters. Split at the limit, it would
        // become a blank line and a valid vector.
        file << good << std::string(1 << 20, ' ') << good;
    }
    struct Case {
        std::string redirections;
        const char* errors;
    };
    // The second case opens descriptor 0 for writing only, so reading fails; it appends because a
    // plain > would empty the file that the third case reads.
    const Case cases[] = {
        {"< /",                        "fpcheck: standard input: Is a directory\n"          },
        {std::string("0>>") + vectors, "fpcheck: standard input: Bad file descriptor\n"     },
        {std::string("< ") + vectors,  "fpcheck: line 2: longer than 1048576 bytes\n"       },
        {"< /dev/null > /dev/full",    "fpcheck: standard output: No space left on device\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirections);
        std::string errors;
        const FpcheckRun run = runFpcheckWith(c.redirections, errors);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(errors, c.errors);
    }
    unlink(vectors);
}

// A line just at the limit is read whole.
TEST(Fpcheck, ReadsALineAtTheLimit)
{
    const std::string line = "3FFF8000000000000000 3FFF8000000000000000 40008000000000000000 00";
    const FpcheckRun run =
        runFpcheck("extF80_add", line + std::string((1 << 20) - line.size(), ' ') + "\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "1 passed, 0 failed\n");
}

}  // namespace

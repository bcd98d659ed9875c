#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support_lib/target_program.h"

// fpcheck as a user runs it, on a file of vectors, and the vectors stored with the tests: made on
// the x87 of an x86 machine, checked there against the machine, and fed through fpcheck on every
// machine.
namespace {

struct FpcheckRun {
    int exitCode;
    std::string output;
};

// Runs a command line under /bin/sh: what it writes to standard output, and its exit code (-1
// when it did not exit).
inline FpcheckRun runShellCommand(const std::string& command)
{
    FpcheckRun run{-1, ""};
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            run.output.append(buffer, n);
        const int status = pclose(pipe);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return run;
}

// Runs fpcheck on the given input; standard output and standard error together.
inline FpcheckRun runFpcheck(const std::string& operation, const std::string& input)
{
    char path[] = "/tmp/fpcheck-vectors-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    {
        std::ofstream file(path);
        file << input;
    }
    close(fd);
    const std::string command =
        target::shellCommand({FPCHECK_BINARY, operation}) + " < " + path + " 2>&1";
    FpcheckRun run = runShellCommand(command);
    unlink(path);
    return run;
}

inline constexpr std::size_t storedVectorCount = 300;

inline std::string storedVectorPath(const std::string& operation)
{
    return QUORIVN_SOURCE_DIR "/tests/e2e/data/fpcheck/" + operation + ".txt";
}

inline std::string storedVectors(const std::string& operation)
{
    std::ifstream file(storedVectorPath(operation));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

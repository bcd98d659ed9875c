// quorivn-measure as its users run it: the real binary, no terminal, no standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support_lib/target_program.h"

namespace {

struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

// Runs the tool with its standard output and error read to their ends, standard input from
// /dev/null; a run that does not end within the timeout is killed and fails the test. With
// errorOnTerminal, standard error is a pseudo-terminal.
ToolRun runTool(const std::vector<std::string>& arguments, bool errorOnTerminal = false,
                std::chrono::seconds timeout = std::chrono::seconds(120))
{
    int outPipe[2], errPipe[2] = {-1, -1}, errTerminal = -1;
    EXPECT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
    if (errorOnTerminal) {
        EXPECT_EQ(openpty(&errPipe[0], &errTerminal, nullptr, nullptr, nullptr), 0);
        errPipe[1] = errTerminal;
    } else {
        EXPECT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    }
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int input = open("/dev/null", O_RDONLY);
        dup2(input, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        std::vector<std::string> command{MEASURE_BINARY};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment;
        target::prepare(command, environment);
        std::vector<char*> argv;
        argv.reserve(command.size() + 1);
        for (std::string& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    ToolRun run;
    pollfd fds[2] = {
        {outPipe[0], POLLIN, 0},
        {errPipe[0], POLLIN, 0}
    };
    std::string* sinks[2] = {&run.out, &run.err};
    const auto deadline = std::chrono::steady_clock::now() + timeout * target::slowdown();
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ADD_FAILURE() << "quorivn-measure did not end within " << timeout.count() << " s";
            kill(child, SIGKILL);
            break;
        }
        if (poll(fds, 2, int(left.count())) <= 0) continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[k]->append(buffer, std::size_t(n));
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class MeasureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quorivn-measure-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    bool exists(const std::string& path) const
    {
        struct stat info {};
        return stat(path.c_str(), &info) == 0;
    }
    std::string folder;
};

// Both units where the machine has an x87; elsewhere the software unit alone, and "both" is
// refused.
TEST_F(MeasureTest, FiveRunsOfBothUnitsWithTheirJson)
{
    const bool hasX87 = QUORIVN_X87;
    const std::string path = folder + "/result.json";
    if (!hasX87) {
        const ToolRun refused = runTool({"--unit", "both", "--runs", "1"});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find("needs an x87, and this processor has none"), std::string::npos)
            << refused.err;
    }
    const ToolRun run = runTool(
        {"--unit", hasX87 ? "both" : "soft", "--runs", "5", "--warmup", "1", "--json", path});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");  // standard error is no terminal: no progress line
    // Five processes, one run each, each after its warm-up run.
    EXPECT_NE(run.out.find(hasX87 ? "verified 19900 printed texts" : "verified 9950 printed texts"),
              std::string::npos)
        << run.out;
    if (hasX87) {
        EXPECT_NE(run.out.find("soft / x87, ratio of the medians"), std::string::npos) << run.out;
    }
    EXPECT_NE(run.out.find("run times, logarithmic axis"), std::string::npos) << run.out;

    std::ifstream file(path);
    const nlohmann::json result = nlohmann::json::parse(file);
    EXPECT_EQ(result["tool"]["name"], "quorivn-measure");
    for (const char* key : {"version", "compiler", "flags"})
        EXPECT_FALSE(result["tool"][key].get<std::string>().empty()) << key;
    EXPECT_FALSE(result["machine"]["processor"].get<std::string>().empty());
    EXPECT_GE(result["machine"]["logical_processors"].get<int>(), 1);
    EXPECT_EQ(result["machine"]["kernel"].get<std::string>().rfind("Linux ", 0), 0u);
    const auto& settings = result["settings"];
    EXPECT_EQ(settings["display"], "model");
    EXPECT_EQ(settings["units"],
              hasX87 ? nlohmann::json({"x87", "soft"}) : nlohmann::json({"soft"}));
    EXPECT_EQ(settings["warmup"], 1);
    EXPECT_EQ(settings["runs"], 5);
    EXPECT_TRUE(settings["min_time_s"].is_null());
    EXPECT_TRUE(settings["cpu"].is_null());
    EXPECT_EQ(settings["passes_per_run"], 199);
    EXPECT_EQ(settings["processes"], 5);
    EXPECT_EQ(settings["pinned"], false);

    const std::vector<std::string> names =
        hasX87 ? std::vector<std::string>{"x87", "soft"} : std::vector<std::string>{"soft"};
    ASSERT_EQ(result["units"].size(), names.size());
    const nlohmann::json pass200 = {
        {"I",      " 200 "             },
        {"Test 1", " 4.64229177031256 "},
        {"Test 2", " 36.5534057359109 "},
        {"Test 3", " 20.8506149121955 "},
        {"Test 4", " 4.39422874922551 "}
    };
    for (std::size_t u = 0; u < names.size(); ++u) {
        const auto& unit = result["units"][u];
        SCOPED_TRACE(unit["name"].get<std::string>());
        EXPECT_EQ(unit["name"], names[u]);
        const auto times = unit["run_times_ns"].get<std::vector<std::int64_t>>();
        ASSERT_EQ(times.size(), 5u);
        std::vector<std::int64_t> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_GT(sorted.front(), 0);
        const auto& s = unit["statistics"];
        EXPECT_EQ(s["runs"], 5);
        EXPECT_EQ(s["min_ns"].get<double>(), double(sorted.front()));
        EXPECT_EQ(s["median_ns"].get<double>(), double(sorted[2]));
        EXPECT_EQ(s["max_ns"].get<double>(), double(sorted.back()));
        EXPECT_GE(s["mean_ns"].get<double>(), s["min_ns"].get<double>());
        EXPECT_LE(s["mean_ns"].get<double>(), s["max_ns"].get<double>());
        EXPECT_GE(s["sd_ns"].get<double>(), 0);
        EXPECT_GE(s["mad_ns"].get<double>(), 0);
        EXPECT_DOUBLE_EQ(unit["factor_min"].get<double>(), 40.75e9 / double(sorted.front()));
        EXPECT_DOUBLE_EQ(unit["factor_median"].get<double>(), 40.75e9 / double(sorted[2]));
        EXPECT_EQ(unit["texts_verified"], 10 * 995);
        EXPECT_EQ(unit["process_runs"], nlohmann::json({1, 1, 1, 1, 1}));
        EXPECT_EQ(unit["mismatches"], 0);
        EXPECT_EQ(unit["first_mismatches"], nlohmann::json::array());
        EXPECT_EQ(unit["pass_200"], pass200);
        EXPECT_GT(unit["overhead_ns_per_run"].get<double>(), 0);
    }
    if (!hasX87) return;
    const auto& ratio = result["soft_over_x87"];
    const double soft = result["units"][1]["statistics"]["median_ns"];
    const double x87 = result["units"][0]["statistics"]["median_ns"];
    EXPECT_DOUBLE_EQ(ratio["median_ratio"].get<double>(), soft / x87);
    EXPECT_LE(ratio["ci95_low"].get<double>(), ratio["median_ratio"].get<double>());
    EXPECT_GE(ratio["ci95_high"].get<double>(), ratio["median_ratio"].get<double>());
    EXPECT_NE(ratio["method"].get<std::string>().find("bootstrap"), std::string::npos);
}

TEST_F(MeasureTest, BadCommandLinesExitTwoAndWriteNothing)
{
    const std::string path = folder + "/result.json";
    const std::vector<std::vector<std::string>> cases = {
        {"--runs",                         "0",                     "--json", path},
        {"--runs",                                "x",                                                "--json",                      path},
        {"--unit",                            "fpga",                                                   "--json",                               path},
        {"--json",                        folder + "/missing/result.json"},
        {"--json",path,         "--no-such-option"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        ASSERT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        EXPECT_EQ(run.err.rfind("quorivn-measure: --", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("\nUsage: quorivn-measure "), std::string::npos) << run.err;
        EXPECT_FALSE(exists(path));
        EXPECT_FALSE(exists(folder + "/missing"));
    }
}

TEST_F(MeasureTest, HelpAndVersionOnStandardOutput)
{
    const ToolRun help = runTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--min-time"), std::string::npos);
    EXPECT_EQ(help.err, "");
    const ToolRun version = runTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("quorivn-measure ", 0), 0u);
    EXPECT_EQ(version.err, "");
}

// The display through the program's renderer into a pseudo-terminal of the tool's own; a
// progress line on standard error only because it is a terminal here.
TEST_F(MeasureTest, PtyDisplayRunsAndProgressShowsOnATerminal)
{
    const ToolRun run =
        runTool({"--display", "pty", "--unit", "soft", "--runs", "3", "--warmup", "0"}, true);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("on the screen model and a pty"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("verified 2985 printed texts"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "nothing drawn on standard output";
    // Alive until the report: measuring in each process, then analysing.
    for (const char* phase :
         {"measuring: process 1 of 3, run 1 of 1", "measuring: process 3 of 3", "analysing: "})
        EXPECT_NE(run.err.find(phase), std::string::npos) << phase << "\n" << run.err;
}

}  // namespace

// quorivn-measure as its users run it: the real binary, no terminal, no standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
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
                std::chrono::seconds timeout = std::chrono::seconds(120),
                const std::function<void()>& inChild = {})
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
        if (inChild) inChild();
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

// qemu-user, which runs a cross build's programs here, does not start /proc/self/exe again as
// the emulated program: the tool's measuring processes need the machine itself.
const bool emulated = !target::emulator().empty();
constexpr const char* noProcessesHere = "qemu-user cannot start /proc/self/exe again";

// The processes a test asks for: under the emulator, the tool's own only.
std::string processesOr1(int processes) { return std::to_string(emulated ? 1 : processes); }

// Gives each test a new folder of its own and deletes it with its contents afterwards, so a result
// file found there comes from that test.
class MeasureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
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
    if (emulated) GTEST_SKIP() << noProcessesHere;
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
    // Each case also names a result file, which shows that a refused command line creates none. In
    // the last one the bad option follows a valid path, so the file must not be created before all
    // arguments are checked.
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
        // Two line ends mean one line for the message and one for the usage, with nothing more.
        ASSERT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        // The message has to name an option right after the tool's name.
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
    if (emulated) GTEST_SKIP() << noProcessesHere;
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

// A quick measurement: one run of the software unit in this process.
const std::vector<std::string> oneRun = {"--unit",   "soft", "--runs",      "1",
                                         "--warmup", "0",    "--processes", "1"};

std::vector<std::string> withOneRun(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), oneRun.begin(), oneRun.end());
    return arguments;
}

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What a node is: its type, and its device numbers where it is one.
std::string nodeKind(const std::string& path)
{
    struct stat node {};
    if (lstat(path.c_str(), &node) != 0) return "nothing";
    if (S_ISLNK(node.st_mode)) return "link";
    if (S_ISREG(node.st_mode)) return "file";
    if (S_ISDIR(node.st_mode)) return "directory";
    if (S_ISFIFO(node.st_mode)) return "fifo";
    if (S_ISSOCK(node.st_mode)) return "socket";
    if (S_ISCHR(node.st_mode))
        return "char " + std::to_string(major(node.st_rdev)) + "," +
               std::to_string(minor(node.st_rdev));
    return "other";
}

// Every result file of the tool, over every kind of node: what is no regular file is refused
// before the run and left as it was; a symbolic link is followed to the file it leads to.
TEST_F(MeasureTest, ResultFilesNeverReplaceWhatIsNoRegularFile)
{
    const std::string target = folder + "/target";
    struct Node {
        const char* name;
        std::function<bool(const std::string&)> make;  // false: cannot be made here
        bool written;                                  // written through, or refused
    };
    const Node nodes[] = {
        {"fifo",           [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }, false},
        {"directory",      [](const std::string& path) { return mkdir(path.c_str(), 0755) == 0; },
         false                                                                                           },
        {"socket",
         [](const std::string& path) {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             if (path.size() >= sizeof address.sun_path) return false;
             std::strcpy(address.sun_path, path.c_str());
             const bool bound =
                 bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             close(fd);
             return bound;
         },                                                                                         false},
 // A device like /dev/null, made in the test's own folder where that is allowed.
        {"device",
         [](const std::string& path) {
             return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },                                                                                         false},
        {"link to a fifo",
         [&](const std::string& path) {
             return mkfifo((path + ".fifo").c_str(), 0644) == 0 &&
                    symlink((path + ".fifo").c_str(), path.c_str()) == 0;
         },                                                                                         false},
        {"dangling link",
         [](const std::string& path) { return symlink("/nonexistent/x", path.c_str()) == 0; },
         false                                                                                           },
        {"link to a file",
         [&](const std::string& path) {
             std::ofstream(path + ".file") << "old\n";
             return symlink((path + ".file").c_str(), path.c_str()) == 0;
         },                                                                                         true },
        {"file",
         [](const std::string& path) {
             std::ofstream(path) << "old\n";
             return chmod(path.c_str(), 0640) == 0;
         },                                                                                         true },
        {"nothing",        [](const std::string&) { return true; },                                 true },
    };
    const char* const options[] = {"--json", "--export-csv", "--export-markdown", "--plot"};
    int made = 0;
    for (const char* option : options) {
        if (std::string(option) == "--plot" && !QUORIVN_HAS_CAIRO) continue;
        for (const Node& node : nodes) {
            SCOPED_TRACE(std::string(option) + " over a " + node.name);
            std::filesystem::remove_all(folder);
            std::filesystem::create_directory(folder);
            const std::string path = folder + "/result.svg";
            if (!node.make(path)) continue;
            ++made;
            const std::string before = nodeKind(path);
            const ToolRun run =
                runTool(withOneRun({option, path}), false, std::chrono::seconds(60));
            EXPECT_EQ(nodeKind(path), before == "nothing" ? "file" : before);
            // No partial file beside it, whatever the outcome.
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos)
                    << entry.path();
            if (!node.written) {
                EXPECT_EQ(run.exitCode, 2) << run.err;
                EXPECT_EQ(run.out, "") << "refused before the run";
                EXPECT_EQ(
                    run.err.rfind(std::string("quorivn-measure: ") + option + ": '" + path, 0), 0u)
                    << run.err;
                continue;
            }
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const std::string written = fileText(path);
            EXPECT_NE(written, "old\n");
            if (std::string(option) == "--json") {
                EXPECT_EQ(nlohmann::json::parse(written)["units"][0]["name"], "soft");
            }
            if (std::string(option) == "--plot") {
                EXPECT_EQ(written.rfind("<?xml", 0), 0u) << written.substr(0, 40);
            }
            if (std::string(node.name) == "file") {
                struct stat info {};
                stat(path.c_str(), &info);
                EXPECT_EQ(info.st_mode & 0777, 0640u) << "the file keeps its mode";
            }
        }
    }
    EXPECT_GE(made, 8 * (QUORIVN_HAS_CAIRO ? 4 : 3));
}

// A file size limit below the result's size: the write fails, the tool says so and exits 2, and
// neither the partial file nor a part of the result is left.
TEST_F(MeasureTest, AResultBeyondTheFileSizeLimitLeavesNothing)
{
    const std::string path = folder + "/result.json";
    for (const char* option : {"--json", "--export-csv"}) {
        SCOPED_TRACE(option);
        const ToolRun run =
            runTool(withOneRun({option, path}), false, std::chrono::seconds(60), [] {
                const rlimit limit{30, 30};
                setrlimit(RLIMIT_FSIZE, &limit);
            });
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(std::string("quorivn-measure: ") + option + ": '" + path +
                               "' cannot be written: File too large"),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

// A report that cannot be written is no success: standard output on a full device, closed, or
// gone with its reader.
TEST_F(MeasureTest, AReportThatCannotBeWrittenExitsNonZero)
{
    const struct {
        const char* name;
        std::function<void()> output;
    } cases[] = {
        {"/dev/full",
         [] {
             const int full = open("/dev/full", O_WRONLY);
             dup2(full, 1);
             close(full);
         }                            },
        {"closed",    [] { close(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(oneRun, false, std::chrono::seconds(60), c.output);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find("quorivn-measure: the report cannot be written"), std::string::npos)
            << run.err;
        // With the JSON on standard output, it is that which cannot be written.
        const ToolRun json =
            runTool(withOneRun({"--json", "-"}), false, std::chrono::seconds(60), c.output);
        EXPECT_EQ(json.exitCode, 2) << json.err;
        EXPECT_NE(json.err.find("quorivn-measure: --json: standard output cannot be written"),
                  std::string::npos)
            << json.err;
    }
}

// "-" is standard output: the JSON alone there, parsed whole, and the report on standard error;
// the exports parsed back agree with it.
TEST_F(MeasureTest, JsonOnStandardOutputAndExportsParsedBack)
{
    if (emulated) GTEST_SKIP() << noProcessesHere;
    const std::string csv = folder + "/runs.csv", markdown = folder + "/table.md";
    const ToolRun run =
        runTool({"--unit", "soft", "--runs", "6", "--warmup", "1", "--processes", "3", "--json",
                 "-", "--export-csv", csv, "--export-markdown", markdown});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json result = nlohmann::json::parse(run.out);
    EXPECT_NE(run.err.find("verified 8955 printed texts: all right"), std::string::npos) << run.err;
    const auto& unit = result["units"][0];
    const auto times = unit["run_times_ns"].get<std::vector<std::int64_t>>();
    ASSERT_EQ(times.size(), 6u);
    EXPECT_EQ(unit["process_runs"], nlohmann::json({2, 2, 2}));
    EXPECT_EQ(unit["process_medians_ns"].size(), 3u);
    EXPECT_EQ(result["schema_version"], 2);

    // One row a run: unit, process, run within it, nanoseconds, in the order of the JSON.
    std::istringstream rows(fileText(csv));
    std::string line;
    std::getline(rows, line);
    EXPECT_EQ(line, "unit,process,run,nanoseconds");
    for (std::size_t k = 0; k < times.size(); ++k) {
        ASSERT_TRUE(std::getline(rows, line));
        EXPECT_EQ(line, "soft," + std::to_string(k / 2 + 1) + "," + std::to_string(k % 2 + 1) +
                            "," + std::to_string(times[k]));
    }
    EXPECT_FALSE(std::getline(rows, line));

    // The Markdown table: its header, its rule, and the unit's row with its runs.
    std::istringstream table(fileText(markdown));
    std::vector<std::string> lines;
    for (std::string l; std::getline(table, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u) << fileText(markdown);
    EXPECT_EQ(lines[0].rfind("| Unit | Runs | Min | Median |", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("|:---|---:|", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("| soft | 6 | ", 0), 0u) << lines[2];
    EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), '|'),
              std::count(lines[0].begin(), lines[0].end(), '|'));
}

// The new fields of the JSON, each of its kind.
TEST_F(MeasureTest, TheJsonTellsWhenWhereAndHow)
{
    const ToolRun run = runTool(withOneRun({"--json", "-"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json result = nlohmann::json::parse(run.out);
    EXPECT_TRUE(
        std::regex_match(result["time_utc"].get<std::string>(),
                         std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")))
        << result["time_utc"];
    const std::string revision = result["tool"]["source_revision"];
    EXPECT_TRUE(revision == "unknown" || std::regex_match(revision, std::regex("[0-9a-f]{40}")))
        << revision;
    const auto& machine = result["machine"];
    for (const char* key : {"governor", "boost", "load_average_start", "load_average_end"})
        EXPECT_TRUE(machine.contains(key)) << key;
    EXPECT_TRUE(machine["governor"].is_null() || machine["governor"].is_string());
    EXPECT_TRUE(machine["boost"].is_null() || machine["boost"].is_boolean());
    EXPECT_GE(machine["load_average_start"].get<double>(), 0);
    EXPECT_GE(machine["load_average_end"].get<double>(), 0);
    EXPECT_EQ(result["settings"]["pinned"], false);
    EXPECT_EQ(result["settings"]["processes"], 1);
}

// Fewer runs than a statistic needs: "n/a" in the report with why, null in the JSON; below 10
// runs a unit the interval is called rough.
TEST_F(MeasureTest, SmallSamplesSayWhatTheyCannotTell)
{
    if (!QUORIVN_X87) GTEST_SKIP() << "the ratio needs both units";
    const ToolRun single = runTool({"--runs", "1", "--warmup", "0", "--json", "-"});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    const nlohmann::json result = nlohmann::json::parse(single.out);
    for (const auto& unit : result["units"]) {
        EXPECT_TRUE(unit["statistics"]["sd_ns"].is_null());
        EXPECT_TRUE(unit["statistics"]["mad_ns"].is_null());
        EXPECT_TRUE(unit["process_median_sd_ns"].is_null());
    }
    EXPECT_TRUE(result["soft_over_x87"]["ci95_low"].is_null());
    EXPECT_TRUE(result["soft_over_x87"]["ci95_high"].is_null());
    for (const char* line : {"(sd n/a: a single run has no standard deviation)",
                             "95% confidence interval n/a: a unit has fewer than 2 runs",
                             "x87: spread between processes n/a: all runs in one process"})
        EXPECT_NE(single.err.find(line), std::string::npos) << line << "\n" << single.err;
    EXPECT_EQ(single.err.find("0.000 ns"), std::string::npos) << single.err;

    const ToolRun few = runTool({"--runs", "5", "--warmup", "0"});
    ASSERT_EQ(few.exitCode, 0) << few.err;
    EXPECT_NE(few.out.find("warning: fewer than 10 runs of a unit; the interval is rough"),
              std::string::npos)
        << few.out;
    EXPECT_NE(few.out.find("95% confidence interval "), std::string::npos) << few.out;
}

// A measurement planned beyond an hour is refused once its first runs show what a run takes.
TEST_F(MeasureTest, AMeasurementOfMoreThanAnHourIsRefused)
{
    if (emulated) GTEST_SKIP() << noProcessesHere;
    const ToolRun run = runTool({"--unit", "soft", "--display", "pty", "--runs", "1000000",
                                 "--warmup", "10000", "--processes", "1000"},
                                false, std::chrono::seconds(60));
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("quorivn-measure: the measurement would take about "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("an hour is the most this tool measures"), std::string::npos) << run.err;
}

// Every line of the report within 80 columns, the default invocation's included.
TEST_F(MeasureTest, TheReportFitsEightyColumns)
{
    const ToolRun run =
        runTool({"--runs", "40", "--warmup", "1", "--cpu", "0", "--processes", processesOr1(20)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // Columns, not bytes: the histogram's bars are three bytes each in UTF-8.
        std::size_t columns = 0;
        for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
        EXPECT_LE(columns, 80u) << line;
    }
}

void writeJson(const std::string& path, const nlohmann::json& document)
{
    std::ofstream(path) << document.dump(2) << "\n";
}

// The times of every unit of a result scaled by a factor, as a slower or faster machine's.
nlohmann::json scaled(nlohmann::json document, double factor)
{
    for (auto& unit : document["units"]) {
        auto times = unit["run_times_ns"].get<std::vector<std::int64_t>>();
        for (auto& t : times) t = std::int64_t(std::llround(double(t) * factor));
        unit["run_times_ns"] = times;
    }
    return document;
}

// The row of a unit and file in the comparison's table, split in words.
std::vector<std::string> rowOf(const std::string& report, const std::string& unit,
                               const std::string& file)
{
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string word; words >> word;) row.push_back(word);
        if (row.size() >= 2 && row[0] == unit && row[1] == file) return row;
    }
    return {};
}

class CompareTest : public MeasureTest {
protected:
    void SetUp() override
    {
        MeasureTest::SetUp();
        a = folder + "/a.json";
        const ToolRun run = runTool({"--unit", "soft", "--runs", "40", "--warmup", "1",
                                     "--processes", processesOr1(4), "--json", a});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::ifstream file(a);
        document = nlohmann::json::parse(file);
        // The measured file with run times of a known spread in place of the machine's, so that
        // the verdicts do not hang on a process the machine held up: 4 processes of 10 runs,
        // 140 us within 1% and the processes' medians apart by a few tenths of a percent.
        std::vector<std::int64_t> times;
        for (int p = 0; p < 4; ++p)
            for (int r = 0; r < 10; ++r)
                times.push_back(140000 + p * 300 + ((r * 7) % 10 - 5) * 250);
        document["units"][0]["run_times_ns"] = times;
        document["units"][0]["process_runs"] = {10, 10, 10, 10};
        writeJson(a, document);
    }
    std::string a;
    nlohmann::json document;
};

// Two files of the same measurement differ in nothing; times scaled by 1.2 are slower, by the
// ratio the interval holds; by 0.8 faster; each verdict in its row.
TEST_F(CompareTest, VerdictsOfTheSameAScaledAndAFasterMeasurement)
{
    const std::string same = folder + "/same.json", slower = folder + "/slower.json",
                      faster = folder + "/faster.json";
    writeJson(same, document);
    writeJson(slower, scaled(document, 1.2));
    writeJson(faster, scaled(document, 0.8));
    const ToolRun run = runTool({"compare", a, same, slower, faster});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const struct {
        const char* file;
        double ratio;
        const char* verdict;
    } rows[] = {
        {"B", 1.0, "~"     },
        {"C", 1.2, "slower"},
        {"D", 0.8, "faster"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        // unit, file, median (two words), ratio, low, "to", high, p-value, verdict
        const auto words = rowOf(run.out, "soft", row.file);
        ASSERT_EQ(words.size(), 10u) << run.out;
        EXPECT_NEAR(std::stod(words[4]), row.ratio, 0.002);
        EXPECT_LE(std::stod(words[5]), row.ratio + 0.0005) << run.out;
        EXPECT_GE(std::stod(words[7]), row.ratio - 0.0005) << run.out;
        EXPECT_EQ(words[9], row.verdict) << run.out;
    }
    EXPECT_EQ(rowOf(run.out, "soft", "B")[8], "1.000");
    EXPECT_NE(run.out.find("settings, build and machine: the same in every file"),
              std::string::npos)
        << run.out;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// The fields that differ are listed with each file's value.
TEST_F(CompareTest, FieldsThatDifferAreListed)
{
    nlohmann::json other = document;
    other["machine"]["processor"] = "Another Processor 9000";
    other["settings"]["pinned"] = true;
    other["settings"]["cpu"] = 3;
    const std::string b = folder + "/b.json";
    writeJson(b, other);
    const ToolRun run = runTool({"compare", a, b});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("settings, build and machine that differ:\n  processor\n    A: " +
                           document["machine"]["processor"].get<std::string>() +
                           "\n    B: Another Processor 9000\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(
        run.out.find("  pinned\n    A: false\n    B: true\n  cpu\n    A: not shown\n    B: 3\n"),
        std::string::npos)
        << run.out;
}

// Files that cannot be compared: exit 2 with one line saying why, and nothing on standard
// output.
TEST_F(CompareTest, MismatchedFilesExitTwo)
{
    nlohmann::json oldSchema = document, otherWorkload = document;
    oldSchema["schema_version"] = 1;
    otherWorkload["settings"]["passes_per_run"] = 100;
    const std::string old = folder + "/old.json", other = folder + "/other.json",
                      broken = folder + "/broken.json";
    writeJson(old, oldSchema);
    writeJson(other, otherWorkload);
    std::ofstream(broken) << "{\"tool\": ";
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"compare", a, old},                   "'" + old + "' is of schema version 1; this tool compares version 2"},
        {{"compare", a, other},                 "'" + other + "' measured 100 passes a run"                         },
        {{"compare", a, broken},                "'" + broken + "' is no JSON document"                              },
        {{"compare", a, folder + "/none.json"}, "'" + folder + "/none.json' cannot be read"                         },
        {{"compare", a},                        "files"                                                             },
        {{"compare", a, a, "--plot", "x.gif"},  "--plot: 'x.gif' ends in neither .svg nor .png"                     },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("quorivn-measure compare: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// compare --plot draws each file's runs into a picture of the stated size.
TEST_F(CompareTest, PlotOfEachFile)
{
    if (!QUORIVN_HAS_CAIRO) GTEST_SKIP() << "this build draws no plots";
    const std::string b = folder + "/b.json", plot = folder + "/runs.png";
    writeJson(b, scaled(document, 1.1));
    const ToolRun run = runTool({"compare", a, b, "--plot", plot});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string png = fileText(plot);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The header's width and height, big-endian after "IHDR".
    const auto word = [&](std::size_t at) {
        return (unsigned(static_cast<unsigned char>(png[at])) << 24) |
               (unsigned(static_cast<unsigned char>(png[at + 1])) << 16) |
               (unsigned(static_cast<unsigned char>(png[at + 2])) << 8) |
               unsigned(static_cast<unsigned char>(png[at + 3]));
    };
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(word(16), 800u);
    EXPECT_EQ(word(20), 480u);
}

}  // namespace

/*
 * Splits a measurement over fresh processes of this same program and joins their runs into one
 * result. For each process in turn, the tool builds a command line with its share, starts it with
 * its standard output on a pipe, reads JSON lines until the pipe ends and then collects the exit
 * status. The worker's side of the format, workerRunsJson, and the reading side, addProcess, must
 * name the same keys. The processes run one after another, so they do not compete with each other
 * while measuring.
 */
#include "tools/measure/workers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace measure {

namespace {

// A missing key or a wrong type throws here, as in addProcess; measureInProcesses catches it and
// turns it into its reason.
RunMismatch mismatchOf(const nlohmann::json& entry)
{
    RunMismatch m;
    m.run = entry.at("run").get<std::string>();
    m.mismatch.pass = entry.at("pass").get<int>();
    m.mismatch.text = entry.at("text").get<int>();
    m.mismatch.printed = entry.at("printed").get<std::string>();
    m.mismatch.expected = entry.at("expected").get<std::string>();
    return m;
}

// Adds one process's runs to the result.
void addProcess(MeasureResult& result, const nlohmann::json& runs, int process)
{
    const auto& units = runs.at("units");
    // The first process sets the number of units; later ones must bring as many, because units are
    // joined by their position in the list.
    if (result.units.empty()) result.units.resize(units.size());
    if (units.size() != result.units.size()) throw std::runtime_error("units differ");
    for (std::size_t u = 0; u < units.size(); ++u) {
        const auto& in = units[u];
        UnitResult& unit = result.units[u];
        unit.name = in.at("name").get<std::string>();
        const auto times = in.at("run_times_ns").get<std::vector<std::int64_t>>();
        unit.runTimes.insert(unit.runTimes.end(), times.begin(), times.end());
        // The times of all processes stand in one list, and these counts tell where each one's
        // part ends. Shares of 4, 3 and 3 runs give 10 times and the counts 4, 3, 3.
        unit.processRuns.push_back(times.size());
        unit.textsVerified += in.at("texts_verified").get<std::uint64_t>();
        unit.mismatchCount += in.at("mismatches").get<std::uint64_t>();
        for (const auto& entry : in.at("first_mismatches")) {
            // Only the details are limited, over all processes together; mismatchCount above still
            // takes in every mismatch.
            if (unit.firstMismatches.size() >= keptMismatches) break;
            RunMismatch m = mismatchOf(entry);
            m.run = "process " + std::to_string(process) + ", " + m.run;
            unit.firstMismatches.push_back(m);
        }
        const auto pass = in.at("pass_200").get<std::vector<std::string>>();
        // Stops at the shorter of the two lengths, so a list of another size cannot write past
        // lastPass. Each process overwrites the texts of the one before, and the last one's
        // remain.
        for (int text = 0; text < textsPerPass && std::size_t(text) < pass.size(); ++text)
            unit.lastPass[text] = pass[std::size_t(text)];
    }
}

// Builds the command line of one worker, process counting from 1. The units must not be empty, as
// front() is taken when there are not several. The first word stands in the place of the program's
// name.
std::vector<std::string> workerArguments(const Settings& settings, int process, int processes)
{
    std::vector<std::string> arguments = {
        "quorivn-measure", "--worker",
        "--unit",          settings.units.size() > 1 ? "both" : settings.units.front(),
        "--display",       displayName(settings.display),
        "--warmup",        std::to_string(settings.warmup),
        "--processes",     std::to_string(processes)};
    if (settings.runs) {
        // The runs shared out, the first processes taking one more where they do not divide.
        const int share = *settings.runs / processes + (process <= *settings.runs % processes);
        arguments.insert(arguments.end(), {"--runs", std::to_string(share)});
    } else {
        char share[64];
        // Seventeen significant digits carry a double through text without loss. A minTime of 10
        // over 4 processes is passed as 2.5.
        std::snprintf(share, sizeof share, "%.17g", settings.minTime / double(processes));
        arguments.insert(arguments.end(), {"--min-time", share});
    }
    return arguments;
}

}  // namespace

nlohmann::json workerRunsJson(const MeasureResult& result)
{
    nlohmann::json units = nlohmann::json::array();
    for (const UnitResult& unit : result.units) {
        nlohmann::json mismatches = nlohmann::json::array();
        for (const RunMismatch& m : unit.firstMismatches)
            mismatches.push_back({
                {"run",      m.run              },
                {"pass",     m.mismatch.pass    },
                {"text",     m.mismatch.text    },
                {"printed",  m.mismatch.printed },
                {"expected", m.mismatch.expected}
            });
        const std::vector<std::string> pass(unit.lastPass.begin(), unit.lastPass.end());
        units.push_back({
            {"name",             unit.name         },
            {"run_times_ns",     unit.runTimes     },
            {"texts_verified",   unit.textsVerified},
            {"mismatches",       unit.mismatchCount},
            {"first_mismatches", mismatches        },
            {"pass_200",         pass              }
        });
    }
    return {
        {"units", units}
    };
}

// With 5 processes and 3 runs this gives 3. Without a run count the setting stands, since a time
// can be divided among any number.
int processesFor(const Settings& settings)
{
    return settings.runs ? std::min(settings.processes, *settings.runs) : settings.processes;
}

// False means that whyNot holds the reason; a worker's refusal is returned as true, with
// result.refusal set. whyNot must be empty on entry, because any text in it after the reading
// counts as a failure. On failure, result may already hold the runs of earlier processes.
bool measureInProcesses(const Settings& settings, const ProgressSink& progress,
                        MeasureResult& result, std::string& whyNot)
{
    const int processes = processesFor(settings);
    result.processes = std::size_t(processes);
    for (int process = 1; process <= processes; ++process) {
        std::vector<std::string> arguments = workerArguments(settings, process, processes);
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        // argv points into the strings of arguments, which must stay unchanged and alive until the
        // spawn is done.
        for (std::string& word : arguments) argv.push_back(word.data());
        argv.push_back(nullptr);
        int fds[2];
        // Close-on-exec keeps both pipe ends out of the new program; the copy that dup2 puts on
        // its standard output does not inherit the flag and stays open.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            whyNot = std::string("no pipe to a measuring process: ") + std::strerror(errno);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        pid_t child = 0;
        // The same program, started afresh: its own layout, its own processor state.
        const int spawned =
            posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The tool's own writing end has to go, or the reading below would never come to the end
        // of the pipe.
        close(fds[1]);
        // posix_spawn returns the error number itself, so the message is made from that value and
        // not from errno.
        if (spawned != 0) {
            close(fds[0]);
            whyNot =
                std::string("a measuring process cannot be started: ") + std::strerror(spawned);
            return false;
        }
        FILE* in = fdopen(fds[0], "r");
        std::string line;
        bool answered = false;
        std::string refusal;
        try {
            for (int c; (c = std::fgetc(in)) != EOF;) {
                // A message is parsed only once its newline has come. A last line cut short by a
                // dying worker is therefore left unread, and answered stays false.
                if (c != '\n') {
                    line += char(c);
                    continue;
                }
                const nlohmann::json message = nlohmann::json::parse(line);
                line.clear();
                if (message.contains("progress")) {
                    if (progress)
                        progress("process " + std::to_string(process) + " of " +
                                 std::to_string(processes) + ", " +
                                 message["progress"].get<std::string>());
                } else if (message.contains("refusal")) {
                    refusal = message["refusal"].get<std::string>();
                    answered = true;
                } else {
                    addProcess(result, message.at("result"), process);
                    answered = true;
                }
            }
        } catch (const std::exception& error) {
            whyNot = std::string("a measuring process told what cannot be read: ") + error.what();
        }
        // Closed before the wait: after an unreadable message the worker may still be writing, and
        // with a full pipe that nobody reads, both it and the wait would hang.
        std::fclose(in);
        int status = 0;
        // A signal to the tool can interrupt the wait, which is then taken up again so that the
        // child is always collected.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // The reason from the reading comes first, since closing the pipe early can itself end the
        // worker by a signal. A refusal is likewise looked at before the exit status, so it
        // arrives in the worker's own words.
        if (!whyNot.empty()) return false;
        if (!refusal.empty()) {
            result.refusal = refusal;
            return true;
        }
        if (WIFSIGNALED(status)) {
            whyNot = "measuring process " + std::to_string(process) + " was ended by signal " +
                     std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
            return false;
        }
        // Exit 1 is a wrong text, which the runs carry; 2 the process has said why.
        if (!answered || WEXITSTATUS(status) > 1) {
            whyNot = "measuring process " + std::to_string(process) + " failed";
            return false;
        }
    }
    return true;
}

}  // namespace measure

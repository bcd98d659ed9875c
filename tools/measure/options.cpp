/*
 * Turns the command line into settings in two stages. CLI11 first sorts the arguments into plain
 * strings, then the strings are converted and checked here, so that messages about bad values name
 * the option and the text given. Failures of both stages end in the same place, with exit code 2
 * and the usage line. Nothing is printed: the texts travel in the result for the caller to write,
 * and settings are present only when the whole line was good.
 */
#include "tools/measure/options.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "tools/measure/build_info.h"

namespace measure {

namespace {

constexpr const char* toolName = "quorivn-measure";

// A bad value of one option.
struct BadValue {
    // Complete with the option's name; parseCommandLine adds the tool's name and the usage line.
    std::string message;
};

int wholeNumber(const std::string& option, const std::string& text, int least)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that does not fit, so the stop must be the end: 12x
    // is refused and not read as 12. A number too large for int is reported through error, and a
    // leading space or plus sign is refused as well.
    if (text.empty() || error != std::errc() || stop != end || value < least)
        throw BadValue{option + ": '" + text + "' is not a whole number of " +
                       std::to_string(least) + " or more"};
    return value;
}

double seconds(const std::string& option, const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars also reads inf and nan, which would make no usable time limit, hence the test for
    // a finite value.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value) || value < 0)
        throw BadValue{option + ": '" + text + "' is not a number of seconds of 0 or more"};
    return value;
}

// The result file must be writable now, so that no run is wasted; it is written whole at the
// end, or not at all.
void checkWritable(const std::string& option, const std::string& path)
{
    namespace fs = std::filesystem;
    // Taking an error code keeps the file system queries from throwing, so that a bad path is
    // reported as a BadValue like the others.
    std::error_code error;
    const fs::path file(path);
    if (path.empty()) throw BadValue{option + ": an empty file name"};
    if (fs::is_directory(file, error)) throw BadValue{option + ": '" + path + "' is a directory"};
    // A bare name such as out.json has no parent path and belongs to the current folder.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const bool exists = fs::exists(file, error);
    const char* target = exists ? path.c_str() : folder.c_str();
    if (access(target, W_OK) != 0 || (!exists && !fs::is_directory(folder, error)))
        throw BadValue{option + ": '" + path + "' cannot be written: " + std::strerror(errno)};
}

}  // namespace

std::string usageLine()
{
    return std::string("Usage: ") + toolName +
           " [--display model|pty] [--unit x87|soft|both] [--warmup N] [--runs N | --min-time "
           "SECONDS] [--cpu N] [--json FILE] (--help for more)";
}

ParsedCommandLine parseCommandLine(int argc, const char* const* argv, bool hasX87)
{
    CLI::App app{
        "Times the benchmark's 199 passes, the F1 run of quorivn, on the x87 and on the "
        "software unit, and checks every number the runs print.",
        toolName};
    app.set_version_flag("--version", std::string(toolName) + " " + buildInfo().version);
    // The values are kept as text, even the numbers, so that the checks below and not CLI11 judge
    // them. The last four stay empty when their option is not given. The default unit follows the
    // processor, so that a plain call works without an x87.
    std::string display = "model", unit = hasX87 ? "both" : "soft", warmup = "3", runs, minTime,
                cpu, json;
    app.add_option("--display", display,
                   "model: the screen model only (default); pty: also drawn into a drained "
                   "pseudo-terminal")
        ->type_name("model|pty");
    app.add_option("--unit", unit,
                   std::string("x87, soft or both, taking turns run by run (default ") +
                       (hasX87 ? "both" : "soft: this processor has no x87") + ")")
        ->type_name("x87|soft|both");
    app.add_option("--warmup", warmup, "untimed runs of each unit first (default 3)")
        ->type_name("N");
    auto* runsOption = app.add_option("--runs", runs, "timed runs of each unit")->type_name("N");
    auto* minTimeOption =
        app.add_option("--min-time", minTime,
                       "without --runs: run until the runs took this long per unit, 10 at least "
                       "(default 1)")
            ->type_name("SECONDS");
    // Giving both is a parse error, which reaches the general handler below.
    runsOption->excludes(minTimeOption);
    app.footer(
        "Exit codes: 0 every printed text right, 1 a text wrong, 2 a bad command line or "
        "settings that cannot be carried out.");
    app.add_option("--cpu", cpu, "pin the measuring thread to this processor")->type_name("N");
    app.add_option("--json", json, "write the whole result to this file as JSON")
        ->type_name("FILE");

    ParsedCommandLine result;
    // Fills the shared result and returns a copy of it, so each error path is a single return. The
    // settings are not yet set at any of those points.
    const auto fail = [&](const std::string& message) {
        result.exitCode = 2;
        result.standardError = std::string(toolName) + ": " + message + "\n" + usageLine() + "\n";
        return result;
    };
    // CLI11 reports help and version by exception too, and these types derive from ParseError, so
    // the special handlers must stand before the general one.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        result.standardOutput = app.help();
        return result;
    } catch (const CLI::CallForVersion& version) {
        result.standardOutput = std::string(version.what()) + "\n";
        return result;
    } catch (const CLI::ExtrasError&) {
        // The first leftover argument decides the message: one that starts with a dash is taken
        // for an unknown option, another for a stray value.
        const std::string first = app.remaining().empty() ? "" : app.remaining().front();
        if (first.rfind('-', 0) == 0) return fail(first + ": no such option");
        return fail("'" + first + "': no option takes this argument");
    } catch (const CLI::ParseError& error) {
        return fail(error.what());
    }

    Settings settings;
    try {
        if (display == "model")
            settings.display = Display::Model;
        else if (display == "pty")
            settings.display = Display::Pty;
        else
            throw BadValue{"--display: '" + display + "' is not one of model, pty"};
        if (unit == "both")
            settings.units = {"x87", "soft"};
        else if (unit == "x87" || unit == "soft")
            settings.units = {unit};
        else
            throw BadValue{"--unit: '" + unit + "' is not one of x87, soft, both"};
        // Reached only when x87 or both was asked for outright, since the default is soft on such
        // a processor.
        if (!hasX87 && unit != "soft")
            throw BadValue{"--unit: '" + unit + "' needs an x87, and this processor has none"};
        // No warm-up at all is allowed, but at least one timed run is needed. Without --runs the
        // setting stays empty, which means running by time.
        settings.warmup = wholeNumber("--warmup", warmup, 0);
        if (!runs.empty()) settings.runs = wholeNumber("--runs", runs, 1);
        if (!minTime.empty()) settings.minTime = seconds("--min-time", minTime);
        if (!cpu.empty()) settings.cpu = wholeNumber("--cpu", cpu, 0);
        // The count catches an empty name given on purpose, which checkWritable then refuses; the
        // string alone would look as if the option were absent.
        if (!json.empty() || app.count("--json") > 0) {
            checkWritable("--json", json);
            settings.jsonPath = json;
        }
    } catch (const BadValue& bad) {
        return fail(bad.message);
    }
    // Set last, after every check, because the caller takes the presence of settings as leave to
    // start measuring.
    result.settings = settings;
    return result;
}

}  // namespace measure

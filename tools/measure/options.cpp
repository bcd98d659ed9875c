/*
 * Turns the command line into checked Settings, or into the text and exit code with which the tool
 * should end. CLI11 splits the arguments and writes the help, but it hands over each value as
 * plain text. A second stage then converts and checks these strings, throwing BadValue at the
 * first bad one. Both stages report errors through the same lambda, and the settings are put into
 * the result after every check has passed, so the caller can tell success by their presence.
 */
#include "tools/measure/options.h"

#include <sched.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "tools/measure/build_info.h"
#include "tools/measure/output_file.h"

namespace measure {

namespace {

constexpr const char* toolName = "quorivn-measure";

// A bad value of one option.
struct BadValue {
    // Starts with the option's name; the tool's name and the usage line are added when it is
    // reported.
    std::string message;
};

// Accepts digits alone, from least to most. Too large a number and text that is no number get
// different messages, so the test for size comes first.
int wholeNumber(const std::string& option, const std::string& text, int least, int most)
{
    // Wider than int, so that a number somewhat above most is still read exactly and compared; the
    // cast at the end then loses nothing.
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars moves past all the digits even when the number overflows, so stop == end also
    // holds for a number of thirty digits, which is then reported as too large. A leading minus is
    // kept out of this case: a huge negative number is not "more than" the most.
    const bool digits = !text.empty() && stop == end && text.front() != '-';
    if (digits && (error == std::errc::result_out_of_range || value > most))
        throw BadValue{option + ": '" + text + "' is more than " + std::to_string(most) +
                       ", the most this tool takes"};
    // stop != end catches text such as "12x", where from_chars succeeds on the 12 alone.
    if (text.empty() || error != std::errc() || stop != end || value < least)
        throw BadValue{option + ": '" + text + "' is not a whole number of " +
                       std::to_string(least) + " or more"};
    return int(value);
}

double seconds(const std::string& option, const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan" as numbers, and nan < 0 is false, so isfinite has to
    // turn both away.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value) || value < 0)
        throw BadValue{option + ": '" + text + "' is not a number of seconds of 0 or more"};
    return value;
}

// A result file must be writable now, so that no run is wasted; it is written whole at the
// end, or not at all.
void checkWritable(const std::string& option, const std::string& path)
{
    const std::string problem = outputPathProblem(path);
    if (!problem.empty()) throw BadValue{option + ": " + problem};
}

}  // namespace

// Written out by hand, not derived from the options declared in parseCommandLine, so an option
// added or renamed there has to be changed here as well.
std::string usageLine()
{
    return std::string("Usage: ") + toolName +
           " [--display model|pty|window] [--unit x87|soft|both] [--warmup N] [--runs N | "
           "--min-time "
           "SECONDS] [--processes N] [--cpu N] [--json FILE] [--export-csv FILE] "
           "[--export-markdown FILE] [--plot FILE] (--help for more)";
}

// Does not print or exit; the caller writes the two texts and, when no settings came back, ends
// with the exit code. hasX87 decides the default unit and whether the x87 may be asked for.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv, bool hasX87)
{
    CLI::App app{
        "Times the benchmark's 199 passes, the F1 run of quorivn, on the x87 and on the "
        "software unit, and checks every number the runs print.",
        toolName};
    app.set_version_flag("--version", std::string(toolName) + " " + buildInfo().version);
    // All are strings, even the numbers, so that the checks below word the errors. Those without a
    // default stay empty unless given.
    std::string display = "model", unit = hasX87 ? "both" : "soft", warmup = "3", runs, minTime,
                cpu, processes = "20", json, csv, markdown, plot;
    app.add_option("--display", display,
                   "model: the screen model only (default); pty: also drawn into a drained "
                   "pseudo-terminal; window: also shown in the program's window")
        ->type_name("model|pty|window");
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
    // Giving both makes the parse fail, which ends in the general ParseError branch below.
    runsOption->excludes(minTimeOption);
    app.footer(
        "Exit codes: 0 every printed text right, 1 a text wrong, 2 a bad command line or "
        "settings that cannot be carried out.\n\nquorivn-measure compare A.json B.json ... "
        "compares results of --json (compare --help for more).");
    app.add_option("--cpu", cpu, "pin the measuring thread to this processor")->type_name("N");
    app.add_option("--processes", processes,
                   "share the runs among this many fresh processes, one after another, each "
                   "with its warm-up; 1: all in this one (default 20)")
        ->type_name("N");
    app.add_option("--json", json,
                   "write the whole result to this file as JSON (-: standard "
                   "output, and the report to standard error)")
        ->type_name("FILE");
    app.add_option("--export-csv", csv,
                   "write every run time to this file as CSV (-: standard "
                   "output)")
        ->type_name("FILE");
    app.add_option("--export-markdown", markdown,
                   "write the table of statistics to this file as Markdown (-: standard output)")
        ->type_name("FILE");
    app.add_option("--plot", plot, "draw the run times of the units into this .svg or .png file")
        ->type_name("FILE");
    bool worker = false;
    // Settings pass this on to main, which then calls runWorker in place of runTool.
    app.add_flag("--worker", worker)->group("");

    ParsedCommandLine result;
    // Leaves the result's settings unset, which is how the caller knows to stop with exit code 2.
    const auto fail = [&](const std::string& message) {
        result.exitCode = 2;
        result.standardError = std::string(toolName) + ": " + message + "\n" + usageLine() + "\n";
        return result;
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        result.standardOutput = app.help();
        return result;
    } catch (const CLI::CallForVersion& version) {
        result.standardOutput = std::string(version.what()) + "\n";
        return result;
    } catch (const CLI::ExtrasError&) {
        const std::string first = app.remaining().empty() ? "" : app.remaining().front();
        // Tells a mistyped option from a stray word: "--rnus" is named as no such option, "fast"
        // as an argument that nothing takes.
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
        else if (display == "window")
            settings.display = Display::Window;
        else
            throw BadValue{"--display: '" + display + "' is not one of model, pty, window"};
        if (unit == "both")
            settings.units = {"x87", "soft"};
        else if (unit == "x87" || unit == "soft")
            settings.units = {unit};
        else
            throw BadValue{"--unit: '" + unit + "' is not one of x87, soft, both"};
        // Refuses "both" as well as "x87". Without an x87 the default is already "soft", so this
        // is reached by an explicit --unit.
        if (!hasX87 && unit != "soft")
            throw BadValue{"--unit: '" + unit + "' needs an x87, and this processor has none"};
        // An option given with an empty value is a bad value, like any other.
        const auto given = [&](const char* option, const std::string& text) {
            return !text.empty() || app.count(option) > 0;
        };
        // Needs no test for being given: the default "3" passes the same check as a typed value.
        // The same goes for --processes.
        settings.warmup = wholeNumber("--warmup", warmup, 0, mostWarmup);
        if (given("--runs", runs)) settings.runs = wholeNumber("--runs", runs, 1, mostRuns);
        if (given("--min-time", minTime)) {
            settings.minTime = seconds("--min-time", minTime);
            // The limit is for all units together: 2000 s with both units counts as 4000 s.
            if (settings.minTime * double(settings.units.size()) > mostSeconds)
                throw BadValue{"--min-time: '" + minTime + "' s for each of " +
                               std::to_string(settings.units.size()) +
                               " units is more than an hour; give --runs to measure that long"};
        }
        // A cpu_set_t has room for processors 0 to CPU_SETSIZE - 1, so a higher number could not
        // be put into a mask.
        if (given("--cpu", cpu)) settings.cpu = wholeNumber("--cpu", cpu, 0, CPU_SETSIZE - 1);
        settings.processes = wholeNumber("--processes", processes, 1, mostProcesses);
        settings.worker = worker;
        // Shared by the calls of the lambda below: with "-" for both --json and --export-csv, the
        // second call finds a count of 2 and is refused.
        int onStandardOutput = 0;
        const auto file = [&](const char* option, const std::string& path,
                              std::optional<std::string>& setting) {
            if (!given(option, path)) return;
            checkWritable(option, path);
            if (path == "-" && ++onStandardOutput > 1)
                throw BadValue{std::string(option) + ": standard output takes one result only"};
            setting = path;
        };
        file("--json", json, settings.jsonPath);
        file("--export-csv", csv, settings.csvPath);
        file("--export-markdown", markdown, settings.markdownPath);
        if (given("--plot", plot)) {
            // The ending counts from the last dot and in lower case: "a.b.svg" is taken, "a.SVG"
            // is not. A plain "-" has no ending, so a plot cannot go to standard output.
            const auto dot = plot.rfind('.');
            const std::string kind = dot == std::string::npos ? "" : plot.substr(dot);
            if (kind != ".svg" && kind != ".png")
                throw BadValue{"--plot: '" + plot + "' ends in neither .svg nor .png"};
            if (!QUORIVN_HAS_CAIRO)
                throw BadValue{"--plot: this build draws no plots (it was made without cairo)"};
            checkWritable("--plot", plot);
            settings.plotPath = plot;
        }
    } catch (const BadValue& bad) {
        return fail(bad.message);
    }
    // Reached when nothing was thrown, so settings that are present have passed every check above.
    result.settings = settings;
    return result;
}

}  // namespace measure

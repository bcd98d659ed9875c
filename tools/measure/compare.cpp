/*
 * Compares result files of the measuring tool, the later ones each against the first. All files
 * are read and checked for tool, schema version and workload before any unit is compared. Each
 * unit of the first file then gives a row per later file with the ratio of medians, its interval,
 * a p-value and a verdict, and after the table come the settings, build and machine fields that
 * differ. The report grows in one string that is written last, so a bad file or a failed plot ends
 * with status 2 and no partial table.
 */
#include "tools/measure/compare.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/measure/exports.h"
#include "tools/measure/json_export.h"
#include "tools/measure/report.h"
#include "tools/measure/statistics.h"

namespace measure {

namespace {

// Thrown by the readers below with a message ready to print; badFileExit turns it into one line
// and status 2.
struct BadFile {
    std::string message;
};

// The json member's moves are taken to throw by its checks of itself, which hold here.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct MeasuredFile {
    std::string path;
    std::string letter;  // A, B, C ... as the tables name it
    nlohmann::json document;
};

// Checks from the outside in: readable, JSON, made by this tool, of this schema version. The units
// and settings are not looked at here; where one is missing, the json library's own exception
// tells it later.
MeasuredFile readMeasuredFile(const std::string& path, std::size_t index)
{
    MeasuredFile file;
    file.path = path;
    // Index 0 gives A, 25 gives Z, 26 gives A1 and 52 gives A2, so letters stay distinct past 26
    // files.
    file.letter = std::string(1, char('A' + index % 26)) +
                  (index >= 26 ? std::to_string(index / 26) : std::string());
    std::ifstream in(path);
    if (!in) throw BadFile{"'" + path + "' cannot be read"};
    try {
        file.document = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception&) {
        throw BadFile{"'" + path + "' is no JSON document"};
    }
    const auto& d = file.document;
    // The object test must come first, since value() throws on a document that is an array or a
    // plain number. A missing name falls back to "" and is refused as well.
    if (!d.is_object() || d.value("/tool/name"_json_pointer, std::string()) != "quorivn-measure")
        throw BadFile{"'" + path + "' is no result of quorivn-measure"};
    // A file without the member is reported as version 1.
    if (!d.contains("schema_version") || d["schema_version"] != schemaVersion)
        throw BadFile{"'" + path + "' is of schema version " +
                      (d.contains("schema_version") ? d["schema_version"].dump() : "1") +
                      "; this tool compares version " + std::to_string(schemaVersion)};
    return file;
}

// A unit's runs, process by process, as its file keeps them.
ProcessRuns runsOf(const nlohmann::json& unit)
{
    // One flat list of times is cut by the counts: times 5, 6, 7 with counts 2, 1 become {5, 6}
    // and {7}. Counts 2, 2 exceed the list and counts 1, 1 leave a time over; both throw BadFile,
    // as a wrong cut would give runs to the wrong process and falsify the interval.
    const auto times = unit.at("run_times_ns").get<std::vector<std::int64_t>>();
    const auto counts = unit.at("process_runs").get<std::vector<std::size_t>>();
    ProcessRuns processes;
    std::size_t start = 0;
    for (const std::size_t count : counts) {
        if (start + count > times.size()) throw BadFile{"process_runs exceed run_times_ns"};
        processes.emplace_back(times.begin() + std::ptrdiff_t(start),
                               times.begin() + std::ptrdiff_t(start + count));
        start += count;
    }
    if (start != times.size()) throw BadFile{"process_runs do not add up to run_times_ns"};
    return processes;
}

// Gives a pointer into the document, good only while that document lives unchanged. A unit that is
// absent and one without runs both give nullptr, so the table shows "no runs" for either.
const nlohmann::json* unitNamed(const nlohmann::json& document, const std::string& name)
{
    for (const auto& unit : document.at("units"))
        if (unit.at("name") == name && !unit.at("run_times_ns").empty()) return &unit;
    return nullptr;
}

// Strings must be passed as c_str(), since the values go straight to snprintf. Text beyond 255
// characters is cut.
std::string format(const char* pattern, auto... values)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

// Pools the runs of all processes, for the median and the Mann-Whitney test, which take no account
// of processes; the interval needs them kept apart.
std::vector<std::int64_t> flat(const ProcessRuns& processes)
{
    std::vector<std::int64_t> all;
    for (const auto& runs : processes) all.insert(all.end(), runs.begin(), runs.end());
    return all;
}

// Strings appear without their JSON quotes. Null stands for a field that is absent as well as one
// stored as null, through valueOf in runCompare.
std::string fieldText(const nlohmann::json& value)
{
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "not shown";
    return value.dump();
}

// Says in one line why the file being handled is not a result to compare; the exit status.
int badFileExit(std::ostream& err)
{
    // Rethrows the exception in flight to sort it by type, so this may be called only from inside
    // a catch block. The two types handled are those the callers catch.
    try {
        throw;
    } catch (const BadFile& bad) {
        err << "quorivn-measure compare: " << bad.message << "\n";
    } catch (const nlohmann::json::exception& error) {
        err << "quorivn-measure compare: a file lacks what a result holds: " << error.what()
            << "\n";
    }
    return 2;
}

}  // namespace

int runCompare(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    CLI::App app{
        "Compares results of quorivn-measure --json: every later file against the first, unit "
        "by unit.",
        "quorivn-measure compare"};
    std::vector<std::string> paths;
    std::string plot;
    app.add_option("files", paths, "two or more JSON files of quorivn-measure")
        ->required()
        ->expected(2, -1)
        ->type_name("FILE");
    app.add_option("--plot", plot, "draw each file's run times into this .svg or .png file")
        ->type_name("FILE");
    app.footer(
        "Exit codes: 0 compared, 2 a bad command line, or files that cannot be read, of another "
        "schema version or of another workload.");
    const auto fail = [&](const std::string& message) {
        err << "quorivn-measure compare: " << message << "\n"
            << "Usage: quorivn-measure compare A.json B.json [C.json ...] [--plot FILE] "
               "(--help for more)\n";
        return 2;
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help() << std::flush;
        return out ? 0 : 2;
    } catch (const CLI::ParseError& error) {
        return fail(error.what());
    }
    if (app.count("--plot") > 0) {
        // The plot's name is checked before any file is read, so a wrong ending costs no work. The
        // match is exact: ".SVG" is refused.
        const auto dot = plot.rfind('.');
        const std::string kind = dot == std::string::npos ? "" : plot.substr(dot);
        if (kind != ".svg" && kind != ".png")
            return fail("--plot: '" + plot + "' ends in neither .svg nor .png");
        if (!QUORIVN_HAS_CAIRO)
            return fail("--plot: this build draws no plots (it was made without cairo)");
    }

    std::vector<MeasuredFile> files;
    try {
        for (std::size_t k = 0; k < paths.size(); ++k)
            files.push_back(readMeasuredFile(paths[k], k));
        // Taken only once the vector has stopped growing; an earlier reference could dangle when
        // it reallocates.
        const auto& first = files.front().document;
        for (const MeasuredFile& file : files) {
            // The loop starts with the first file itself, so a missing setting throws here, before
            // the message below reads it with the unchecked operator.
            const auto workload = file.document.at("settings").at("passes_per_run");
            if (workload != first.at("settings").at("passes_per_run"))
                throw BadFile{"'" + file.path + "' measured " + workload.dump() +
                              " passes a run, '" + files.front().path + "' " +
                              first["settings"]["passes_per_run"].dump() + ": another workload"};
        }
    } catch (const BadFile&) {
        return badFileExit(err);
    } catch (const nlohmann::json::exception&) {
        return badFileExit(err);
    }

    std::string text = "quorivn-measure compare: the median run times against A's\n\n";
    for (const MeasuredFile& file : files)
        text +=
            wrapText("", file.letter + ": " + file.path + " (" +
                             fieldText(file.document.value("time_utc", nlohmann::json())) + ")");
    text += "\n" + format("%-5s %-4s %10s %7s %17s %8s  %s\n", "unit", "file", "median", "ratio",
                          "95% interval", "p-value", "verdict");
    std::vector<PlotSeries> series;
    bool anyRough = false;
    try {
        for (const auto& unitA : files.front().document.at("units")) {
            const std::string name = unitA.at("name");
            const ProcessRuns a = runsOf(unitA);
            // Without runs on A's side there is no median to divide by; the loop after this one
            // names such units if a later file lists them.
            if (flat(a).empty()) continue;
            const double medianA = summarize(flat(a)).median;
            text += format("%-5s %-4s %10s\n", name.c_str(), "A", durationText(medianA).c_str());
            series.push_back({"A " + name, a});
            for (std::size_t k = 1; k < files.size(); ++k) {
                const nlohmann::json* unitB = unitNamed(files[k].document, name);
                if (unitB == nullptr) {
                    text += format("%-5s %-4s %10s\n", name.c_str(), files[k].letter.c_str(),
                                   "no runs");
                    continue;
                }
                const ProcessRuns b = runsOf(*unitB);
                // The later file comes first, so a ratio below 1 means it took less time than A: a
                // median of 90 against 100 is about 0.9.
                const RatioInterval ratio = hierarchicalMedianRatio(b, a, false);
                const MannWhitney test = mannWhitney(flat(b), flat(a));
                // A difference is told only where both say so: the test on the runs, which
                // sees no process apart, and the interval, which does.
                std::string verdict = "~";
                // An interval of 0.91 to 0.97 with p = 0.01 reads "faster"; 0.97 to 1.02 stays "~"
                // whatever p is, and so does a bound of exactly 1.
                if (ratio.low && ratio.high && test.p < 0.05) {
                    if (*ratio.high < 1) verdict = "faster";
                    if (*ratio.low > 1) verdict = "slower";
                }
                const std::string interval =
                    ratio.low ? format("%.3f to %.3f", *ratio.low, *ratio.high) : "n/a";
                anyRough = anyRough || !ratio.low;
                // Three decimals would show 0.0004 as 0.000, as if the chance were nil.
                const std::string p = test.p < 0.001 ? "<0.001" : format("%.3f", test.p);
                text +=
                    format("%-5s %-4s %10s %7.3f %17s %8s  %s\n", name.c_str(),
                           files[k].letter.c_str(), durationText(summarize(flat(b)).median).c_str(),
                           ratio.ratio, interval.c_str(), p.c_str(), verdict.c_str());
                series.push_back({files[k].letter + " " + name, b});
            }
        }
        // The table above follows A's units, so those that A lacks or holds without runs are named
        // here, for each later file that lists them.
        for (std::size_t k = 1; k < files.size(); ++k)
            for (const auto& unit : files[k].document.at("units"))
                if (unitNamed(files.front().document, unit.at("name")) == nullptr)
                    text += format("%-5s %-4s %10s\n", unit.at("name").get<std::string>().c_str(),
                                   "A", "no runs");
    } catch (const BadFile&) {
        return badFileExit(err);
    } catch (const nlohmann::json::exception&) {
        return badFileExit(err);
    }
    text +=
        wrapText("", "(ratio: the file's median over A's; interval: 95%, " + bootstrapMethod(2) +
                         "; p-value: Mann-Whitney U on the runs; faster or slower where the "
                         "p-value is below 0.05 and the interval leaves out 1, else ~)");
    if (anyRough) text += "(n/a: a side with fewer than 2 runs has no interval)\n";

    // The fields where the files differ, each with every file's value.
    const char* const fields[] = {"/machine/processor",    "/machine/logical_processors",
                                  "/machine/kernel",       "/machine/governor",
                                  "/machine/boost",        "/tool/version",
                                  "/tool/source_revision", "/tool/compiler",
                                  "/tool/flags",           "/settings/display",
                                  "/settings/units",       "/settings/warmup",
                                  "/settings/runs",        "/settings/min_time_s",
                                  "/settings/processes",   "/settings/pinned",
                                  "/settings/cpu"};
    std::string differing;
    for (const char* field : fields) {
        const nlohmann::json::json_pointer pointer(field);
        // Returns null for an absent field, so a file that lacks it agrees with one that stores
        // null and differs from one with a value.
        const auto valueOf = [&](const MeasuredFile& file) {
            return file.document.contains(pointer) ? file.document.at(pointer) : nlohmann::json();
        };
        bool differs = false;
        // Comparing with the first file alone is enough: if all equal it, they equal each other.
        for (const MeasuredFile& file : files)
            differs = differs || valueOf(file) != valueOf(files.front());
        if (!differs) continue;
        // Only the last part of the pointer is shown: "/machine/governor" becomes "governor".
        differing += "  " + std::string(field).substr(std::string(field).rfind('/') + 1) + "\n";
        for (const MeasuredFile& file : files)
            differing += wrapText("    ", file.letter + ": " + fieldText(valueOf(file)), "       ");
    }
    text += differing.empty() ? "\nsettings, build and machine: the same in every file\n"
                              : "\nsettings, build and machine that differ:\n" + differing;
    if (app.count("--plot") > 0) {
        std::string whyNot;
        // Drawn before the text is written, so a plot that fails leaves the output empty.
        if (!plotSeries(plot, series, "run times of the benchmark's 199 passes, by file", whyNot)) {
            err << "quorivn-measure compare: --plot: " << whyNot << "\n";
            return 2;
        }
    }
    // The flush brings out a write error, such as a full disk, while the exit status can still
    // tell of it.
    out << text << std::flush;
    if (!out) {
        err << "quorivn-measure compare: the comparison cannot be written\n";
        return 2;
    }
    return 0;
}

}  // namespace measure

/*
 * Carries a measurement from the settings to the exit code, either as the tool itself or as one of
 * the worker processes the tool starts. The tool opens the display, pins the processor, measures
 * here or through workers, analyses the runs, writes the files asked for and then the report. A
 * worker measures its own share only and answers in JSON lines on its output, leaving analysis and
 * files to the tool. Both return 0 or 1 by whether the texts were verified and keep 2 for
 * failures, a split the tool relies on when it reads a worker's exit status.
 */
#include "tools/measure/tool.h"

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "tools/measure/build_info.h"
#include "tools/measure/exports.h"
#include "tools/measure/json_export.h"
#include "tools/measure/output_file.h"
#include "tools/measure/pty_display.h"
#include "tools/measure/session.h"
#include "tools/measure/window_view.h"
#include "tools/measure/workers.h"

namespace measure {

namespace {

// The progress line, within the 80 columns of a terminal.
std::string progressLine(std::string line)
{
    // One column short of 80, so that the cursor stays on the line and the next carriage return
    // goes back to its start. A line of 100 bytes is cut to 79; the count is of bytes, not of
    // characters.
    constexpr std::size_t width = 79;
    if (line.size() > width) line.resize(width);
    return line;
}

}  // namespace

// Only the name "x87" picks the machine's unit; any other name gives the software one, so names
// have to be checked before they come here.
std::vector<MeasuredUnit> unitsOf(const Settings& settings)
{
    std::vector<MeasuredUnit> units;
    for (const std::string& name : settings.units)
        units.push_back(name == "x87" ? x87MeasuredUnit() : softMeasuredUnit());
    return units;
}

namespace {

// The display the settings ask for beside the screen model: none for the model alone. False,
// with the reason, when it cannot be had.
bool openDisplay(const Settings& settings, std::unique_ptr<ScreenObserver>& display,
                 std::string& whyNot)
{
    // Each failure is prefixed with the option that asked for the display, so callers can print
    // whyNot as it stands. For the model alone, display stays null and the answer is still true.
    if (settings.display == Display::Pty) {
        auto pty = std::make_unique<PtyDisplay>();
        if (!pty->open(whyNot)) {
            whyNot = "--display pty: " + whyNot;
            return false;
        }
        display = std::move(pty);
    } else if (settings.display == Display::Window) {
        display = openWindowView(whyNot);
        if (!display) {
            whyNot = "--display window: " + whyNot;
            return false;
        }
    }
    return true;
}

}  // namespace

// Opens its own display, measures, and sends progress lines followed by one closing line, a
// refusal or a result. When the display cannot be had, nothing is written to out, and the tool
// knows the failure by the missing answer and the exit code 2.
int runWorker(const Settings& settings, const std::vector<MeasuredUnit>& units, std::ostream& out,
              std::ostream& err)
{
    // A worker outlives no tool that started it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::unique_ptr<ScreenObserver> display;
    if (std::string whyNot; !openDisplay(settings, display, whyNot)) {
        err << "quorivn-measure: " << whyNot << "\n";
        return 2;
    }
    // dump() without an indent keeps a document on one line and escapes line breaks inside
    // strings, which the reader needs because it parses at each newline. The flush lets the tool
    // show progress while the run is still going on.
    const ProgressSink progress = [&out](const std::string& line) {
        out << nlohmann::json{
                   {"progress", line}
        }
                   .dump()
            << "\n"
            << std::flush;
    };
    const MeasureResult result = measure(settings, units, display.get(), progress);
    display.reset();
    if (result.refusal)
        out << nlohmann::json{
                   {"refusal", *result.refusal}
        }
                   .dump()
            << "\n";
    else
        out << nlohmann::json{
                   {"result", workerRunsJson(result)}
        }
                   .dump()
            << "\n";
    out.flush();
    // An answer that did not get out must not end in 0 or 1, since the tool takes those for a
    // completed measurement.
    if (!out) return 2;
    return result.allVerified() ? 0 : 1;
}

// The order matters: display, pinning, runs, analysis, files, report. Each failure leaves through
// fail with one line on err and 2, so a report is written only when the runs and all the files
// asked for have succeeded.
int runTool(const Settings& settings, const std::vector<MeasuredUnit>& units, std::ostream& out,
            std::ostream& err, bool showProgress, Glyphs glyphs)
{
    const auto fail = [&](const std::string& message) {
        err << "quorivn-measure: " << message << "\n";
        return 2;
    };
    // Taken from processesFor rather than from the setting, because 5 processes asked for with 1
    // run come to a single process, which is measured here. With several, no display is opened
    // here, as each worker opens its own.
    const bool inProcesses = processesFor(settings) > 1;
    // The display's drainer thread is started before the pinning, so that only the measuring
    // thread is bound to the processor and the drain never takes turns with the run on it.
    std::unique_ptr<ScreenObserver> display;
    if (std::string whyNot; !inProcesses && !openDisplay(settings, display, whyNot))
        return fail(whyNot);
    if (settings.cpu) {
        // The processes started to measure are pinned with the tool.
        cpu_set_t set;
        CPU_ZERO(&set);
        // The set has bits for 0 to CPU_SETSIZE - 1 only, so a larger number is refused before it
        // is used as a bit index.
        if (*settings.cpu >= CPU_SETSIZE)
            return fail("--cpu: there is no processor " + std::to_string(*settings.cpu));
        CPU_SET(*settings.cpu, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0)
            return fail("--cpu: processor " + std::to_string(*settings.cpu) +
                        " cannot be had: " + std::strerror(errno));
    }
    ProgressSink progress;
    if (showProgress)
        progress = [&err](const std::string& line) {
            // Back to the first column, then erase to the end of the line, so that a shorter line
            // leaves nothing of a longer one behind. The same sequence clears the line before a
            // message or the report.
            err << "\r\x1b[K" << progressLine(line) << std::flush;
        };
    // Can be handed on whether or not progress is shown: progress stays empty without
    // showProgress, and is tested before it is called.
    const ProgressSink measuring = [&](const std::string& line) {
        if (progress) progress("measuring: " + line);
    };
    const RunConditions before = runConditions();
    MeasureResult result;
    if (inProcesses) {
        std::string whyNot;
        if (!measureInProcesses(settings, measuring, result, whyNot)) {
            if (showProgress) err << "\r\x1b[K" << std::flush;
            return fail(whyNot);
        }
    } else {
        // The copy says one process even where the settings ask for more than there are runs, so
        // that the settings agree with what is done here.
        Settings inThisProcess = settings;
        inThisProcess.processes = 1;
        result = measure(inThisProcess, units, display.get(), measuring);
    }
    display.reset();
    if (result.refusal) {
        if (showProgress) err << "\r\x1b[K" << std::flush;
        return fail(*result.refusal);
    }
    // Taken before the overhead measurement and the analysis, so that the two conditions enclose
    // the runs and not the work that follows them.
    const RunConditions after = runConditions();
    if (progress) progress("analysing: the tool's own work per run");
    measureOverhead(result);
    if (progress) progress("analysing: the ratio's interval, " + bootstrapMethod(result.processes));
    analyse(result);
    if (showProgress) err << "\r\x1b[K" << std::flush;

    const nlohmann::json document =
        resultJson(settings, result, buildInfo(), machineInfo(), before, after);
    // The texts are made only for the paths that are set. The paths are references into settings,
    // which outlives this table.
    const struct {
        const char* option;
        const std::optional<std::string>& path;
        std::string text;
    } files[] = {
        {"--json",            settings.jsonPath,     settings.jsonPath ? document.dump(2) + "\n" : ""},
        {"--export-csv",      settings.csvPath,      settings.csvPath ? csvOf(result) : ""           },
        {"--export-markdown", settings.markdownPath,
         settings.markdownPath ? markdownOf(result) : ""                                             },
    };
    // The first file that cannot be written ends the tool; the files after it, the plot and the
    // report are then not made.
    for (const auto& file : files) {
        if (!file.path) continue;
        std::string whyNot;
        if (!writeOutputFile(*file.path, file.text, whyNot))
            return fail(std::string(file.option) + ": " + whyNot);
    }
    if (settings.plotPath) {
        std::string whyNot;
        if (!plotResult(*settings.plotPath, result, whyNot)) return fail("--plot: " + whyNot);
    }
    // With a result on standard output, the report is for the person and goes to err.
    std::ostream& reportOut = settings.resultOnStandardOutput() ? err : out;
    // Cleared so that a reason added to the message below comes from writing the report and not
    // from an earlier call. If it is still 0, the message goes without a reason.
    errno = 0;
    writeReport(reportOut, settings, result, glyphs);
    reportOut.flush();
    if (!reportOut) {
        // Kept before err is written to, since that output can change errno.
        const int error = errno;
        err << "quorivn-measure: the report cannot be written"
            << (error != 0 ? std::string(": ") + std::strerror(error) : "") << "\n";
        return 2;
    }
    return result.allVerified() ? 0 : 1;
}

}  // namespace measure

/*
 * Carries a measurement from the settings to an exit code. The units are chosen by name; then the
 * display is opened, the thread pinned, the units measured, and the results written as JSON and as
 * a report. Each stage that fails ends the run through one helper, so later stages can rely on the
 * earlier ones.
 */
#include "tools/measure/tool.h"

#include <sched.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "tools/measure/build_info.h"
#include "tools/measure/json_export.h"
#include "tools/measure/pty_display.h"
#include "tools/measure/session.h"

namespace measure {

std::vector<MeasuredUnit> unitsOf(const Settings& settings)
{
    std::vector<MeasuredUnit> units;
    // Any name other than x87 gives the software unit.
    for (const std::string& name : settings.units)
        units.push_back(name == "x87" ? x87MeasuredUnit() : softMeasuredUnit());
    return units;
}

int runTool(const Settings& settings, const std::vector<MeasuredUnit>& units, std::ostream& out,
            std::ostream& err, bool showProgress, Glyphs glyphs)
{
    // Returns the exit code too, so that a failing step can report and leave in one statement.
    const auto fail = [&](const std::string& message) {
        err << "quorivn-measure: " << message << "\n";
        return 2;
    };
    // The display's drainer thread is started before the pinning, so that only the measuring
    // thread is bound to the processor and the drain never takes turns with the run on it.
    std::unique_ptr<PtyDisplay> display;
    if (settings.display == Display::Pty) {
        display = std::make_unique<PtyDisplay>();
        std::string whyNot;
        if (!display->open(whyNot)) return fail("--display pty: " + whyNot);
    }
    if (settings.cpu) {
        cpu_set_t set;
        CPU_ZERO(&set);
        // A cpu_set_t has no bit for numbers from CPU_SETSIZE on, so these are refused before
        // CPU_SET.
        if (*settings.cpu >= CPU_SETSIZE)
            return fail("--cpu: there is no processor " + std::to_string(*settings.cpu));
        CPU_SET(*settings.cpu, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0)
            return fail("--cpu: processor " + std::to_string(*settings.cpu) +
                        " cannot be had: " + std::strerror(errno));
    }
    ProgressSink progress;
    // Back to the line's start and erase it, so that a shorter line leaves no remains of a longer
    // one.
    if (showProgress)
        progress = [&err](const std::string& line) { err << "\r\x1b[K" << line << std::flush; };
    const MeasureResult result = measure(settings, units, display.get(), progress);
    if (showProgress) err << "\r\x1b[K" << std::flush;
    // measure() has already unset the observer, so nothing still points to the display.
    display.reset();

    // Written before the report: if it fails, out stays empty and the code is 2, whatever the
    // verification found.
    if (settings.jsonPath) {
        std::string whyNot;
        if (!writeJsonFile(*settings.jsonPath,
                           resultJson(settings, result, buildInfo(), machineInfo()), whyNot))
            return fail("--json: " + whyNot);
    }
    writeReport(out, settings, result, glyphs);
    out.flush();
    return result.allVerified() ? 0 : 1;
}

}  // namespace measure

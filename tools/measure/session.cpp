#include "tools/measure/session.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "console/text_screen.h"
#include "runtime/key_traps.h"
#include "support/runtime_error.h"
#include "test_hooks/key_trap_hooks.h"
#include "test_hooks/text_screen_hooks.h"
#include "tools/measure/options.h"
#include "tools/measure/report.h"

namespace measure {

namespace {

std::int64_t monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Where timed work leaves its result, so that the compiler keeps the work.
volatile std::int64_t kept = 0;

char progressBuffer[160];

// A handler that no run can enter: no key ever reaches the tool.
void noHandler() {}

// F1, F2 and F10 armed as during a program's run, and the flag their arming raised served, so
// that every poll of the passes finds nothing pending and costs what it costs in the program.
void armTrapsAsInARun()
{
    resetKeyTraps();
    for (const std::int16_t key : {1, 2, 10}) {
        setKeyTrapHandler(key, noHandler);
        armKeyTrap(key);
    }
    pollTraps();
}

// With a display, the display is told of every operation and the run's checker logs it too.
class ShownAndChecked final : public ScreenObserver {
public:
    explicit ShownAndChecked(ScreenObserver& display) : display_(display) {}
    PrintChecker* checker = nullptr;

    void cellsChanged(const TextScreen& screen, int firstIndex, int lastIndex) override
    {
        display_.cellsChanged(screen, firstIndex, lastIndex);
        checker->operationEnded(screen, firstIndex, lastIndex);
    }
    void consoleRestored(const TextScreen& screen) override { display_.consoleRestored(screen); }

private:
    ScreenObserver& display_;
};

struct RunOutcome {
    std::int64_t nanoseconds = 0;
    Verification verification;
};

RunOutcome runOnce(const MeasuredUnit& unit, PrintChecker& checker)
{
    RunOutcome outcome;
    unit.prepareRun();
    // The F1 handler's first two statements, outside its timed interval as there.
    setColor(7);
    setColor(11);
    checker.startRun(textScreen());
    try {
        const std::int64_t start = monotonicNow();
        unit.runPasses();
        outcome.nanoseconds = monotonicNow() - start;
    } catch (const RuntimeError& error) {
        outcome.verification.mismatches.push_back(
            {0, 0, "ended by the run-time error \"" + std::string(error.text()) + "\"",
             std::to_string(passCount) + " passes"});
        return outcome;
    }
    outcome.verification = checker.verification();
    return outcome;
}

void keep(UnitResult& result, const std::string& run, const Verification& verification)
{
    result.textsVerified += verification.textsVerified;
    result.mismatchCount += verification.mismatches.size();
    for (const Mismatch& mismatch : verification.mismatches)
        if (result.firstMismatches.size() < keptMismatches)
            result.firstMismatches.push_back({run, mismatch});
}

// The texts of pass 200 as the last run printed them.
PassTexts lastPassOf(const PrintChecker& checker)
{
    PassTexts texts;
    if (checker.printCount() != printsPerRun) return texts;
    const int first = printsPerRun - printsPerPass;
    const int printOf[textsPerPass] = {0, 1, 3, 5, 7};
    for (int text = 0; text < textsPerPass; ++text)
        texts[text] = checker.textOf(first + printOf[text]);
    return texts;
}

// The least of a few timings of work, in nanoseconds each time.
template <class Work>
double leastTime(Work work, int repeats = 31)
{
    std::int64_t least = INT64_MAX;
    for (int k = 0; k < repeats; ++k) {
        const std::int64_t start = monotonicNow();
        work();
        least = std::min(least, monotonicNow() - start);
    }
    return double(least);
}

// What the tool adds to one run: the clock read that closes the interval, the checker's work on
// all the run's prints, and the verification after the run. The checker's work is replayed as
// the console does it, each print written into a screen first as the console writes it and then
// logged; the writing alone is timed too and taken off. What the run loses around the checker
// (the processor's foresight, its caches) does not show in such a replay; measure_bench
// measures that too.
void measureOverheadOf(UnitResult& result, const RunExpectation& expectation)
{
    auto screen = std::make_unique<TextScreen>();
    auto replay = PrintChecker::make(expectation);
    const double clockRead = leastTime([] {
                                 for (int k = 0; k < 1000; ++k) kept = monotonicNow();
                             }) /
                             1000;
    const double writing = leastTime([&] {
        for (int print = 0; print < printsPerRun; ++print)
            kept = writeExpectedPrint(expectation, print, *screen);
    });
    const double writingAndChecking = leastTime([&] {
        replay->startRun(*screen);
        for (int print = 0; print < printsPerRun; ++print) {
            replay->record(*screen, writeExpectedPrint(expectation, print, *screen));
        }
    });
    const double verifying = leastTime([&] { kept = replay->verification().textsVerified; });
    result.overheadInsideRun = clockRead + std::max(0.0, writingAndChecking - writing);
    result.overheadAfterRun = verifying;
}

}  // namespace

MeasureResult measure(const Settings& settings, const std::vector<MeasuredUnit>& units,
                      ScreenObserver* display, const ProgressSink& progress)
{
    const RunExpectation expectation(kernelReference());
    MeasureResult result;
    // One checker per unit, each keeping its unit's last run.
    std::vector<std::unique_ptr<PrintChecker>> checkers;
    for (const MeasuredUnit& unit : units) {
        result.units.push_back({});
        result.units.back().name = unit.name;
        checkers.push_back(PrintChecker::make(expectation));
        unit.takeOver();
    }
    resetTextScreen();
    armTrapsAsInARun();
    // The checker alone is the console's observer, its log written inline; a display is told of
    // each operation, through a call, and hands it on to the checker.
    std::optional<ShownAndChecked> shown;
    if (display != nullptr) shown.emplace(*display);
    const auto observeWith = [&](PrintChecker& checker) {
        if (shown) {
            shown->checker = &checker;
            setScreenObserver(&*shown);
        } else {
            setScreenObserver(&checker);
        }
    };

    std::int64_t lastShown = 0;
    const auto report = [&](const std::string& phase) {
        if (!progress) return;
        const std::int64_t now = monotonicNow();
        if (now - lastShown < 100000000) return;
        lastShown = now;
        progress(phase);
    };

    // A measurement planned beyond an hour is refused once the first round shows what a run
    // takes: the warm-ups of every process, and their runs or their time.
    const auto tooLong = [&](double roundNanoseconds) {
        const double processes = std::max(1, settings.processes);
        const double round = roundNanoseconds * 1e-9;
        const double planned =
            round * settings.warmup * processes +
            (settings.runs ? round * *settings.runs : settings.minTime * double(units.size())) *
                processes;
        if (planned <= mostSeconds) return false;
        result.refusal = "the measurement would take about " + lengthText(planned) + " (" +
                         durationText(roundNanoseconds / double(units.size())) +
                         " a run); an hour is the most this tool measures: give fewer --runs, "
                         "--warmup or --processes";
        return true;
    };
    bool checked = false;
    for (int round = 1; round <= settings.warmup; ++round) {
        const std::int64_t roundStart = monotonicNow();
        for (std::size_t u = 0; u < units.size(); ++u) {
            observeWith(*checkers[u]);
            const RunOutcome outcome = runOnce(units[u], *checkers[u]);
            keep(result.units[u], "warm-up " + std::to_string(round), outcome.verification);
        }
        if (!checked && tooLong(double(monotonicNow() - roundStart))) break;
        checked = true;
        report("warm-up " + std::to_string(round) + " of " + std::to_string(settings.warmup));
    }

    const double wanted = settings.minTime * 1e9 * double(units.size());
    double spent = 0;
    const int leastRuns =
        settings.worker ? std::max(1, (minimumRuns + settings.processes - 1) / settings.processes)
                        : minimumRuns;
    for (int round = 1; !result.refusal; ++round) {
        if (settings.runs ? round > *settings.runs : round > leastRuns && spent >= wanted) break;
        const double spentBefore = spent;
        for (std::size_t u = 0; u < units.size(); ++u) {
            observeWith(*checkers[u]);
            const RunOutcome outcome = runOnce(units[u], *checkers[u]);
            UnitResult& unitResult = result.units[u];
            keep(unitResult, "run " + std::to_string(round), outcome.verification);
            if (outcome.nanoseconds > 0) unitResult.runTimes.push_back(outcome.nanoseconds);
            spent += double(outcome.nanoseconds);
        }
        if (!checked && tooLong(spent - spentBefore)) break;
        checked = true;
        std::string line = "run " + std::to_string(round);
        if (settings.runs) line += " of " + std::to_string(*settings.runs);
        for (const UnitResult& unit : result.units) {
            if (unit.runTimes.empty()) continue;
            std::snprintf(progressBuffer, sizeof progressBuffer, ", %s %.3f ms", unit.name.c_str(),
                          double(unit.runTimes.back()) / 1e6);
            line += progressBuffer;
        }
        report(line);
    }
    setScreenObserver(nullptr);

    for (std::size_t u = 0; u < units.size(); ++u) {
        UnitResult& unitResult = result.units[u];
        unitResult.summary = summarize(unitResult.runTimes);
        unitResult.lastPass = lastPassOf(*checkers[u]);
        units[u].handBack();
    }
    resetKeyTraps();
    return result;
}

void measureOverhead(MeasureResult& result)
{
    const RunExpectation expectation(kernelReference());
    for (UnitResult& unit : result.units) measureOverheadOf(unit, expectation);
}

void analyse(MeasureResult& result)
{
    for (UnitResult& unit : result.units) unit.summary = summarize(unit.runTimes);
    const auto named = [&](const char* name) -> const UnitResult* {
        for (const UnitResult& unit : result.units)
            if (unit.name == name && !unit.runTimes.empty()) return &unit;
        return nullptr;
    };
    if (const UnitResult* x87 = named("x87"), *soft = named("soft"); x87 && soft)
        result.softOverX87 = hierarchicalMedianRatio(processesOf(*soft), processesOf(*x87), true);
}

ProcessRuns processesOf(const UnitResult& unit)
{
    if (unit.processRuns.empty()) return {unit.runTimes};
    ProcessRuns processes;
    std::size_t start = 0;
    for (const std::size_t count : unit.processRuns) {
        const std::size_t end = std::min(unit.runTimes.size(), start + count);
        processes.emplace_back(unit.runTimes.begin() + std::ptrdiff_t(start),
                               unit.runTimes.begin() + std::ptrdiff_t(end));
        start = end;
    }
    return processes;
}

std::vector<double> processMedians(const UnitResult& unit)
{
    std::vector<double> medians;
    for (const auto& runs : processesOf(unit))
        if (!runs.empty()) medians.push_back(summarize(runs).median);
    return medians;
}

std::string lengthText(double seconds)
{
    char text[64];
    if (seconds >= 2 * 86400)
        std::snprintf(text, sizeof text, "%.1f days", seconds / 86400);
    else if (seconds >= 2 * 3600)
        std::snprintf(text, sizeof text, "%.1f hours", seconds / 3600);
    else if (seconds >= 120)
        std::snprintf(text, sizeof text, "%.0f minutes", seconds / 60);
    else
        std::snprintf(text, sizeof text, "%.3g s", seconds);
    return text;
}

}  // namespace measure

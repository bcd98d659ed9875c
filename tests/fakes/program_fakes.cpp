/*
 * Puts the fakes in place of the host's services and runs program routines against them, either in
 * this process, where exceptions bring control back, or in a forked child whose output and exit
 * status are collected. The service table reaches the fakes through one shared pointer, so a
 * single ProgramFakes may live at a time. The recorded screen can then be compared with an
 * expected one.
 */
#include "tests/fakes/program_fakes.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "console/display_link.h"
#include "console/number_list.h"
#include "console/text_screen.h"
#include "host/terminal.h"
#include "test_hooks/key_trap_hooks.h"
#include "test_hooks/text_screen_hooks.h"

namespace fakes {

namespace {

void startAfresh()
{
    resetTextScreen();
    resetKeyTraps();
    rewindNumberList();
}

// The service lambdas capture nothing, so they find the fakes here; it is null while none live.
ProgramFakes* current = nullptr;

// The host's services, each taken from the fakes that live now.
constexpr host::HostServices fakeServices = {
    [](const host::DisplayCell* cells, int firstIndex, int lastIndex) {
        current->display.drawCells(cells, firstIndex, lastIndex);
    },
    [](int row, int column) { current->display.showCursorAt(row, column); },
    [] { return current->clock.read(); },
    [](int frequencyHz, int lengthSteps) { current->tones.queueTone(frequencyHz, lengthSteps); },
    [] { current->tones.stopTones(); },
    [] { return current->tones.toneState(); },
    [](std::uint32_t seenChanges, int timeoutMs) {
        current->tones.waitForToneChange(seenChanges, timeoutMs);
    },
    [] { current->tones.shutdown(); },
    false,
};

}  // namespace

ProgramFakes::ProgramFakes() : previous(host::hostServices())
{
    // Set before the services are installed, since each of them dereferences it.
    current = this;
    host::installHostServices(fakeServices);
    startAfresh();
    showConsoleOnDisplay();
}

ProgramFakes::~ProgramFakes()
{
    setScreenObserver(nullptr);
    host::installHostServices(previous);
    current = nullptr;
    startAfresh();
}

bool runUntilStopped(Handler routine)
{
    for (auto next = routine;;) {
        try {
            next();
            return false;
        } catch (const HandlerEntry& entry) {
            // The throw has already unwound the old routine's stack, so handlers that enter one
            // another don't nest.
            next = entry.handler;
        } catch (const StopHere&) {
            return true;
        }
    }
}

Outcome runToTheEnd(const std::function<void()>& program)
{
    int ends[2];
    if (pipe(ends) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        // The end's announcement of its own: the one inherited is the parent's as well, and the
        // child's end must not end the parent's waits for input.
        const int announcement = host::endAnnouncementFd();
        const int fresh = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        dup2(fresh, announcement);
        close(fresh);
        close(ends[0]);
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        program();
        // Reached only if the part returns. Unlike exit, _exit runs none of the exit handlers
        // inherited from the test process.
        _exit(99);  // the program's end never returns
    }
    // While the parent held this end open, its read would never see the end of the output.
    close(ends[1]);
    Outcome outcome;
    char buffer[4096];
    // Draining comes before waitpid, as a child blocked on a full pipe could never end.
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
        outcome.output.append(buffer, static_cast<std::size_t>(got));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by the alarm (SIGALRM, 14) gives 142.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

void say(std::string_view line)
{
    const std::string text = std::string(line) + "\n";
    [[maybe_unused]] const auto written = write(STDOUT_FILENO, text.data(), text.size());
}

std::string screenDifferences(const RecordingDisplay& display, const e2e::ExpectedScreen& expected,
                              int firstRow, int lastRow)
{
    constexpr int linesShown = 8;
    std::string lines;
    int differing = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 1; column <= host::displayColumns; ++column) {
            const auto shown = display.cell(row, column);
            const auto& want = expected.at(row, column);
            // Foreground 14 on background 1 with blink gives 14 + 16 + 128 = 158, hex 9E.
            const int attribute =
                want.foreground % 16 + (want.background % 8) * 16 + (want.blink ? 128 : 0);
            if (shown.code == want.code && shown.attribute == attribute) continue;
            // Counting goes on past the limit: 11 differing cells give 8 lines and "and 3 cells
            // more".
            if (++differing > linesShown) continue;
            char line[96];
            std::snprintf(line, sizeof line,
                          "row %d column %d: code %d attribute %02X, not %d %02X\n", row, column,
                          shown.code, shown.attribute, want.code, attribute);
            lines += line;
        }
    }
    if (differing > linesShown)
        lines += "and " + std::to_string(differing - linesShown) + " cells more\n";
    return lines;
}

}  // namespace fakes

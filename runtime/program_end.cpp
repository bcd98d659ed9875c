#include "runtime/program_end.h"

#include <string>

#include "console/text_screen.h"
#include "host/host_services.h"
#include "host/keyboard.h"
#include "host/process.h"
#include "host/terminal.h"
#include "runtime/error_report.h"
#include "runtime/float_start.h"
#include "support/float_unit.h"

namespace {

// Set by a run-time error report: the closing sequence then shows its prompt.
bool endReason = false;
bool closing = false;

// Where the prompt can be seen and answered: on the terminal, or in the window.
bool promptAnswerable()
{
    if (host::hostServices().displayHasOwnKeys) return true;
    return host::standardInputIsTerminal() && host::standardOutputIsTerminal();
}

// The program's own lines: on the display they are part of what it shows, as on the PC, where
// standard output went into display memory, so that a redraw keeps them; elsewhere they go to
// standard output.
void writeOutput(std::string_view text)
{
    if (host::standardOutputIsDisplay() || host::hostServices().displayHasOwnKeys)
        writeTeletype(text);
    else
        host::writeStandardOutput(text);
}

void showPrompt()
{
    writeOutput("\r\n");
    writeOutput("Hit any key to return to system");
    // A fixed count, not a time: it is over at once on a machine of today.
    volatile int steps = 200 * 1000;
    while (steps > 0) steps = steps - 1;
    host::emptyKeyQueue();
    host::KeyCode key;
    host::waitForKey(key);
    host::emptyKeyQueue();
    writeOutput("\r\n");
}

// Everything taken over at start, handed back in order; without the prompt when a signal ends
// the program.
void handBack(bool mayPrompt)
{
    closing = true;
    host::hostServices().stopTones();
    if (mayPrompt && endReason && promptAnswerable()) showPrompt();
    // From here on nothing waits long for a terminal that reads nothing.
    host::announceEnd();
    restoreConsole();
    host::stopKeyboard();
    host::hostServices().shutdownTones();
    host::restoreTerminal();
    shutdownFloatUnit();
}

}  // namespace

void restorePlatform(int exitCode)
{
    if (closing) host::exitProcess(exitCode);  // an error inside the closing sequence itself
    handBack(true);
    // A terminating signal that came first decides how the program ends.
    if (const int signal = host::pendingEndSignal()) host::dieBySignal(signal);
    host::exitProcess(exitCode);
}

void endProgram() { restorePlatform(0); }

void endOfInput() { restorePlatform(0); }

void reportRuntimeError(const RuntimeError& error)
{
    resetFloatUnit();
    endReason = true;
    const std::string report = "\r\n" + reportText(error) + "\r\n";
    writeOutput(report);
    // The window goes with the program: standard output keeps the report.
    if (host::hostServices().displayHasOwnKeys) host::writeStandardOutput(report);
    restorePlatform(255);
}

void endBySignal(int signal)
{
    if (!closing) handBack(false);
    host::dieBySignal(signal);
}

void startupFailure(std::string_view code, std::string_view text)
{
    host::writeStandardOutput("\r\nrun-time error " + std::string(code) + "\r\n" +
                              std::string(text) + "\r\n");
    host::restoreTerminal();
    host::exitProcess(255);
}

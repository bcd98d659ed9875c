// Quorivane: start-up, then the main screen under the key traps.
#include <string>

#include "app/main_screen.h"
#include "console/display_link.h"
#include "host/host_services.h"
#include "host/keyboard.h"
#include "host/process.h"
#include "host/terminal.h"
#include "runtime/float_start.h"
#include "runtime/key_traps.h"
#include "runtime/program_end.h"

int main()
{
    // Before anything is opened, so that closed standard descriptors are not reused.
    host::prepareProcess();
    host::installCrashHandlers();
    // A NO87 echo into a pipe may wait for its reader: it comes before the terminal is taken,
    // so that Ctrl+C and every signal still end a program stuck there. On the terminal it comes
    // after, in the modes of the whole run, with the reader already there to take a signal.
    const bool echoOnTerminal = host::standardOutputIsTerminal();
    if (!echoOnTerminal) selectFloatUnit();
    // Terminating signals wait for the keyboard reader, so none can land half-way through the
    // take-over of the terminal; the reader takes them as soon as the modes are changed.
    host::blockEndSignals();
    std::string whyNot;
    if (!host::openTerminal(whyNot)) startupFailure("R6101", "- " + whyNot);
    host::installHostServices(host::terminalServices());
    host::startKeyboard();
    if (echoOnTerminal) selectFloatUnit();
    showConsoleOnDisplay();
    runUnderTraps(drawMainScreen);
}

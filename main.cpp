// Quorivane: start-up, then the main screen under the key traps.
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/display_link.h"
#include "host/host_services.h"
#include "host/keyboard.h"
#include "host/process.h"
#include "host/terminal.h"
#include "host/terminfo.h"
#include "host/tone_player.h"
#include "runtime/continuation_points.h"
#include "runtime/float_start.h"
#include "runtime/key_traps.h"
#include "runtime/program_end.h"
#if QUORIVN_WINDOW
#include "host/window/window_display.h"
#endif

namespace {

// QUORIVN_DISPLAY=window or terminal chooses; without it, the terminal where there is one, else
// a window where a display server is there, else the terminal's failure as before.
bool windowChosen()
{
    const char* choice = std::getenv("QUORIVN_DISPLAY");
    if (choice != nullptr && std::strcmp(choice, "window") == 0) return true;
    if (choice != nullptr && std::strcmp(choice, "terminal") == 0) return false;
    if (host::hasControllingTerminal()) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != 0) || (wayland != nullptr && *wayland != 0);
}

// Opens the window and hands the program the host services that go with it.
bool openWindow(std::string& whyNot)
{
#if QUORIVN_WINDOW
    if (!host::openWindow(whyNot)) return false;
    host::installHostServices(host::windowServices());
    return true;
#else
    whyNot = "this build has no window display";
    return false;
#endif
}

// What the program cannot run without is missing: said in one line, before the terminal is
// taken, so that it stays as it was.
[[noreturn]] void cannotStart(const std::string& why)
{
    std::fprintf(stderr, "quorivn: %s\n", why.c_str());
    host::restoreTerminal();
    host::exitProcess(255);
}

}  // namespace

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
    // The files read at all, the terminal's entry and the time zone, for the same reason: an
    // open may wait (a FIFO), and no signal is blocked yet.
    const char* type = std::getenv("TERM");
    host::preloadTerminfo(type != nullptr ? type : "");
    tzset();
    // From here on the terminating signals go to the keyboard reader, so none can land half-way
    // through the take-over of the terminal; the program ends by them at its first statement.
    // The reader's descriptors and thread, and the tone player's, are made before the terminal
    // is taken: without the reader no signal and no key would ever end the program, and a
    // refusal leaves the terminal as it was.
    std::string whyNot;
    if (!host::prepareKeyboard(whyNot)) cannotStart(whyNot);
    if (!host::startTonePlayer(whyNot)) cannotStart(whyNot);
    if (windowChosen()) {
        // The reader takes the signals only; the window's thread, started after it, hands on
        // the keys.
        if (!host::startKeyboard(whyNot)) cannotStart(whyNot);
        if (!openWindow(whyNot)) startupFailure("R6101", "- " + whyNot);
    } else {
        if (!host::findTerminal(whyNot)) {
            if (errno == EMFILE || errno == ENFILE) cannotStart(whyNot);
            startupFailure("R6101", "- " + whyNot);
        }
        if (!host::startKeyboard(whyNot)) cannotStart(whyNot);
        if (!host::openTerminal(whyNot)) startupFailure("R6101", "- " + whyNot);
        host::installHostServices(host::terminalServices());
    }
    if (echoOnTerminal) selectFloatUnit();
    showConsoleOnDisplay();
    runUnderTraps(drawMainScreen);
}

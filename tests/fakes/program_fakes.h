#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/host_services.h"
#include "runtime/key_traps.h"
#include "tests/fakes/fake_display.h"
#include "tests/fakes/fake_tone_clock.h"
#include "tests/fakes/fake_wall_clock.h"
#include "tests/support_lib/screens.h"

namespace fakes {

// The host's display, tone clock and wall clock stood in for, handed to the program as its host
// services while the fakes live (the host before them comes back after), the console drawn on
// the display, and the screen, the key traps and the number list as at program start.
struct ProgramFakes {
    ProgramFakes();
    ~ProgramFakes();
    ProgramFakes(const ProgramFakes&) = delete;
    ProgramFakes& operator=(const ProgramFakes&) = delete;

    RecordingDisplay display;
    SteppingToneClock tones;
    SetClock clock;

private:
    host::HostServices previous;
};

// Thrown from a stand-in to leave the program's routines where a test has seen enough. Not
// derived from std::exception, as nothing of the program may catch it.
struct StopHere {};

// Runs a routine of the program (which never returns) until a stand-in throws StopHere. A
// handler entered on the way is followed as the program's trampoline follows it. False if the
// routine ended otherwise.
bool runUntilStopped(Handler routine);

// How a program run in a child process ended: its exit code (128 + the signal after a signal)
// and everything it wrote to standard output and error, in order.
struct Outcome {
    int exitCode = -1;
    std::string output;
};

// Runs a part of the program that ends the process (through the program's end) in a forked
// child, with standard input on /dev/null unless the part puts something there. A child still
// running after a minute is killed, so that a test fails instead of hanging.
Outcome runToTheEnd(const std::function<void()>& program);

// Writes a line to standard output at once, for a child's stand-ins to tell the test what they
// saw before the program ends the process.
void say(std::string_view line);

// The display's cells that differ from the expected screen, one line each for the first few
// ("" when none), in rows first to last.
std::string screenDifferences(const RecordingDisplay& display, const e2e::ExpectedScreen& expected,
                              int firstRow = 1, int lastRow = 25);

}  // namespace fakes

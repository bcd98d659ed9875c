#pragma once

#include <cstdint>

#include "host/clock.h"
#include "host/display_cell.h"
#include "host/tone_player.h"

// The one boundary between the program and its host: every service the program's screens,
// console and closing sequence take from the host, as one table filled once at start-up. The
// terminal is one way to fill it; a host of another kind fills the same table, and no caller
// asks which one it has. Key presses come the other way, through the keyboard queue and the
// press marks of host/keyboard.h, which every host's event source feeds alike.
namespace host {

struct HostServices {
    // The display: cells firstIndex to lastIndex (row-major, inclusive) of the 2,000 given, and
    // the cursor at a position of the grid.
    void (*drawCells)(const DisplayCell* cells, int firstIndex, int lastIndex);
    void (*showCursorAt)(int row, int column);

    // The local wall clock and calendar.
    WallClock (*readWallClock)();

    // The tone clock and the tones heard by it (host/tone_player.h states what each does);
    // shutdownTones stops the tones for good and lets go of the sound device.
    void (*queueTone)(int frequencyHz, int lengthSteps);
    void (*stopTones)();
    ToneState (*toneState)();
    void (*waitForToneChange)(std::uint32_t seenChanges, int timeoutMs);
    void (*shutdownTones)();

    // The display is a device of its own, with keys of its own (a window), rather than the
    // terminal that standard input and output may or may not be: the program's own lines go
    // onto it, and its keys are the program's input whatever standard input is.
    bool displayHasOwnKeys = false;
};

// The controlling terminal, the system's wall clock and the program's tone player.
HostServices terminalServices();

// Hands the program its host: from here on every service is taken from this table. main does it
// once at start-up; until then the table is the terminal's.
void installHostServices(const HostServices& services);

// The table handed in last.
const HostServices& hostServices();

}  // namespace host

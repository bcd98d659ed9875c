#include "host/host_services.h"

#include "host/terminal.h"

namespace host {

namespace {

constexpr HostServices terminal = {drawCells,         showCursorAt,       readWallClock,
                                   queueTone,         stopTones,          toneState,
                                   waitForToneChange, shutdownTonePlayer, false};

// Constant-initialized, so that code run before main, or without it, finds the terminal's.
constinit HostServices installed = terminal;

}  // namespace

HostServices terminalServices() { return terminal; }

void installHostServices(const HostServices& services) { installed = services; }

const HostServices& hostServices() { return installed; }

}  // namespace host

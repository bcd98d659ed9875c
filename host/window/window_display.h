#pragma once

#include <string>

#include "host/host_services.h"

// The display in a window of its own on the desktop (X11 or Wayland, through SDL): the cells as
// VGA text mode draws them, scanned at the VGA's refresh, and the window's keys as the
// keyboard's. Closing the window, or losing the display server, ends the program as a hang-up.
namespace host {

// "Quorivane 4.5", from the version of the build.
inline constexpr const char* windowTitle = "Quorivane " QUORIVN_VERSION;

// How the 720 x 400 picture fills the window: square pixels at the largest whole scale that
// fits, or stretched to a monitor's 4:3 (QUORIVN_ASPECT=4:3).
enum class WindowAspect { SquarePixels, FourByThree };
WindowAspect windowAspectOfEnvironment();

// Opens the window and starts its thread, which owns it from then on; every later draw shows in
// it. Call after blockEndSignals, so that its thread leaves the end signals to the reader. False,
// with the reason in whyNot, when no display server takes it or the font cannot be read.
bool openWindow(std::string& whyNot);

// The host services with the window as the display: the terminal's clock and tones, the
// window's cells and cursor, and its keys as the program's input.
HostServices windowServices();

}  // namespace host

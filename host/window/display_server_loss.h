#pragma once

// Xlib ends the process with status 1 when its connection breaks; the program ends as on a
// hang-up instead. Apart from the window's file, whose host::Display the X11 headers' Display
// would hide.
namespace host {

void endAsHangUpWhenDisplayServerGoes();

}  // namespace host

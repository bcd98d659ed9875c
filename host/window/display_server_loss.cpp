#include "host/window/display_server_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include "host/keyboard.h"

namespace host {

namespace {

// Xlib's handler must not return. The thread that met the loss (the window's, the only one
// that talks to the server) waits here for the end that the hang-up brings.
int onConnectionLost(::Display*)
{
    reportDisplayLost();
    for (;;) pause();
}

}  // namespace

void endAsHangUpWhenDisplayServerGoes() { XSetIOErrorHandler(onConnectionLost); }

}  // namespace host

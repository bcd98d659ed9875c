#pragma once

#include <memory>
#include <string>

#include "console/text_screen.h"

namespace measure {

// The program's window beside the screen model: every change is handed to the window as the
// program hands it, and the window scans it at its refresh. Null, with the reason, when no
// window can be opened (no display server, or a build without the window).
std::unique_ptr<ScreenObserver> openWindowView(std::string& whyNot);

}  // namespace measure

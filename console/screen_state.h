#pragma once

#include "console/text_screen.h"

// The console's one screen. Only the console's operations change it; the test hooks put it back
// to its start.
extern TextScreen consoleScreen;

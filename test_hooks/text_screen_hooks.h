#pragma once

#include <string_view>

#include "console/text_screen.h"

// For the tests and the tools only: the console's screen back at its start, and the console's
// writing in the short forms the tests use.

// Puts the screen back to its start values (cells blank in 7 on 0, cursor 1,1, colours 7 on 0);
// the observer hears nothing of it.
void resetTextScreen();

// writeText without a line end.
void writeText(std::string_view text);

// A line advance on its own, as a line end does.
void lineEnd();

/*
 * Resets the shared consoleScreen by direct assignment, and forwards to the two-argument
 * writeText.
 */
#include "test_hooks/text_screen_hooks.h"

#include "console/screen_state.h"

void resetTextScreen() { consoleScreen = TextScreen{}; }

void writeText(std::string_view text) { writeText(text, LineEnd::No); }

void lineEnd() { writeText({}, LineEnd::Yes); }

#pragma once

#include <string>

// The F2 handler: the information page, a wait for the space bar, then drawMainScreen.
[[noreturn]] void showInfoScreen();

// One key from the keyboard queue without waiting: "" when none, one character, or code 0 and a
// scan code. With standard input not the terminal, its next byte; at its end the program ends
// as by the normal end.
std::string pollKey();

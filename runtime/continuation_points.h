#pragma once

// Where one screen continues into another. Each is defined by the screen it belongs to; the
// screens reach each other only through this list, never through another screen's folder.

// app: draws the main screen with its start-up tones and continues into the function keys.
[[noreturn]] void drawMainScreen();

// app: rewrites the time and the date on row 1 without end.
[[noreturn]] void idleLoop();

// bench, the F1 handler: 199 timed passes of the kernel with the progress display, the elapsed
// seconds on row 17, then the score.
[[noreturn]] void runBenchmark();

// info, the F2 handler: the information page, a wait for the space bar, then drawMainScreen.
[[noreturn]] void showInfoScreen();

// app, the F10 handler: colour 7, the cursor to row 24, column 14, and the normal end.
[[noreturn]] void quitProgram();

#pragma once

// Arms F1, F2 and F10, binds their handlers and runs on into idleLoop.
[[noreturn]] void armFunctionKeys();

// Rewrites the time and the date on row 1 without end.
[[noreturn]] void idleLoop();

// The F10 handler: colour 7, the cursor to row 24, column 14, and the normal end.
[[noreturn]] void quitProgram();

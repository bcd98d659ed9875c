#pragma once

// The F1 handler: 199 timed passes of the kernel with the progress display, the elapsed seconds
// on row 17, then the score.
[[noreturn]] void runBenchmark();

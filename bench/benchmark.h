#pragma once

#include "support/float_back_end.h"

// The F1 handler: 199 timed passes of the kernel with the progress display, the elapsed seconds
// on row 17, then the score.
[[noreturn]] void runBenchmark();

// The same on one back end; it continues in that back end's score.
template <FloatBackEnd Unit>
[[noreturn]] void runBenchmarkOn();

// The time of day in seconds, from the local wall clock in hundredths, as a single.
template <FloatBackEnd Unit>
float secondsSinceMidnightOn();

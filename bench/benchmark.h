#pragma once

#include "runtime/continuation_points.h"
#include "support/float_back_end.h"

// The same on one back end; it continues in that back end's score.
template <FloatBackEnd Unit>
[[noreturn]] void runBenchmarkOn();

#pragma once

#include "runtime/continuation_points.h"

// Arms F1, F2 and F10, binds their handlers and runs on into idleLoop.
[[noreturn]] void armFunctionKeys();

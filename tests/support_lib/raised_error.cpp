#include "tests/support_lib/raised_error.h"

#include <unwind.h>

bool placedIn(const void* place, const void* function)
{
    // A return address may be one past the call at the routine's very end: look at the call.
    const auto call = static_cast<const char*>(place) - 1;
    return _Unwind_FindEnclosingFunction(const_cast<char*>(call)) == function;
}

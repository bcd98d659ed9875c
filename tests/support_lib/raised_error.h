#pragma once

#include <optional>

#include "support/runtime_error.h"

// What a call raised: the run-time error, or nothing when it returned normally. Anything else
// it throws goes on to the test.
template <typename Call>
std::optional<RuntimeError> raisedBy(Call&& call)
{
    try {
        call();
    } catch (const RuntimeError& error) {
        return error;
    }
    return std::nullopt;
}

// The number of the run-time error a call raises, or nothing when it returns normally.
template <typename Call>
std::optional<ErrorNumber> raisedError(Call&& call)
{
    const std::optional<RuntimeError> error = raisedBy(call);
    if (!error) return std::nullopt;
    return error->number;
}

// Whether a code address lies in the given function: the statement a report names is inside the
// routine that made it, not in the routine it called.
bool placedIn(const void* place, const void* function);

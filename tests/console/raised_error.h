#pragma once

#include <optional>

#include "support/runtime_error.h"

// The number of the run-time error a call raises, or nothing when it returns normally.
template <typename Call>
std::optional<ErrorNumber> raisedError(Call&& call)
{
    try {
        call();
    } catch (const RuntimeError& error) {
        return error.number;
    }
    return std::nullopt;
}

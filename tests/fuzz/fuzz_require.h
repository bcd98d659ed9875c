#pragma once

#include <cstdio>
#include <cstdlib>

// A property of a fuzz target: when it fails, says which and aborts, so that the fuzzer keeps
// the input.
[[noreturn]] inline void fuzzPropertyFailed(const char* property, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, property);
    std::abort();
}

#define FUZZ_REQUIRE(property) \
    ((property) ? static_cast<void>(0) : fuzzPropertyFailed(#property, __FILE__, __LINE__))

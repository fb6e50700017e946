// The fuzz targets' invariant check: a broken invariant is a crash libFuzzer records.
#pragma once

#include <cstdio>
#include <cstdlib>

// Prints the failed condition's text and place, then aborts. Unlike assert it stays active under
// NDEBUG. The do/while (false) makes it a single statement, so it can stand in an unbraced if with
// an else.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

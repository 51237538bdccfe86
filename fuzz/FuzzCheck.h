#pragma once

// A broken promise of the code under test ends the run, so libFuzzer keeps the input.

#include <cstdlib>

inline void FuzzCheck(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

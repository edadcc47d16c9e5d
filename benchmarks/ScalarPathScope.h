#pragma once

#include "engine/SimdDispatch.h"

#include <benchmark/benchmark.h>

namespace zarquin::bench
{

/**
    Holds the engine's hot loops to their scalar code (or leaves the CPU's
    choice) for the life of a benchmark, and records which path ran in the
    counter "avx2".
*/
class ScalarPathScope
{
public:
    ScalarPathScope (benchmark::State& state, bool scalar) : path (scalar)
    {
        state.counters["avx2"] = SimdDispatch::activePath() == SimdPath::avx2 ? 1.0 : 0.0;
    }

    ScalarPathScope (const ScalarPathScope&) = delete;
    ScalarPathScope& operator= (const ScalarPathScope&) = delete;

private:
    ScopedScalarPath path;
};

} // namespace zarquin::bench

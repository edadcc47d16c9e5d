#include "engine/Resampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace zarquin;

namespace
{
    constexpr double engineRate = 625000.0 / 21.0;

    // Stands in for the engine: a cheap changing signal so the cost measured is the resampler's.
    struct RampSource
    {
        float value = 0.0f;
        void operator() (float* left, float* right, int count) noexcept
        {
            for (int k = 0; k < count; ++k)
            {
                value = value > 0.5f ? -0.5f : value + 0.001f;
                left[k] = value;
                right[k] = -value;
            }
        }
    };
}

// One second of 48 kHz stereo output per iteration, in host blocks of 512.
static void BM_ResamplerOneSecondAt48k (benchmark::State& state)
{
    constexpr double hostRate = 48000.0;
    Resampler resampler;
    resampler.prepare (engineRate, hostRate, static_cast<int> (std::ceil (30476190.476190478 / hostRate)) + 4);
    RampSource source;
    std::vector<float> left (512), right (512);

    for (auto _ : state)
    {
        for (int done = 0; done < 48000; done += 512)
        {
            resampler.render (source, left.data(), right.data(), std::min (512, 48000 - done));
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
    }
    state.counters["realTimeFactor"] = benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ResamplerOneSecondAt48k)->Unit (benchmark::kMillisecond);

/*
 * Times EffectsDsp::process one sample at a time for algorithms 1 to 10, feeding it from 4096
 * six-value input frames drawn before the loop so that random number generation stays out of the
 * measured time.
 */
#include "engine/EffectsDsp.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace zarquin;

// Cost of one engine sample of each algorithm, with the silence hold off so the algorithm always runs.
static void BM_EffectsDspSample (benchmark::State& state)
{
    const int algorithm = static_cast<int> (state.range (0));

    EffectRegisters registers;
    registers.fill (0x200000);
    for (int centre = 97; centre <= 104; ++centre)
        registers[static_cast<std::size_t> (centre)] = (300 + 40 * (centre - 97)) * 256;
    registers[110] = 0x4000;
    registers[141] = 0x4000;

    std::array<int16_t, 65> tableA {}, tableB {};
    for (std::size_t i = 0; i < 65; ++i)
    {
        // Table A rises from -16000 at index 0 to 16000 at index 64, and table B from 0 to 19200,
        // so both stay within int16_t.
        tableA[i] = static_cast<int16_t> (static_cast<int> (i) * 500 - 16000);
        tableB[i] = static_cast<int16_t> (static_cast<int> (i) * 300);
    }

    auto dsp = std::make_unique<EffectsDsp>();
    dsp->holdThreshold = 0;
    dsp->resetAlgorithm (algorithm);
    dsp->loadRegisters (registers);
    dsp->loadDelayTables (tableA, tableB);

    // The fixed seed gives each algorithm the same inputs, from -8000 to 8000.
    std::mt19937 random (1);
    std::vector<std::array<int16_t, 6>> inputs (4096);
    for (auto& in : inputs)
        for (auto& x : in)
            x = static_cast<int16_t> (static_cast<int> (random() % 16001) - 8000);

    std::size_t n = 0;
    int16_t out[2] {};
    for (auto _ : state)
    {
        dsp->process (inputs[n].data(), out);
        // The mask wraps 4095 to 0, which works only while the frame count is a power of two.
        n = (n + 1) & 4095;
        benchmark::DoNotOptimize (out);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_EffectsDspSample)->DenseRange (1, 10);

#include "engine/SampleMemory.h"
#include "engine/WaveGenerator.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace zarquin;

// Cost of one voice-sample: 128 looping voices spread over the four filter modes.
static void BM_RenderVoice (benchmark::State& state)
{
    std::vector<uint8_t> wave (SampleMemory::waveRomSize);
    for (std::size_t i = 0; i < wave.size(); ++i)
        wave[i] = static_cast<uint8_t> ((i * 37) & 0xFF);
    const SampleMemory memory (wave, wave);
    WaveGenerator generator (memory.words());

    for (int i = 0; i < WaveGenerator::slotCount; ++i)
    {
        auto& v = generator.slots[static_cast<std::size_t> (i)];
        v.address = static_cast<uint32_t> (i) << 12;
        v.increment = 300u + static_cast<uint32_t> (i) * 7u;
        v.loopStart = 0;
        v.loopEnd = 0x1000000;
        v.loopEnabled = 1;
        v.bidirectional = static_cast<uint8_t> (i & 1);
        v.stopped = 0;
        v.halted = 0;
        v.k1 = 2000;
        v.k2 = 1500;
        v.filterMode = static_cast<uint8_t> (i & 3);
        v.volumeLeft = 200;
        v.volumeRight = 180;
    }

    int32_t sum[2] = { 0, 0 };
    for (auto _ : state)
    {
        for (auto& v : generator.slots)
            generator.renderVoice (v, sum);
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * WaveGenerator::slotCount);
}
BENCHMARK (BM_RenderVoice);

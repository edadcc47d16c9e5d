#include "engine/SampleMemory.h"
#include "engine/SimdDispatch.h"
#include "engine/WaveGenerator.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace zarquin;

namespace
{
    /** 128 looping voices spread over the four filter modes and both loop kinds, on a full sample memory. */
    struct SoundingGenerator
    {
        SoundingGenerator() : wave (SampleMemory::waveRomSize), memory (makeWave (wave), wave), generator (memory.words())
        {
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
                v.outputPair = 2;
                v.volumeLeft = 200;
                v.volumeRight = 180;
            }
            generator.activeVoiceCount = WaveGenerator::slotCount;
        }

        static std::vector<uint8_t>& makeWave (std::vector<uint8_t>& bytes)
        {
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<uint8_t> ((i * 37) & 0xFF);
            return bytes;
        }

        std::vector<uint8_t> wave;
        SampleMemory memory;
        WaveGenerator generator;
    };
}

// Cost of one voice-sample through the scalar reference, one call per voice and sample.
static void BM_RenderVoice (benchmark::State& state)
{
    SoundingGenerator s;
    int32_t sum[2] = { 0, 0 };
    for (auto _ : state)
    {
        for (auto& v : s.generator.slots)
            s.generator.renderVoice (v, sum);
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * WaveGenerator::slotCount);
}
BENCHMARK (BM_RenderVoice);

// Cost of one voice-sample in 30-sample stretches of the 128 voices, as the engine renders them, on the
// scalar code (avx2:0) and the AVX2 path (avx2:1). Compare items_per_second of the two in one run.
static void BM_RenderStretch (benchmark::State& state)
{
    const auto path = state.range (0) == 0 ? SimdPath::scalar : SimdPath::avx2;
    if (path == SimdPath::avx2 && ! SimdDispatch::cpuHasAvx2())
    {
        state.SkipWithError ("this CPU has no AVX2");
        return;
    }
    constexpr int length = 30;
    SoundingGenerator s;
    WaveGenerator::StretchSums sums {};
    for (auto _ : state)
    {
        s.generator.renderStretch (sums, length, path);
        benchmark::DoNotOptimize (sums);
    }
    state.SetItemsProcessed (state.iterations() * WaveGenerator::slotCount * length);
}
BENCHMARK (BM_RenderStretch)->ArgName ("avx2")->Arg (0)->Arg (1);

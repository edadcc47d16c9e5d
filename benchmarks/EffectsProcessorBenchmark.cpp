#include "engine/EffectsProcessor.h"
#include "support/EffectRomFixture.h"

#include <benchmark/benchmark.h>

using namespace zarquin;

// One register image, as a program change or parameter edit computes it (audio thread).
static void BM_ComputeRegisters (benchmark::State& state)
{
    test::EffectRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    const auto effect = static_cast<int32_t> (state.range (0));
    const EffectParameters p { 30, 5, 5, 40, 0x11, 127, 0x2B, 10, 10, 20 };

    for (auto _ : state)
        benchmark::DoNotOptimize (processor.computeRegisters (effect, p, 127, 1));
}
BENCHMARK (BM_ComputeRegisters)->Arg (0)->Arg (4)->Arg (12);

// A whole program change: selection, script build and every sample of processEvents until idle.
static void BM_EffectChange (benchmark::State& state)
{
    test::EffectRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    processor.installInitialProgram (0, {});
    uint8_t last = 0;
    EffectParameters lastParameters {};
    int64_t samples = 0;
    uint8_t next = 5;

    for (auto _ : state)
    {
        processor.applyGlobalSettings (next, EffectParameters {}, last, lastParameters);
        next = next == 5 ? 0 : 5;
        while (processor.isChangeRunning())
        {
            processor.processEvents();
            ++samples;
        }
    }
    state.counters["samples"] = benchmark::Counter (static_cast<double> (samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_EffectChange);

// The real-time control, every 12th control tick.
static void BM_UpdateRealtimeControls (benchmark::State& state)
{
    test::EffectRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    processor.installInitialProgram (4, { 30, 5, 5, 40, static_cast<uint8_t> (state.range (0) << 4 | 1), 127, 0x2B, 10, 10, 20 });
    std::array<uint8_t, 10> controllers { 64, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    uint8_t wheel = 0;

    for (auto _ : state)
    {
        controllers[1] = wheel++ & 0x7F;
        processor.updateRealtimeControls (controllers);
    }
}
BENCHMARK (BM_UpdateRealtimeControls)->Arg (0)->Arg (13);

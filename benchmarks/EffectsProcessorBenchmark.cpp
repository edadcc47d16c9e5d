#include "engine/EffectsProcessor.h"
#include "support/EffectsProcessorRomFixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace zarquin;

// One register image, as a program change or parameter edit computes it (audio thread).
static void BM_ComputeRegisters (benchmark::State& state)
{
    test::EffectsProcessorRomFixture fixture;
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
    test::EffectsProcessorRomFixture fixture;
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
    test::EffectsProcessorRomFixture fixture;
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

// The slowest image: a zero-filled script from the start of the image and a
// scaled list that never ends, both walked to the image end.
static void BM_ComputeRegistersWorstCaseRom (benchmark::State& state)
{
    std::vector<uint8_t> image (programRomSize, 0);
    const std::size_t listStart = 0xC1BB8C + 8 - romBaseAddress;
    std::fill (image.begin() + static_cast<std::ptrdiff_t> (listStart), image.end(), uint8_t { 1 });
    image[effectRom::effectTypesOffset + 4 * effectRom::effectRecordStride] = 0;   // effect 4 has type 0
    const std::size_t pointer = effectRom::scriptPointersAddress - romBaseAddress;    // type 0 script at 0xC00008
    image[pointer] = 0;
    image[pointer + 1] = 0xC0;
    image[pointer + 2] = 0;
    image[pointer + 3] = 0;
    EffectsProcessor processor (image);
    const EffectParameters p {};

    for (auto _ : state)
        benchmark::DoNotOptimize (processor.computeRegisters (4, p, 127, 1));
}
BENCHMARK (BM_ComputeRegistersWorstCaseRom);

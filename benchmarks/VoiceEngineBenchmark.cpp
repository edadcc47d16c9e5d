#include "support/VoiceEngineHarness.h"

#include <benchmark/benchmark.h>

using namespace zarquin;
using namespace zarquin::test;

// Control work of one 1 ms tick with all 128 voices sounding a modulated layer; the argument is the
// number of ramp sub-steps per tick that the ROM gives.
static void BM_ControlTick128Voices (benchmark::State& state)
{
    const auto rampSteps = static_cast<uint8_t> (state.range (0));
    VoiceEngineHarness h (128);
    auto& f = h.fixture;
    f.writeWaveOffset (10, 100);
    f.writeDescriptor (100, { 0, 0x0010007F, 0x00180083, 0x0020007F });   // position-modulated, looping
    f.writeWaveFlags (3, voiceRom::waveFlagLoop);
    f.writeRampSteps ({ rampSteps, rampSteps, rampSteps, rampSteps, rampSteps, rampSteps,
                        rampSteps, rampSteps, rampSteps, rampSteps, rampSteps, rampSteps });
    for (uint32_t i = 0; i < 256; ++i)
        f.rom.write16 (voiceRom::lfoRateTableAddress + 2 * i, static_cast<uint16_t> (100 + i));
    f.writeDefaults();

    auto sound = steadyLayerSound (10);
    uint8_t* b = layerBlock (sound, 0);
    b[layerByte::lfoPitchDepth] = 20;
    b[layerByte::modeAndSource] = 0xC0 | 0;               // pitch modulated by the LFO
    b[layerByte::panAndFilterSource] = 0x00 | 4;          // filter modulated by the random value
    b[layerByte::classAndOutput] = 5;                     // level modulated by the random walk
    b[49] = 40;
    b[layerByte::randomAndLfoSource] = 0x30 | 12;         // random period 3, LFO depth from the mod wheel
    b[51] = 0x80 | 60;                                    // LFO depth
    b[52] = 20;
    b[layerByte::velocitySwitch] = 0x00 | 0;              // wave position from the LFO
    b[layerByte::wavePosModAmount] = 30;
    b[layerByte::wavePosition] = 40;

    h.applyGlobal (defaultGlobalRecord (2));
    h.setTrackSound (1, sound);
    for (int key = 0; key < 128; ++key)
        h.midi ({ 0x90, static_cast<uint8_t> (key), 100 });
    h.ticks (200);
    if (h.engine.playingList().count != 128)
        state.SkipWithError ("not all voices are sounding");

    for (auto _ : state)
    {
        h.tick();
        benchmark::DoNotOptimize (h.generator.slots);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_ControlTick128Voices)->Arg (1)->Arg (4)->Unit (benchmark::kMicrosecond);

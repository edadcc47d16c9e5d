/*
 * Measures how much faster than real time the sound engine renders, alone and through the
 * resampler, on the CPU's path and on the scalar one. SoundingEngine writes a looping sine wave
 * and a sound into a synthetic ROM, makes an engine from it, starts one note per voice and renders
 * past the onset, so the timed loops see a steady load. Each iteration renders one second of
 * audio, which lets reportRealTime turn the iteration rate into a real-time factor.
 */
#include "ScalarPathScope.h"
#include "engine/Resampler.h"
#include "engine/SoundEngine.h"
#include "support/EngineRomFixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace zarquin;
using namespace zarquin::test;

namespace
{
    constexpr int sineWave = 10;
    // 625000 / 21 is about 29761.9 samples per second, rounded up here to a whole count.
    constexpr int engineSamplesPerSecond = 29762;

    /**
        An engine with `voices` sine voices sounding on track 1, routed to pair 2 so
        they feed the effect network of `effect` (the effect of factory sound 0).
    */
    struct SoundingEngine
    {
        SoundingEngine (int voices, uint8_t effect)
        {
            auto& v = rom.voice;
            v.writeWaveOffset (sineWave, 100);
            v.writeDescriptor (100, { 0, 0x0000007F, 0x00000003, 65536u << 9 });
            v.writeWaveFlags (3, voiceRom::waveFlagLoop);

            SoundRecord first = steadyLayerSound (sineWave);
            // ORing keeps the flag bits that the steady sound already has in this byte.
            first[soundRecord::flagsOffset] = static_cast<uint8_t> (first[soundRecord::flagsOffset] | effect);
            v.rom.writeFactorySound (0, first);
            rom.finish();
            rom.firstWaveRom.writeSine (0, 65536 + 16, 1024.0);

            engine = rom.makeEngine();
            auto g = defaultGlobalRecord (2);
            g[globalBlockByte (1, 8)] = 1;
            // The same effect number goes into the global record as into factory sound 0 above.
            g[198] = effect;
            engine->applyGlobalRecord (g);
            // Polyphony is set before the notes start, so that there is a voice for each of them.
            engine->voiceEngine().setPolyphony (voices);
            engine->applyTrackRecord (1, 101, steadyLayerSound (sineWave));
            // Every voice gets its own key and no note-off follows; 128 voices use keys 0 to 127,
            // the whole MIDI range.
            for (int key = 0; key < voices; ++key)
            {
                const uint8_t noteOn[] = { 0x90, static_cast<uint8_t> (key), 100 };
                engine->voiceEngine().handleMidi (noteOn);
            }

            // Past the attacks and the volume ramps.
            std::vector<float> l (4096), r (4096);
            // 4096 samples are about 138 ms of engine time; the output is thrown away.
            engine->render (l.data(), r.data(), 4096);
        }

        int soundingVoices() const
        {
            int n = 0;
            for (int v = 0; v < engine->voiceEngine().getPolyphony(); ++v)
                n += engine->waveGenerator().slots[static_cast<std::size_t> (v)].isRendered() ? 1 : 0;
            return n;
        }

        // Declared before the engine, so the engine is destroyed first and the ROM it was made
        // from outlives it.
        EngineRomFixture rom;
        std::unique_ptr<SoundEngine> engine;
    };

    void reportRealTime (benchmark::State& state, const SoundingEngine& s)
    {
        // kIsRate divides the iterations by the measured time: 50 iterations in 0.5 s give a
        // factor of 100.
        state.counters["realTimeFactor"] = benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
        // Counted after the timed loop, so a voice that stopped along the way shows as a number
        // below the requested one.
        state.counters["voices"] = s.soundingVoices();
    }
}

// One second of engine audio per iteration, rendered in blocks of 1024 engine samples; the CPU's path,
// and (…Scalar) the scalar code, for comparison in one run.
static void soundEngineOneSecond (benchmark::State& state, bool scalar)
{
    // Declared before the engine, so the chosen path holds while the engine is built, warmed up
    // and rendered.
    const bench::ScalarPathScope path (state, scalar);
    SoundingEngine s (static_cast<int> (state.range (0)), static_cast<uint8_t> (state.range (1)));
    std::vector<float> left (1024), right (1024);

    for (auto _ : state)
    {
        for (int done = 0; done < engineSamplesPerSecond; done += 1024)
        {
            // 29 full blocks make 29696 samples, and the last call renders the remaining 66.
            s.engine->render (left.data(), right.data(), std::min (1024, engineSamplesPerSecond - done));
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
    }
    reportRealTime (state, s);
}
static void BM_SoundEngineOneSecond (benchmark::State& state) { soundEngineOneSecond (state, false); }
static void BM_SoundEngineOneSecondScalar (benchmark::State& state) { soundEngineOneSecond (state, true); }
// The product gives six runs, each voice count with each effect; the scalar registration repeats
// them so that results pair up.
BENCHMARK (BM_SoundEngineOneSecond)
    ->ArgNames ({ "voices", "effect" })
    ->ArgsProduct ({ { 32, 128 }, { 0, 4, 12 } })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SoundEngineOneSecondScalar)
    ->ArgNames ({ "voices", "effect" })
    ->ArgsProduct ({ { 32, 128 }, { 0, 4, 12 } })
    ->Unit (benchmark::kMillisecond);

// One second of 48 kHz output per iteration, the engine pulled through the resampler in host blocks of 512.
static void soundEngineThroughResamplerAt48k (benchmark::State& state, bool scalar)
{
    const bench::ScalarPathScope path (state, scalar);
    constexpr double hostRate = 48000.0;
    SoundingEngine s (static_cast<int> (state.range (0)), static_cast<uint8_t> (state.range (1)));
    Resampler resampler;
    resampler.prepare (engineSampleRate, hostRate, Resampler::renderFramesFor (engineSampleRate, hostRate));
    std::vector<float> left (512), right (512);

    for (auto _ : state)
    {
        for (int done = 0; done < 48000; done += 512)
        {
            // The engine itself is the source the resampler pulls from; 93 full blocks make 47616
            // output frames and the last call asks for 384.
            resampler.render (*s.engine, left.data(), right.data(), std::min (512, 48000 - done));
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
    }
    reportRealTime (state, s);
}
static void BM_SoundEngineThroughResamplerAt48k (benchmark::State& state) { soundEngineThroughResamplerAt48k (state, false); }
static void BM_SoundEngineThroughResamplerAt48kScalar (benchmark::State& state) { soundEngineThroughResamplerAt48k (state, true); }
BENCHMARK (BM_SoundEngineThroughResamplerAt48k)
    ->ArgNames ({ "voices", "effect" })
    ->ArgsProduct ({ { 32 }, { 0, 4, 12 } })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SoundEngineThroughResamplerAt48kScalar)
    ->ArgNames ({ "voices", "effect" })
    ->ArgsProduct ({ { 32 }, { 0, 4, 12 } })
    ->Unit (benchmark::kMillisecond);

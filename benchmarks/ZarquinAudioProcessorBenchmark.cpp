/*
 * Times a whole plugin instance rendering held notes, once on the default path and once with the
 * scalar path requested. Setup comes first: ROM files are installed in a temporary home, the
 * processor is built and started, and one untimed block triggers the notes. The timed loop then
 * calls processBlock with no further MIDI.
 */
#include "ScalarPathScope.h"
#include "plugin/ZarquinAudioProcessor.h"
#include "plugin/ProcessorTestSupport.h"
#include "support/PlayableRomSet.h"
#include "support/TemporaryHome.h"

#include <benchmark/benchmark.h>

using zarquin::ZarquinAudioProcessor;

// One second of 48 kHz stereo output per iteration, in host blocks of 512, with 32 voices
// holding notes: the engine, the effects and the resampler, as the host drives them.
static void processBlockOneSecondAt48kWith32Voices (benchmark::State& state, bool scalar)
{
    // Declared first, so it is destroyed last and the path choice outlasts the processor.
    const zarquin::bench::ScalarPathScope path (state, scalar);
    zarquin::test::TemporaryHome home;
    zarquin::test::PlayableRomSet roms;
    roms.install (home.applicationData());

    ZarquinAudioProcessor processor;
    if (! zarquin::test::waitUntilRunning (processor))
    {
        state.SkipWithError ("the unit did not start");
        return;
    }

    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int key = 40; key < 72; ++key)
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), key - 40);

    // The notes start outside the timed loop. Clearing the MIDI buffer stops later blocks from
    // striking the same keys again.
    processor.processBlock (buffer, midi);
    midi.clear();

    int sounding = 0;
    const auto& engine = *processor.getSoundEngine();
    for (int v = 0; v < zarquin::VoiceEngine::maxVoices; ++v)
        sounding += engine.voiceEngine().voice (v).state == zarquin::VoiceRecord::sounding ? 1 : 0;

    for (auto _ : state)
    {
        // 48000 is not a multiple of 512, so this runs 94 blocks, or 48128 frames, per iteration.
        for (int done = 0; done < 48000; done += 512)
        {
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }

    state.counters["voices"] = sounding;
    // An iteration is about one second of audio, so iterations per second reads as a multiple of
    // real time.
    state.counters["realTimeFactor"] = benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
static void BM_ProcessBlockOneSecondAt48kWith32Voices (benchmark::State& state) { processBlockOneSecondAt48kWith32Voices (state, false); }
static void BM_ProcessBlockOneSecondAt48kWith32VoicesScalar (benchmark::State& state) { processBlockOneSecondAt48kWith32Voices (state, true); }
BENCHMARK (BM_ProcessBlockOneSecondAt48kWith32Voices)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessBlockOneSecondAt48kWith32VoicesScalar)->Unit (benchmark::kMillisecond);

/*
 * Exercises the engine as a whole, from records and MIDI notes through voices and effect inputs to
 * the float output. Most tests build an image with SineEngineRom, make a fresh engine from it,
 * apply records, then notes, then render and read back state. Records go in before notes, because
 * a note plays the sound its track holds at that moment. A plain sine makes pitch measurable,
 * while exact comparisons between two engines, or with a separate effects processor, expose any
 * difference in timing. The replaced allocation operators act on the whole program but count only
 * where the last test asks for it.
 */
#include "engine/Resampler.h"
#include "engine/SoundEngine.h"
#include "support/EngineRomFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
    // Counts the allocations of the thread that sets countAllocations, for the no-allocation test below.
    thread_local bool countAllocations = false;
    // Shared by all threads, hence atomic, while the flag above is per thread. Nothing resets it,
    // so the test that reads it expects the running total to be 0.
    std::atomic<int> allocations { 0 };

    // Backs both replaced forms of operator new. A size of 0 asks malloc for 1 byte, because
    // malloc (0) may return null and that would be reported here as a failed allocation.
    void* allocate (std::size_t size)
    {
        if (countAllocations)
            ++allocations;
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }
}

// Replacing the global operators also catches allocations made inside the engine and the standard
// containers. The memory comes from malloc, so each matching delete has to hand it to free.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace zarquin;
using namespace zarquin::test;

namespace
{
    // SineEngineRom enters these numbers in the wave offset table; a sound built with
    // steadyLayerSound then plays the wave by its number.
    constexpr int sineWave = 10;
    constexpr int oneShotWave = 11;           // the same sine, 3000 words, no loop
    constexpr int sinePeriod = 1024;          // words
    // The true rate is 625000 / 21 = 29761.9 Hz. This rounded value only sets how many samples to
    // render; pitch is worked out from the exact rate.
    constexpr int samplesPerSecond = 29762;

    // The effect of factory sound 0: effect 12 runs algorithm 10, whose delay memory starts with the ROM tables.
    constexpr uint8_t factoryEffect = 12;
    constexpr EffectParameters factoryEffectParameters { 3, 1, 4, 1, 5, 9, 2, 6, 5, 3 };

    // On the fixture's tables effect 8 (algorithm 7) with zero parameters makes a signal of its own from silence.
    constexpr uint8_t selfSoundingEffect = 8;

    /** Wave 10: a looping sine of 1024 words over the first 64 K words of the first wave ROM. */
    struct SineEngineRom
    {
        // Leaves a complete image behind but makes no engine, so a test can still write more
        // factory sounds before it calls makeEngine.
        explicit SineEngineRom (uint8_t effect = factoryEffect,
                                const EffectParameters& effectParameters = factoryEffectParameters)
        {
            auto& v = rom.voice;
            v.writeWaveOffset (sineWave, 100);
            // The last value counts words in 1/512 steps, the same scale as a voice's increment:
            // 3000 words below become 3000 x 512 = 1536000. The third value, 3 here and 4 below,
            // is also the number under which the wave's flags are written.
            v.writeDescriptor (100, { 0, 0x0000007F, 0x00000003, 65536u << 9 });
            v.writeWaveFlags (3, voiceRom::waveFlagLoop);
            v.writeWaveOffset (oneShotWave, 101);
            v.writeDescriptor (101, { 0, 0x0000007F, 0x00000004, 3000u << 9 });
            v.writeWaveFlags (4, 0);

            SoundRecord first = steadyLayerSound (sineWave);
            // Or-ing keeps the flag bits that are already set. It yields the exact effect number
            // only because the effect bits are still 0 at this point.
            first[soundRecord::flagsOffset] = static_cast<uint8_t> (first[soundRecord::flagsOffset] | effect);
            std::copy (effectParameters.begin(), effectParameters.end(),
                       first.begin() + soundRecord::effectParametersOffset);
            v.rom.writeFactorySound (0, first);

            rom.finish();
            // 65536 words are 64 whole periods of 1024, so the loop joins without a step. The sine
            // goes on for 16 words more, so reads just past the end of the wave still find it.
            rom.firstWaveRom.writeSine (0, 65536 + 16, sinePeriod);
        }

        EngineRomFixture rom;
    };

    /** MIDI mode 2, track 1 on channel 0, every block to pair 1, and the effect program already running. */
    std::array<uint8_t, VoiceEngine::globalRecordSize> runningEffectGlobals()
    {
        auto g = defaultGlobalRecord (2);
        // Byte 198 holds the effect number and its parameters follow from 199. They equal those of
        // factory sound 0, which the engine starts with, so applying this record starts no effect
        // change.
        g[198] = factoryEffect;
        std::copy (factoryEffectParameters.begin(), factoryEffectParameters.end(), g.begin() + 199);
        return g;
    }

    /** A layer sound whose layer picks output select 3 (heard on no effect input when the track defers to it). */
    SoundRecord pairZeroSound()
    {
        auto sound = steadyLayerSound (sineWave);
        layerBlock (sound, 0)[layerByte::classAndOutput] = 0x3F;
        return sound;
    }

    SoundRecord namedSound (const char* name)
    {
        auto sound = steadyLayerSound (sineWave);
        packSoundName (name, sound.data() + soundRecord::nameOffset);
        return sound;
    }

    // Names fill 16 characters padded with spaces, so expected strings need their trailing blanks:
    // "SECOND" is followed by ten.
    std::string nameOf (const DecodedSound& sound) { return { sound.name.begin(), sound.name.end() }; }

    // The voice a single note started on (the free list hands out the highest voice first).
    int soundingVoice (const SoundEngine& engine)
    {
        for (int v = 0; v < VoiceEngine::maxVoices; ++v)
            if (engine.voiceEngine().voice (v).state != VoiceRecord::freeState)
                return v;
        // No voice is busy. Callers assert v >= 0 before they use the result as an index.
        return -1;
    }

    // Status 0x90 is a note-on for channel 0, here with velocity 100. It goes straight to the
    // voice engine, so the voice is already started when this returns, before any sample is
    // rendered.
    void noteOn (SoundEngine& engine, uint8_t key)
    {
        const uint8_t message[] = { 0x90, key, 100 };
        engine.voiceEngine().handleMidi (message);
    }

    // Index i means the same sample in all three vectors. The six inputs are the left and right of
    // pair 1, then of pairs 2 and 3.
    struct Rendered
    {
        std::vector<float> left, right;
        std::vector<std::array<int16_t, 6>> inputs;
    };

    // Renders one sample at a time so the effect inputs of every sample can be kept.
    Rendered renderSamples (SoundEngine& engine, int count)
    {
        Rendered r;
        r.left.resize (static_cast<std::size_t> (count));
        r.right.resize (static_cast<std::size_t> (count));
        for (std::size_t i = 0; i < r.left.size(); ++i)
        {
            engine.render (&r.left[i], &r.right[i], 1);
            r.inputs.push_back (engine.lastEffectInputs());
        }
        return r;
    }

    // Frequency from the first and last rising zero crossing, each placed by linear interpolation.
    template <typename Sample>
    double measuredFrequency (const std::vector<Sample>& samples)
    {
        // -1 stands for no crossing yet; a real crossing is placed at 0 or later.
        double first = -1.0;
        double last = -1.0;
        int crossings = 0;
        for (std::size_t i = 1; i < samples.size(); ++i)
        {
            const double a = samples[i - 1];
            const double b = samples[i];
            if (a < 0 && b >= 0)
            {
                // For a = -3 at index 4 and b = 1 at index 5, t = 4 + 3 / 4 = 4.75. The condition
                // above makes b - a positive, so the division is always defined.
                const double t = static_cast<double> (i - 1) - a / (b - a);
                if (first < 0)
                    first = t;
                last = t;
                ++crossings;
            }
        }
        // n crossings enclose n - 1 periods: three crossings from 10 to 266 give 2 / 256 x 29761.9
        // = 232.5 Hz. With fewer than two there is no period to measure, and the 0 fails any
        // comparison with a real pitch.
        return crossings < 2 ? 0.0 : (crossings - 1) / (last - first) * (625000.0 / 21.0);
    }

    std::vector<int> channelOf (const Rendered& r, std::size_t input)
    {
        std::vector<int> out;
        for (const auto& in : r.inputs)
            out.push_back (in[input]);
        return out;
    }
}

//==============================================================================
TEST (SoundEngine, SilentEngineOutputsWhatTheEffectsMakeOfZeroInputs)
{
    struct Case { uint8_t effect; EffectParameters parameters; };
    const Case cases[] = { { factoryEffect, factoryEffectParameters }, { selfSoundingEffect, {} } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "effect " << int { c.effect });
        SineEngineRom f (c.effect, c.parameters);
        auto engine = f.rom.makeEngine();
        // No global record has been applied, so the effect can only come from factory sound 0. It
        // is in place from the start, with no change script to run.
        EXPECT_EQ (engine->lastEffectNumber, c.effect);
        EXPECT_EQ (engine->lastEffectParameters, c.parameters);
        EXPECT_EQ (engine->effects().currentEffect(), c.effect);
        EXPECT_FALSE (engine->effects().isChangeRunning());

        // The same program installed on a processor of its own, fed zeros on the same tick schedule
        // (tick k at sample floor (k x 625 / 21)).
        EffectsProcessor reference (f.rom.voice.rom.image());
        reference.installInitialProgram (c.effect, c.parameters);
        // The values an engine holds with no note played: 64 in byte 0 and 0 in the others.
        const std::array<uint8_t, 10> controllers { 64, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
        const int16_t zeros[6] = {};

        const int count = 2 * samplesPerSecond;
        std::vector<float> left (count), right (count);
        engine->render (left.data(), right.data(), count);

        int64_t tick = 0;
        int heard = 0;
        for (int n = 0; n < count; ++n)
        {
            // Multiplying before dividing keeps the fraction from adding up as an error: ticks 0,
            // 1, 2 and 3 fall on samples 0, 29, 59 and 89. The tick's work comes before the sample
            // is processed, as in the engine; swapping them would shift each control change by one
            // sample.
            if (n == tick * 625 / 21)
            {
                ++tick;
                // The tick is counted first, so the level moves on the 4th tick (k = 3, sample 89)
                // and the controls on the 12th (k = 11, sample 327).
                if (tick % 4 == 0)
                    reference.levelRampTick();
                if (tick % 12 == 0)
                    reference.updateRealtimeControls (controllers);
            }
            if (reference.isChangeRunning())
                reference.processEvents();
            int16_t out[2] = {};
            reference.dsp().process (zeros, out);
            // Dividing a 16-bit value by 32768, a power of two, is exact in a float, so the
            // comparison needs no tolerance.
            ASSERT_EQ (left[static_cast<std::size_t> (n)], out[0] / 32768.0f) << "sample " << n;
            ASSERT_EQ (right[static_cast<std::size_t> (n)], out[1] / 32768.0f) << "sample " << n;
            heard += out[0] != 0 || out[1] != 0;
        }
        EXPECT_EQ (engine->tickCount(), tick);
        if (c.effect == selfSoundingEffect)
        {
            EXPECT_GT (heard, samplesPerSecond) << "the comparison covers a sounding effect";
        }
    }
}

// Renders single samples and notes each one that moves the tick counter, which gives the exact
// sample of every tick.
TEST (SoundEngine, ControlTicksFallEvery29Or30SamplesAndTick1000After29761)
{
    SineEngineRom f;
    auto engine = f.rom.makeEngine();

    std::vector<int64_t> tickSamples;
    float l = 0, r = 0;
    for (int n = 0; n < 40000; ++n)
    {
        const int64_t before = engine->tickCount();
        engine->render (&l, &r, 1);
        if (engine->tickCount() != before)
        {
            ASSERT_EQ (engine->tickCount(), before + 1);
            tickSamples.push_back (n);
        }
    }

    ASSERT_GT (tickSamples.size(), 1001u);
    EXPECT_EQ (tickSamples[0], 0) << "the first tick falls on the first sample";
    // Differences of floor (k x 625 / 21) = 0, 29, 59, 89, 119, 148, 178, 208, 238. The step is
    // 29.76 samples, so a shorter gap appears whenever the dropped fractions add up to one sample.
    const int64_t gaps[] = { 29, 30, 30, 30, 29, 30, 30, 30 };
    for (std::size_t i = 0; i < std::size (gaps); ++i)
        EXPECT_EQ (tickSamples[i + 1] - tickSamples[i], gaps[i]) << "gap " << i;
    EXPECT_EQ (tickSamples[1000] - tickSamples[0], 29761);

    for (std::size_t k = 0; k < tickSamples.size(); ++k)
        ASSERT_EQ (tickSamples[k], static_cast<int64_t> (k) * 625 / 21) << "tick " << k;

    EXPECT_EQ (engine->voiceEngine().getTickCounter(), engine->tickCount());
}

TEST (SoundEngine, OutputDoesNotDependOnTheRenderCallSizes)
{
    // Voices on all four pairs, one of them stopping at the end of its wave, and an effect change under way.
    const auto play = [] (SoundEngine& engine)
    {
        auto g = runningEffectGlobals();
        // Track 1 keeps pair 1, and tracks 2 and 3 move to pairs 2 and 3. The value 3 makes track
        // 4 defer to its layer, which pairZeroSound sends to pair 0.
        g[globalBlockByte (2, 8)] = 1;
        g[globalBlockByte (3, 8)] = 2;
        g[globalBlockByte (4, 8)] = 3;
        // Differs from the running effect 12, so the record starts a change that the render calls
        // then have to carry out at the right samples.
        g[198] = 4;
        engine.applyGlobalRecord (g);
        engine.applyTrackRecord (1, 101, steadyLayerSound (oneShotWave));
        engine.applyTrackRecord (2, 102, steadyLayerSound (sineWave));
        engine.applyTrackRecord (3, 103, steadyLayerSound (sineWave));
        engine.applyTrackRecord (4, 104, pairZeroSound());
        for (uint8_t channel = 0; channel < 4; ++channel)
        {
            const uint8_t message[] = { static_cast<uint8_t> (0x90 | channel), static_cast<uint8_t> (55 + 3 * channel), 90 };
            engine.voiceEngine().handleMidi (message);
        }
    };

    SineEngineRom f;
    constexpr int count = 9000;
    // Each run gets a new engine and the same scene, so the call size is all that differs. The
    // last call is cut to what is left: with 7, 1285 calls cover 8995 samples and the last one
    // renders 5.
    const auto renderInCalls = [&] (int callSize)
    {
        auto engine = f.rom.makeEngine();
        play (*engine);
        std::vector<float> l (count), r (count);
        for (int done = 0; done < count; done += callSize)
            engine->render (l.data() + done, r.data() + done, std::min (callSize, count - done));
        // Right follows left in one vector, so a single comparison covers both channels.
        l.insert (l.end(), r.begin(), r.end());
        return l;
    };

    const auto oneByOne = renderInCalls (1);
    EXPECT_NE (std::count (oneByOne.begin(), oneByOne.end(), 0.0f), count * 2) << "the scene sounds";
    // 29, 30 and 31 lie around the spacing of the control ticks, so ticks land at the start, in
    // the middle and at the end of calls; the last size renders everything at once.
    for (const int callSize : { 7, 29, 30, 31, 64, 1000, count })
        EXPECT_EQ (renderInCalls (callSize), oneByOne) << "calls of " << callSize;
}

TEST (SoundEngine, RenderOfNothingLeavesTheEngineAsItWas)
{
    SineEngineRom f;
    auto engine = f.rom.makeEngine();
    float l = 1.0f, r = 1.0f;
    engine->render (&l, &r, 0);
    engine->render (&l, &r, -5);
    // Tick 0 is due on the very first sample, so a count of 0 shows that neither a zero nor a
    // negative length got as far as a sample.
    EXPECT_EQ (engine->tickCount(), 0);
    EXPECT_EQ (l, 1.0f);
}

TEST (SoundEngine, Note60OnPair1SoundsOnBothInputsAndOutputsAtItsPitch)
{
    SineEngineRom f;
    auto engine = f.rom.makeEngine();
    engine->applyGlobalRecord (runningEffectGlobals());
    engine->applyTrackRecord (1, 101, steadyLayerSound (sineWave));
    noteOn (*engine, 60);

    renderSamples (*engine, 3000);      // filters and volume ramps settle
    const auto r = renderSamples (*engine, 3 * samplesPerSecond);

    // Note 60 steps 8 words per sample through the 1024-word period.
    const int v = soundingVoice (*engine);
    ASSERT_GE (v, 0);
    // Increments have 9 fractional bits, so 8 words per sample are 8 x 512 = 4096.
    EXPECT_EQ (engine->waveGenerator().slots[static_cast<std::size_t> (v)].increment, 8u << 9);
    // 8 / 1024 x 29761.9 = 232.5 Hz, and the tolerance of 0.1 % is about 0.23 Hz.
    const double expected = 8.0 / sinePeriod * engineSampleRate;
    const double tolerance = expected * 0.001;

    EXPECT_NEAR (measuredFrequency (channelOf (r, 0)), expected, tolerance) << "pair 1 left input";
    EXPECT_NEAR (measuredFrequency (channelOf (r, 1)), expected, tolerance) << "pair 1 right input";
    EXPECT_NEAR (measuredFrequency (r.left), expected, tolerance) << "left output";
    EXPECT_NEAR (measuredFrequency (r.right), expected, tolerance) << "right output";

    int peak = 0;
    for (const auto& in : r.inputs)
    {
        for (std::size_t i = 2; i < 6; ++i)
            ASSERT_EQ (in[i], 0) << "pairs 2 and 3 stay silent";
        peak = std::max (peak, std::abs (int { in[0] }));
    }
    // Zero crossings say nothing about loudness, so this makes sure that the pitch was measured on
    // a real signal and not on a few stray steps around zero.
    EXPECT_GT (peak, 100);
}

// Two engines get the same records but only one gets the note. Equal outputs then show that the
// voice adds nothing, while its registers and record show that it still runs.
TEST (SoundEngine, VoiceOnPair0RendersAndAgesButIsNeverHeard)
{
    SineEngineRom f;
    auto heard = f.rom.makeEngine();
    auto silent = f.rom.makeEngine();

    for (SoundEngine* engine : { heard.get(), silent.get() })
    {
        auto g = runningEffectGlobals();
        g[globalBlockByte (1, 8)] = 3;        // track 1 defers to each layer's output select
        engine->applyGlobalRecord (g);
        engine->applyTrackRecord (1, 101, pairZeroSound());
    }
    noteOn (*heard, 60);

    const int v = soundingVoice (*heard);
    ASSERT_GE (v, 0);
    // Held by reference, so the checks in the loop read the live values after each rendered
    // second.
    const VoiceRegisters& slot = heard->waveGenerator().slots[static_cast<std::size_t> (v)];
    const VoiceRecord& voice = heard->voiceEngine().voice (v);
    ASSERT_EQ (voice.state, VoiceRecord::sounding);

    std::vector<uint32_t> addresses;
    std::vector<uint16_t> countdowns;
    for (int second = 0; second < 2; ++second)
    {
        const auto a = renderSamples (*heard, samplesPerSecond);
        const auto b = renderSamples (*silent, samplesPerSecond);
        EXPECT_EQ (a.left, b.left);
        EXPECT_EQ (a.right, b.right);
        for (const auto& in : a.inputs)
            ASSERT_EQ (in, (std::array<int16_t, 6> {}));

        EXPECT_TRUE (slot.isRendered());
        EXPECT_EQ (slot.outputPair, 0);
        addresses.push_back (slot.address);
        countdowns.push_back (voice.random.countdown);
    }
    // One second moves the voice 29762 x 8 = 238096 words, which is three loops of 65536 and 41488
    // words more. A running voice therefore cannot show the same address twice here.
    EXPECT_NE (addresses[0], addresses[1]) << "the voice keeps playing";
    EXPECT_NE (countdowns[0], countdowns[1]) << "the voice keeps being updated";
    EXPECT_EQ (voice.state, VoiceRecord::sounding);
    // Levels have 8 fractional bits: 127 << 8 = 32512.
    EXPECT_EQ (voice.envelopes[2].currentLevel(), 127 << 8) << "its amplitude envelope reached its level";
}

TEST (SoundEngine, EffectTriggerFlagReachesControllerByte9OnEvery12thTick)
{
    SineEngineRom f;
    auto engine = f.rom.makeEngine();
    auto g = runningEffectGlobals();
    // With 4 in this byte, a note on track 1 raises the effect trigger flag.
    g[globalBlockByte (1, 8)] = 4;
    engine->applyGlobalRecord (g);
    engine->applyTrackRecord (1, 101, steadyLayerSound (sineWave));
    noteOn (*engine, 60);

    float l = 0, r = 0;
    // One sample per call stops right after the wanted tick, where a longer call could run past
    // it. The note is on from the start, yet byte 9 has to stay 0 through tick 11.
    while (engine->tickCount() < 11)
        engine->render (&l, &r, 1);
    EXPECT_EQ (engine->controllers[9], 0);
    while (engine->tickCount() < 12)
        engine->render (&l, &r, 1);
    EXPECT_EQ (engine->controllers[9], 1);
    EXPECT_EQ (engine->controllers[0], 64);
}

TEST (SoundEngine, OutputLevelStepsOnEvery4thTick)
{
    SineEngineRom f;
    auto engine = f.rom.makeEngine();
    engine->effects().setTargetLevel (100);

    float l = 0, r = 0;
    // The level starts at 127 and moves by 1 towards the target on each 4th tick, so after t ticks
    // it is 127 - t / 4 in whole numbers: 127 - 40 / 4 = 117. The target of 100 is not reached
    // within these ticks.
    const struct { int64_t ticks; int32_t level; } cases[] = { { 3, 127 }, { 4, 126 }, { 7, 126 }, { 8, 125 }, { 40, 117 } };
    for (const auto& c : cases)
    {
        while (engine->tickCount() < c.ticks)
            engine->render (&l, &r, 1);
        EXPECT_EQ (engine->effects().currentLevel(), c.level) << "after tick " << c.ticks;
    }
}

//==============================================================================
TEST (SoundEngine, TrackRecordsForNoBlockOrANegativeLocationChangeNothing)
{
    SineEngineRom f;
    auto engine = f.rom.makeEngine();
    engine->applyTrackRecord (1, 101, namedSound ("KEPT SOUND"));
    const int kept = engine->slotIndexOf (engine->voiceEngine().trackBlock (1).sound);
    ASSERT_GE (kept, 0);

    // The first six cases name a track outside blocks 0 to 16, some with a usable location. The
    // last three name a real track with a negative location, the value range that marks a slot as
    // free.
    const struct { int track, location; } cases[] = {
        { 17, 101 }, { 17, 500 }, { 255, 0 }, { INT_MAX, 101 }, { -1, 101 }, { INT_MIN, 0 },
        { 1, -1 }, { 2, -1 }, { 1, INT_MIN },
    };
    for (const auto& c : cases)
        engine->applyTrackRecord (c.track, c.location, namedSound ("NEW SOUND"));

    EXPECT_EQ (engine->slotIndexOf (engine->voiceEngine().trackBlock (1).sound), kept);
    EXPECT_EQ (nameOf (engine->trackSlot (kept).sound), "KEPT SOUND      ");
    // Goes through all the other blocks and slots, because a bad index could leave the kept sound
    // alone and still change something else.
    for (int b = 0; b < VoiceEngine::blockCount; ++b)
    {
        if (b != 1)
        {
            EXPECT_EQ (engine->voiceEngine().trackBlock (b).sound, nullptr) << "block " << b;
        }
    }
    for (int s = 0; s < SoundEngine::trackSlotCount; ++s)
    {
        if (s != kept)
        {
            EXPECT_TRUE (engine->trackSlot (s).isFree()) << "slot " << s;
        }
    }
}

TEST (SoundEngine, TrackSlotsAreReusedByLocationAndWhenNothingUsesThem)
{
    SineEngineRom f;
    auto engine = f.rom.makeEngine();
    engine->applyGlobalRecord (runningEffectGlobals());
    // Finds the slot from the sound pointer in the track's block, so it tests where the track
    // really points.
    const auto slotOf = [&engine] (int track) { return engine->slotIndexOf (engine->voiceEngine().trackBlock (track).sound); };

    engine->applyTrackRecord (5, 106, namedSound ("FIRST"));
    EXPECT_EQ (slotOf (5), 0);

    // The same location again: the same slot, overwritten in place.
    engine->applyTrackRecord (5, 106, namedSound ("SECOND"));
    EXPECT_EQ (slotOf (5), 0);
    EXPECT_EQ (nameOf (engine->trackSlot (0).sound), "SECOND          ");
    EXPECT_TRUE (engine->trackSlot (1).isFree());

    // The edit buffer (location 0) is one slot for every track that plays it.
    engine->applyTrackRecord (2, 0, namedSound ("EDIT"));
    engine->applyTrackRecord (3, 0, namedSound ("EDIT AGAIN"));
    EXPECT_EQ (slotOf (2), 1);
    EXPECT_EQ (slotOf (3), 1);

    // Track 5 moves on: its old slot is used by nothing and is taken by the next new location.
    engine->applyTrackRecord (5, 107, namedSound ("THIRD"));
    // Slot 0 still counts as used by track 5 while the new slot is chosen, and slot 1 is the edit
    // buffer, so location 107 goes to slot 2. Only after that is slot 0 free to be taken.
    EXPECT_EQ (slotOf (5), 2);
    engine->applyTrackRecord (6, 300, namedSound ("FOURTH"));
    EXPECT_EQ (slotOf (6), 0);
    EXPECT_EQ (engine->trackSlot (0).location, 300);

    // A slot that a sounding voice still plays is kept, even when no track refers to it any more.
    engine->applyTrackRecord (1, 400, namedSound ("PLAYING"));
    EXPECT_EQ (slotOf (1), 3);
    noteOn (*engine, 60);
    engine->applyTrackRecord (1, 401, namedSound ("NEXT"));
    EXPECT_EQ (slotOf (1), 4);
    // Track 1 has moved on to slot 4, so the sounding voice alone keeps slot 3 in use. Without
    // that rule this record would land in slot 3 and change the sound under the voice.
    engine->applyTrackRecord (7, 500, namedSound ("ELSEWHERE"));
    EXPECT_EQ (slotOf (7), 5);
    EXPECT_EQ (nameOf (engine->trackSlot (3).sound), "PLAYING         ");
}

TEST (SoundEngine, ChooseTrackSlotTakesTheLastMatchThenTheFirstUnusedThenTheTrackNumber)
{
    std::vector<TrackSoundSlot> slots (SoundEngine::trackSlotCount);
    // Gives every slot a location of its own, so the only double match is the one planted in slots
    // 2 and 7.
    for (int s = 0; s < SoundEngine::trackSlotCount; ++s)
        slots[static_cast<std::size_t> (s)].location = 1000 + s;
    slots[2].location = 42;
    slots[7].location = 42;

    std::bitset<SoundEngine::trackSlotCount> allUsed;
    allUsed.set();
    auto oneUnused = allUsed;
    oneUnused.reset (9);
    auto withFree = allUsed;
    slots[120].location = -1;     // free, whatever the used bits say

    // Slot 120 is free in all four cases, yet a matching location wins over it. Slot 9 wins too,
    // because unused and free slots count alike and the lower index comes first.
    struct Case { int location, track; const std::bitset<SoundEngine::trackSlotCount>* used; int expected; };
    const Case cases[] = {
        { 42, 5, &allUsed, 7 },        // last of two matches
        { 1003, 5, &allUsed, 3 },
        { 77, 5, &oneUnused, 9 },      // first slot that nothing uses
        { 77, 5, &withFree, 120 },     // first free slot
    };
    for (const auto& c : cases)
        EXPECT_EQ (SoundEngine::chooseTrackSlot (slots, c.location, c.track, *c.used), c.expected)
            << "location " << c.location;

    // All busy: the slot numbered like the track.
    slots[120].location = 1120;
    for (const int track : { 0, 1, 5, 16 })
        EXPECT_EQ (SoundEngine::chooseTrackSlot (slots, 77, track, allUsed), track);
    // A negative track number has no slot to fall back on, so the result is -1 and no slot may be
    // written.
    EXPECT_EQ (SoundEngine::chooseTrackSlot (slots, 77, -1, allUsed), -1);
}

//==============================================================================
TEST (SoundEngine, GlobalRecordClampsAndPassesItsBytesOn)
{
    SineEngineRom f;
    auto engine = f.rom.makeEngine();

    // Starts from the same record each time and changes one byte, so the field picked by read
    // depends on that byte alone.
    const auto check = [&engine] (std::size_t byte, uint8_t value, auto read, int expected)
    {
        auto g = runningEffectGlobals();
        g[byte] = value;
        engine->applyGlobalRecord (g);
        EXPECT_EQ (read (engine->voiceEngine().globals()), expected) << "byte " << byte << " = " << int { value };
    };
    const auto mode = [] (const VoiceGlobals& g) { return int { g.midiMode }; };
    const auto bend = [] (const VoiceGlobals& g) { return int { g.bendRange }; };
    const auto copyTrack = [] (const VoiceGlobals& g) { return int { g.controllerCopyTrack }; };
    const auto programTrack = [] (const VoiceGlobals& g) { return int { g.programChangeTrack }; };
    const auto fineTune = [] (const VoiceGlobals& g) { return int { g.masterFineTune }; };

    // Out-of-range bytes are handled per field: a mode above 4 becomes 0, the bend range is held
    // at 24, and a track number above 16 becomes 1. The fine tune is a signed byte, so 0xFF reads
    // as -1.
    check (0, 7, mode, 0);
    check (0, 5, mode, 0);
    check (0, 4, mode, 4);
    check (6, 30, bend, 24);
    check (6, 24, bend, 24);
    check (6, 7, bend, 7);
    check (7, 17, copyTrack, 1);
    check (7, 16, copyTrack, 16);
    check (8, 200, programTrack, 1);
    check (5, 0xFF, fineTune, -1);

    auto g = runningEffectGlobals();
    // The transpose is a signed byte: 0xF4 = 244, and 244 - 256 = -12.
    g[globalBlockByte (9, 5)] = 0xF4;
    engine->applyGlobalRecord (g);
    EXPECT_EQ (engine->voiceEngine().trackBlock (9).transpose, -12);
}

TEST (SoundEngine, GlobalRecordEffectProgramFollowsTheProgramSelection)
{
    SineEngineRom f;
    auto engine = f.rom.makeEngine();
    // Taken after construction, so loads made while building the engine do not count; later checks
    // compare with this number.
    const auto loads = engine->effects().registerLoadCount();

    // The running program with its parameters: nothing is recomputed or loaded.
    engine->applyGlobalRecord (runningEffectGlobals());
    EXPECT_EQ (engine->effects().registerLoadCount(), loads);
    EXPECT_FALSE (engine->effects().isChangeRunning());

    // 13 and above: ignored, and the remembered program stays.
    auto g = runningEffectGlobals();
    // 13 is the first number past the valid effects and 255 the largest a byte can hold, so both
    // ends of the ignored range are tried.
    g[198] = 13;
    engine->applyGlobalRecord (g);
    g[198] = 255;
    engine->applyGlobalRecord (g);
    EXPECT_EQ (engine->lastEffectNumber, factoryEffect);
    EXPECT_EQ (engine->effects().registerLoadCount(), loads);
    EXPECT_FALSE (engine->effects().isChangeRunning());

    // Another program: a timed change is scheduled and remembered.
    g[198] = 4;
    g[199] = 77;
    engine->applyGlobalRecord (g);
    EXPECT_EQ (engine->lastEffectNumber, 4);
    EXPECT_EQ (engine->lastEffectParameters[0], 77);
    EXPECT_TRUE (engine->effects().isChangeRunning());
    EXPECT_EQ (engine->effects().pendingSet().effect, 4);

    // The render loop runs the change script through to the new program.
    std::vector<float> l (20000), r (20000);
    // 20000 samples are about 0.67 seconds, enough for the timed change to finish; applying the
    // record only schedules it.
    engine->render (l.data(), r.data(), 20000);
    EXPECT_FALSE (engine->effects().isChangeRunning());
    EXPECT_EQ (engine->effects().currentEffect(), 4);
}

TEST (SoundEngine, FactorySoundsAreDecodedFromTheirInterleavedPlaces)
{
    SineEngineRom f;
    auto forty = namedSound ("LOWER HALF 40");
    // Written before makeEngine, so the engine is built from an image that already has them.
    // Numbers 0, 40 and 79 cover the first sound, the first of the upper forty and the last.
    f.rom.voice.rom.writeFactorySound (40, forty);
    f.rom.voice.rom.writeFactorySound (79, namedSound ("LAST ONE"));
    auto engine = f.rom.makeEngine();

    EXPECT_EQ (nameOf (*engine->factorySound (0)), "TEST LAYER      ");
    EXPECT_EQ (engine->factorySound (0)->effectNumber, factoryEffect);
    EXPECT_EQ (nameOf (*engine->factorySound (40)), "LOWER HALF 40   ");
    EXPECT_EQ (nameOf (*engine->factorySound (79)), "LAST ONE        ");
    // Sound 1 was never written, and it decodes with all three layers off. Numbers outside 0 to 79
    // give null.
    EXPECT_EQ (engine->factorySound (1)->layerOn, (std::array<uint8_t, 3> {}));
    EXPECT_EQ (engine->factorySound (80), nullptr);
    EXPECT_EQ (engine->factorySound (-1), nullptr);
}

TEST (SoundEngine, ShortOrEmptyImagesGiveASilentEngine)
{
    const std::vector<uint8_t> shortRom (1000, 0xFF);
    const std::vector<uint8_t> empty;
    for (const auto* program : { &shortRom, &empty })
    {
        SoundEngine engine (*program, empty, shortRom);
        engine.applyTrackRecord (1, 1, steadyLayerSound (0));
        noteOn (engine, 60);
        std::vector<float> l (4000), r (4000);
        engine.render (l.data(), r.data(), 4000);
        for (const float x : l)
            ASSERT_TRUE (std::isfinite (x));
        // Ticks 0 to 134 fit in: 134 x 625 / 21 = 3988 lies below 4000, while tick 135 would fall
        // on sample 4017. The control clock thus runs on without usable ROM data.
        EXPECT_EQ (engine.tickCount(), 135);
    }
}

TEST (SoundEngine, ServesAsTheResamplersSource)
{
    SineEngineRom f;
    auto direct = f.rom.makeEngine();
    auto pulled = f.rom.makeEngine();
    for (SoundEngine* engine : { direct.get(), pulled.get() })
    {
        engine->applyGlobalRecord (runningEffectGlobals());
        engine->applyTrackRecord (1, 101, steadyLayerSound (sineWave));
        noteOn (*engine, 64);
    }

    Resampler resampler;
    // Equal rates on both sides make the resampler pass samples through, so the two results can be
    // compared exactly. Each side needs its own engine, since rendering moves the engine's state
    // on.
    resampler.prepare (engineSampleRate, engineSampleRate, 1028);
    ASSERT_TRUE (resampler.isPassThrough());

    std::vector<float> l1 (5000), r1 (5000), l2 (5000), r2 (5000);
    direct->render (l1.data(), r1.data(), 5000);
    resampler.render (*pulled, l2.data(), r2.data(), 5000);
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
}

TEST (SoundEngine, AudioThreadPathsAllocateNothing)
{
    SineEngineRom f;
    auto engine = f.rom.makeEngine();
    std::vector<float> l (4096), r (4096);
    auto g = runningEffectGlobals();
    const auto sound = steadyLayerSound (sineWave);
    Resampler resampler;
    // Preparing the resampler and sizing the buffers may allocate, so all of it is done before
    // counting starts.
    resampler.prepare (engineSampleRate, 48000.0, Resampler::renderFramesFor (engineSampleRate, 48000.0));
    std::vector<float> hostLeft (1024), hostRight (1024);

    countAllocations = true;
    engine->applyGlobalRecord (g);
    for (int t = 1; t <= 16; ++t)
        engine->applyTrackRecord (t, 100 + t, sound);
    // Location 103 is already loaded, so this takes the path that overwrites a slot in place.
    engine->applyTrackRecord (3, 103, sound);
    for (uint8_t key = 40; key < 80; ++key)
        noteOn (*engine, key);
    engine->render (l.data(), r.data(), 4096);
    // Another effect number starts a timed change, so the next render also covers the change
    // script.
    g[198] = 5;
    engine->applyGlobalRecord (g);
    engine->render (l.data(), r.data(), 4096);
    engine->voiceEngine().releaseAll();
    engine->voiceEngine().setPolyphony (128);
    engine->render (l.data(), r.data(), 4096);
    resampler.render (*engine, hostLeft.data(), hostRight.data(), 1024);
    // Cleared before the check, because the test framework may allocate on this thread.
    countAllocations = false;

    EXPECT_EQ (allocations.load(), 0);
}

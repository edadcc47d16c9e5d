/*
 * Compares the AVX2 rendering of voices with the scalar one, which serves as the reference, and
 * requires equal sums, output and registers. The first test feeds both paths random register
 * states and counts which branches they reached. The second runs single voices through extreme
 * input to show that their filter stages stay within what fitsLanes() accepts. The last plays one
 * random MIDI sequence into two whole engines built from the same ROM scene and compares them
 * block by block. Seeds are constants, so a failing trial or step can be run again.
 */
#include "engine/SampleMemory.h"
#include "engine/SimdDispatch.h"
#include "engine/SoundEngine.h"
#include "engine/WaveGenerator.h"
#include "support/EngineRomFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

using namespace zarquin;
using namespace zarquin::test;

namespace
{
    constexpr uint32_t mask29 = WaveGenerator::addressMask;

    // GTEST_SKIP() returns only from the function it stands in, so this just reports the condition
    // and the test body does the skipping.
    bool skipWithoutAvx2()
    {
        return ! SimdDispatch::cpuHasAvx2();
    }

    /**
        Register states of every kind: positions anywhere (also above 29 bits), increments small and wild,
        loop bounds placed so that a bound is passed inside a stretch (or anywhere at all), flags of any
        value, stages inside the lanes' limits, on them, just past them or anywhere, every filter mode and
        output pair, and slots halted or stopped.
    */
    struct RandomVoices
    {
        explicit RandomVoices (uint32_t seed) : random (seed) {}

        // bound must not be 0. The remainder of the raw generator output is used because the C++
        // standard fixes that sequence, but not the results of the library's distributions.
        uint32_t pick (uint32_t bound) { return static_cast<uint32_t> (random() % bound); }
        uint32_t any() { return static_cast<uint32_t> (random()); }
        // One time in eight this gives 2 to 255, so the paths must also agree on flag bytes other
        // than 0 and 1.
        uint8_t flag() { return static_cast<uint8_t> (pick (8) == 0 ? 2 + pick (254) : pick (2)); }
        // Both ends are included; high - low must not overflow.
        int32_t between (int32_t low, int32_t high) { return low + static_cast<int32_t> (pick (static_cast<uint32_t> (high - low) + 1)); }

        // Inside [low, high], now and then exactly on an edge.
        int32_t stage (int32_t low, int32_t high)
        {
            // Each edge gets at least one draw in ten. A plain draw over the 2^19 + 1 values of
            // stage4 would hardly ever land on one.
            switch (pick (10))
            {
                case 0: return low;
                case 1: return high;
                default: return between (low, high);
            }
        }

        // The order of steps matters: the loop bounds use the address, increment and direction
        // already drawn, and the out-of-limit cases overwrite stages and bounds set before them.
        // An added or moved draw also changes the states that follow it, and with them the
        // coverage counts.
        VoiceRegisters voice()
        {
            VoiceRegisters v;
            v.address = pick (10) == 0 ? any() : any() & mask29;
            // Addresses carry 9 fraction bits, so about half of the voices move less than 8 words
            // per sample, a quarter less than 256, and the rest by any 32-bit step.
            switch (pick (4))
            {
                case 0: v.increment = any(); break;
                case 1: v.increment = pick (0x20000); break;
                default: v.increment = pick (0x1000); break;
            }
            v.loopEnabled = flag();
            v.bidirectional = flag();
            v.backward = flag();

            if (pick (8) == 0)
            {
                v.loopStart = any() & mask29;
                v.loopEnd = any() & mask29;
            }
            else
            {
                // The bound ahead lies 1 to 48 increments away. With increment 0x800 and a pick of
                // 9, reach is 0x5000, so a forward voice gets loopEnd = address + 0x5000 and is
                // there after ten samples. The bound behind is less than 2048 words away, and the
                // mask wraps both into 29 bits.
                const uint32_t reach = v.increment * (1 + pick (48));
                const bool backward = v.backward != 0;
                v.loopStart = (v.address - (backward ? reach : pick (0x100000))) & mask29;
                v.loopEnd = (v.address + (backward ? pick (0x100000) : reach)) & mask29;
            }

            v.k1 = static_cast<uint16_t> (any());
            v.k2 = static_cast<uint16_t> (any());
            v.filterMode = static_cast<uint8_t> (any());
            v.outputPair = static_cast<uint8_t> (any());
            v.volumeLeft = static_cast<uint8_t> (any());
            v.volumeRight = static_cast<uint8_t> (any());

            // These ranges are the lanes' limits, edges included. The switch further down steps
            // one past them, for example to 32768 where stage1 may reach 32767.
            v.stage1 = stage (-32768, 32767);
            v.stage2 = stage (-32768, 32767);
            v.stage3 = stage (-(1 << 17), 1 << 17);
            v.stage4 = stage (-(1 << 18), 1 << 18);

            // Three in ten just past what the lanes take.
            switch (pick (30))
            {
                case 0: v.stage1 = pick (2) == 0 ? 32768 : -32769; break;
                case 1: v.stage2 = pick (2) == 0 ? 32768 : -32769; break;
                case 2: v.stage3 = pick (2) == 0 ? (1 << 17) + 1 : -(1 << 17) - 1; break;
                case 3: v.stage4 = pick (2) == 0 ? (1 << 18) + 1 : -(1 << 18) - 1; break;
                case 4:
                case 5:
                    v.stage1 = static_cast<int32_t> (any());
                    v.stage2 = static_cast<int32_t> (any());
                    v.stage3 = static_cast<int32_t> (any());
                    v.stage4 = static_cast<int32_t> (any());
                    break;
                case 6: v.stage3 = static_cast<int32_t> (any()); break;
                case 7: v.stage4 = static_cast<int32_t> (any()); break;
                // Bit 31 lies above the 29-bit mask, so the bounds drawn earlier never have it
                // set.
                case 8: v.loopStart |= 0x80000000; break;
                case 9: v.loopEnd = any() | 0x80000000; break;
                default: break;
            }

            // Each is set one time in twelve, which leaves about 84 voices in 100 with neither.
            v.stopped = pick (12) == 0 ? 1 : 0;
            v.halted = pick (12) == 0 ? 1 : 0;
            return v;
        }

        std::mt19937 random;
    };

    /** What the random states covered on the lanes. */
    struct Coverage
    {
        int laneVoices = 0, scalarVoices = 0, stops = 0, reflections = 0, jumps = 0;
    };

    // Looks at one slot before and after a stretch. Whether it is rendered and fits the lanes is
    // judged on the earlier state, since the voice may stop on the way. Reflections are a lower
    // bound: a voice that turns twice can end with its old direction and add nothing.
    void countCoverage (const VoiceRegisters& before, const VoiceRegisters& after, Coverage& c)
    {
        if (! before.isRendered())
            return;
        if (! WaveGenerator::fitsLanes (before))
        {
            ++c.scalarVoices;
            return;
        }
        ++c.laneVoices;
        c.stops += after.stopped != 0 ? 1 : 0;
        c.reflections += after.backward != before.backward ? 1 : 0;
        // A jump moves a slow voice against its direction.
        const bool slowJumpLoop = before.loopEnabled != 0 && before.bidirectional == 0 && before.increment < 0x1000
                                  && before.address <= mask29;
        // The conditions above keep out fast voices and unmasked addresses, because a large step
        // or the masking itself can leave an address behind its start without any loop jump.
        const bool movedBack = before.backward == 0 ? after.address < before.address : after.address > before.address;
        c.jumps += slowJumpLoop && after.stopped == 0 && movedBack ? 1 : 0;
    }
}

TEST (WaveGeneratorAvx2, MatchesTheScalarPathOnRandomRegisterStates)
{
    if (skipWithoutAvx2())
        GTEST_SKIP() << "this CPU has no AVX2 and FMA: only the scalar path can run here";

    RandomVoices r (20240611);
    std::vector<int16_t> words (SampleMemory::wordCount);
    for (auto& word : words)
        word = static_cast<int16_t> (r.any());
    // A const view of words, so that &full and &shortMemory have the same pointer type; the braced
    // list in the loop below could not be deduced from two different ones.
    const std::vector<int16_t>& full = words;
    // A short memory puts the end of the memory, and reads past it, within reach of many voices.
    const std::vector<int16_t> shortMemory (full.begin(), full.begin() + 5000);

    Coverage coverage;
    for (const auto* memory : { &full, &shortMemory })
    {
        WaveGenerator scalar (*memory), lanes (*memory);
        for (int trial = 0; trial < 300; ++trial)
        {
            for (auto& slot : scalar.slots)
            {
                slot = r.voice();
                // Half of these voices start in words 0 to 5099, up to 99 words past the last one,
                // with a random fraction. Their loop bounds stay as voice() chose them for the
                // former address.
                if (memory == &shortMemory && r.pick (2) == 0)
                    slot.address = (r.pick (5100) << 9 | r.pick (512)) & mask29;
            }
            // 7 and 9 lie on either side of the eight 32-bit values an AVX2 register holds, and 0
            // and -3 ask for no voice at all. Four counts in ten are 128 or more.
            const int activeCounts[] = { 128, 128, 128, 1, 7, 9, 100, 200, 0, -3 };
            scalar.activeVoiceCount = activeCounts[trial % 10];
            lanes.slots = scalar.slots;
            lanes.activeVoiceCount = scalar.activeVoiceCount;

            // The registers carry over, so each stretch starts from what the one before left. The
            // first has full length, the others a random one.
            for (int stretch = 0; stretch < 4; ++stretch)
            {
                const int length = stretch == 0 ? WaveGenerator::maxStretch : 1 + static_cast<int> (r.pick (WaveGenerator::maxStretch));
                WaveGenerator::StretchSums expected {};
                // Random starting sums expose a path that overwrites where the other adds, or that
                // touches samples beyond length.
                for (auto& pair : expected)
                    for (auto& sample : pair)
                        sample = { static_cast<int32_t> (r.any()), static_cast<int32_t> (r.any()) };
                WaveGenerator::StretchSums actual = expected;
                const auto before = scalar.slots;

                scalar.renderStretch (expected, length, SimdPath::scalar);
                lanes.renderStretch (actual, length, SimdPath::avx2);

                // Fatal, because after one difference the later stretches would start from unequal
                // registers and report only its consequences.
                ASSERT_EQ (actual, expected) << "trial " << trial << ", stretch " << stretch << ", length " << length;
                for (std::size_t v = 0; v < scalar.slots.size(); ++v)
                    ASSERT_EQ (lanes.slots[v], scalar.slots[v]) << "trial " << trial << ", stretch " << stretch << ", slot " << v;
                // With a smaller count, slots beyond it could be tallied although no path rendered
                // them.
                if (scalar.activeVoiceCount >= WaveGenerator::slotCount)
                    for (std::size_t v = 0; v < scalar.slots.size(); ++v)
                        countCoverage (before[v], scalar.slots[v], coverage);
            }
        }
    }

    // The states reached every branch of the lanes, and mostly ran there.
    EXPECT_GT (coverage.laneVoices, 2 * coverage.scalarVoices);
    // These floors keep the comparison meaningful: if a change to the draws or to fitsLanes() kept
    // most voices off the lanes, the equality checks could still pass while testing little.
    EXPECT_GT (coverage.scalarVoices, 1000);
    EXPECT_GT (coverage.stops, 1000);
    EXPECT_GT (coverage.reflections, 1000);
    EXPECT_GT (coverage.jumps, 1000);
}

// Stages at their largest: a full-scale square wave through wide-open filters, in the high-pass modes,
// at many periods. What the generator itself reaches from a voice start must always fit the lanes.
TEST (WaveGeneratorAvx2, StatesReachedFromAVoiceStartFitTheLanes)
{
    // period is half a wave, in words: 1 changes sign on every word, 4000 only twice within the
    // table. No AVX2 check is needed, as only renderVoice() and fitsLanes() are used.
    for (const int period : { 1, 2, 3, 4, 7, 16, 61, 300, 4000 })
    {
        std::vector<int16_t> square (8192);
        for (std::size_t i = 0; i < square.size(); ++i)
            square[i] = (static_cast<int> (i) / period) % 2 == 0 ? int16_t { 32767 } : int16_t { -32768 };
        const WaveGenerator generator (square);

        for (const uint8_t mode : { uint8_t { 0 }, uint8_t { 1 }, uint8_t { 3 } })
            for (const uint16_t k2 : { uint16_t { 4095 }, uint16_t { 3000 }, uint16_t { 0 } })
            {
                VoiceRegisters v;
                v.stopped = v.halted = 0;
                v.stage1 = v.stage2 = v.stage3 = v.stage4 = -1;   // as a voice start leaves them
                // 512 is one word per sample, so 40000 samples run through the 8190-word loop
                // almost five times.
                v.increment = 512;
                v.loopEnd = 8190u << 9;
                v.loopEnabled = 1;
                v.k1 = 4095;
                v.k2 = k2;
                v.filterMode = mode;
                int32_t sum[2] = {};
                for (int n = 0; n < 40000; ++n)
                {
                    generator.renderVoice (v, sum);
                    // Checked after every sample, since a stage that goes past its limit may be
                    // back inside a moment later.
                    ASSERT_TRUE (WaveGenerator::fitsLanes (v))
                        << "period " << period << ", mode " << int { mode } << ", k2 " << k2 << ", sample " << n
                        << ": stages " << v.stage1 << " " << v.stage2 << " " << v.stage3 << " " << v.stage4;
                }
            }
    }
}

namespace
{
    constexpr int sineWave = 10;
    constexpr int oneShotWave = 11;
    constexpr int noiseWave = 12;

    /** Waves of every loop kind, sounds of every filter mode and output pair, drums, modulation. */
    struct SceneRom
    {
        SceneRom()
        {
            auto& v = rom.voice;
            v.writeWaveOffset (sineWave, 100);
            v.writeDescriptor (100, { 0, 0x0000007F, 0x00000003, 65536u << 9 });
            v.writeWaveFlags (3, voiceRom::waveFlagLoop);
            v.writeWaveOffset (oneShotWave, 101);
            // Plays words 70000 to 73000 once, as its flags are 0. The low bits 3, 4 and 5 in the
            // three descriptors match the writeWaveFlags() indexes; a shared index would give two
            // waves the same loop kind.
            v.writeDescriptor (101, { 0, (70000u << 9) | 0x7F, (70000u << 9) | 0x04, 73000u << 9 });
            v.writeWaveFlags (4, 0);
            v.writeWaveOffset (noiseWave, 102);
            v.writeDescriptor (102, { 0, (80000u << 9) | 0x7F, (80000u << 9) | 0x05, 80400u << 9 });
            v.writeWaveFlags (5, voiceRom::waveFlagLoop | voiceRom::waveFlagBidirectional);
            // LFO waveform 0: a triangle, so that pitch and filters move from tick to tick.
            for (uint32_t i = 0; i < 256; ++i)
                v.rom.write8 (voiceRom::lfoWaveformsAddress + i, static_cast<uint8_t> (i < 128 ? 2 * i - 128 : 383 - 2 * i));
            rom.finish();

            rom.firstWaveRom.writeSine (0, 65536 + 16, 1024.0);
            rom.firstWaveRom.writeSine (70000, 3100, 77.0);
            // Full-scale samples of random sign. The 500 of them cover the 400-word loop and 100
            // words more.
            std::mt19937 random (7);
            std::vector<int8_t> noise (500);
            for (auto& s : noise)
                s = static_cast<int8_t> (random() % 2 == 0 ? 127 : -128);
            rom.firstWaveRom.writeSamples (80000, noise);
        }

        static SoundRecord layered (int wave, uint8_t filterMode, int output)
        {
            SoundRecord sound = steadyLayerSound (wave);
            uint8_t* b = layerBlock (sound, 0);
            // The filter mode takes the top two bits, so mode 2 gives 0x80. The output below goes
            // in the upper four: output 1 gives 0x1F.
            b[layerByte::modeAndSource] = static_cast<uint8_t> (filterMode << 6 | 0 << 4 | 0);     // pitch from the LFO
            b[layerByte::lfoPitchDepth] = 30;
            b[layerByte::panAndFilterSource] = 0x30 | 4;                                           // pan, filter from random
            b[layerByte::classAndOutput] = static_cast<uint8_t> (output << 4 | 15);
            b[layerByte::randomAndLfoSource] = 0x30 | 15;
            b[51] = 0x80 | 60;                                                                      // LFO depth
            b[52] = 40;                                                                             // LFO rate
            b[layerByte::trackingAndCutoff] = 0x80 | 90;
            b[layerByte::filter2] = 60;
            b[40] = 50;                                                                             // filter mod amount
            return sound;
        }

        EngineRomFixture rom;
    };

    SoundRecord threeLayers()
    {
        SoundRecord sound = SceneRom::layered (noiseWave, 0, 0);
        const SoundRecord second = SceneRom::layered (sineWave, 2, 1);
        const SoundRecord third = SceneRom::layered (oneShotWave, 1, 2);
        // Layer blocks are 59 bytes long, so the first blocks of the other two sounds go to
        // offsets 59 and 118. The reversed bit must be set after this copy, which would overwrite
        // it. 0xE0 sets three flag bits, as many as there are layers.
        std::copy_n (second.begin(), 59, sound.begin() + 59);
        std::copy_n (third.begin(), 59, sound.begin() + 2 * 59);
        layerBlock (sound, 2)[layerByte::waveNumber] |= 0x80;                                       // reversed
        sound[soundRecord::flagsOffset] = 0xE0;
        return sound;
    }

    /** Two engines fed the same MIDI, one rendered on each path, compared block by block. */
    struct TwoEngines
    {
        explicit TwoEngines (const SceneRom& scene) : scalar (scene.rom.makeEngine()), lanes (scene.rom.makeEngine()) {}

        // Changes must go through here or midi(), so that both engines get them in the same order;
        // one missed call would show up as a rendering difference.
        void both (auto&& f)
        {
            f (*scalar);
            f (*lanes);
        }

        void midi (std::initializer_list<uint8_t> bytes)
        {
            const std::vector<uint8_t> message (bytes);
            both ([&] (SoundEngine& e) { e.voiceEngine().handleMidi (message); });
        }

        // Renders on both paths and compares the output, the effect inputs and every register.
        void render (int count)
        {
            // An ASSERT that fails in here leaves only this function, so callers must test
            // HasFatalFailure() before they go on.
            std::vector<float> l1 (static_cast<std::size_t> (count)), r1 (l1.size()), l2 (l1.size()), r2 (l1.size());
            {
                // Each path choice lasts for its own block, so the first has ended before the
                // second engine renders.
                const ScopedScalarPath path (true);
                scalar->render (l1.data(), r1.data(), count);
            }
            {
                const ScopedScalarPath path (false);
                lanes->render (l2.data(), r2.data(), count);
            }
            // Exact equality, with no tolerance for rounding. rendered has not been advanced yet,
            // so the messages name the sample at which the block began.
            ASSERT_EQ (l2, l1) << "after " << rendered;
            ASSERT_EQ (r2, r1) << "after " << rendered;
            ASSERT_EQ (lanes->lastEffectInputs(), scalar->lastEffectInputs()) << "after " << rendered;
            const auto& a = scalar->waveGenerator().slots;
            const auto& b = lanes->waveGenerator().slots;
            for (std::size_t v = 0; v < a.size(); ++v)
            {
                ASSERT_EQ (b[v], a[v]) << "slot " << v << " after " << rendered;
                if (a[v].isRendered())
                {
                    // A voice outside the limits would not make the outputs differ, but it would
                    // mean that real notes leave the lanes, so it is reported without ending the
                    // run.
                    ++soundingVoiceBlocks;
                    EXPECT_TRUE (WaveGenerator::fitsLanes (a[v])) << "slot " << v << " after " << rendered;
                }
            }
            heard += std::count_if (l1.begin(), l1.end(), [] (float x) { return x != 0.0f; });
            rendered += count;
        }

        std::unique_ptr<SoundEngine> scalar, lanes;
        int64_t rendered = 0, heard = 0, soundingVoiceBlocks = 0;
    };
}

TEST (WaveGeneratorAvx2, EngineOutputAndRegistersMatchTheScalarPathForNoteSequences)
{
    if (skipWithoutAvx2())
        GTEST_SKIP() << "this CPU has no AVX2 and FMA: only the scalar path can run here";

    const SceneRom scene;
    TwoEngines e (scene);

    auto g = defaultGlobalRecord (2);
    g[globalBlockByte (1, 8)] = 0;      // pair 1
    g[globalBlockByte (2, 8)] = 1;      // pair 2
    g[globalBlockByte (3, 8)] = 2;      // pair 3
    g[globalBlockByte (4, 8)] = 3;      // each layer's own pair
    g[globalBlockByte (5, 8)] = 4;      // each entry's own pair
    e.both ([&] (SoundEngine& engine)
    {
        engine.applyGlobalRecord (g);
        engine.applyTrackRecord (1, 101, SceneRom::layered (noiseWave, 0, 0));
        engine.applyTrackRecord (2, 102, SceneRom::layered (sineWave, 1, 0));
        engine.applyTrackRecord (3, 103, SceneRom::layered (oneShotWave, 2, 0));
        engine.applyTrackRecord (4, 104, threeLayers());
        engine.applyTrackRecord (5, 105, drumSound (oneShotWave, 30, 90));
        engine.voiceEngine().setPolyphony (64);
    });

    std::mt19937 random (99);
    const int blockSizes[] = { 1, 7, 29, 30, 64, 333, 1024 };
    for (int step = 0; step < 120; ++step)
    {
        // Five channels, as many as there are tracks set up above, and keys 24 to 103.
        const auto channel = static_cast<uint8_t> (random() % 5);
        const auto key = static_cast<uint8_t> (24 + random() % 80);
        // Half of the steps start a note, with velocity at least 1, since MIDI reads a note-on
        // with velocity 0 as a note-off. A note-off takes a random key and seldom meets a held
        // one, so voices pile up.
        switch (random() % 6)
        {
            case 0:
            case 1:
            case 2: e.midi ({ static_cast<uint8_t> (0x90 | channel), key, static_cast<uint8_t> (1 + random() % 127) }); break;
            case 3: e.midi ({ static_cast<uint8_t> (0x80 | channel), key, 0 }); break;
            case 4: e.midi ({ static_cast<uint8_t> (0xE0 | channel), 0, static_cast<uint8_t> (random() % 128) }); break;
            default: e.midi ({ static_cast<uint8_t> (0xB0 | channel), 1, static_cast<uint8_t> (random() % 128) }); break;
        }
        // Doubles the polyphony halfway through, between two blocks, so the change itself is
        // compared as well.
        if (step == 60)
            e.both ([] (SoundEngine& engine) { engine.voiceEngine().setPolyphony (128); });
        e.render (blockSizes[random() % std::size (blockSizes)]);
        if (HasFatalFailure())
            return;
    }
    // Another 29910 samples without new MIDI, so the notes still held are compared as they run on.
    for (int n = 0; n < 30; ++n)
    {
        e.render (997);
        if (HasFatalFailure())
            return;
    }

    // Two silent engines would also match, so more than half of the left samples must be non-zero.
    EXPECT_GT (e.heard, e.rendered / 2) << "the scene sounds";
    EXPECT_GT (e.soundingVoiceBlocks, 2000) << "voices sounded through many blocks";
}

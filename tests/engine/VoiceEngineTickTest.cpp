/*
 * Checks how voices change from tick to tick: how long envelope segments last, how many updates a
 * tick makes, when a released voice is freed, and how key and bend set the pitch. Each test writes
 * its tables into a harness, applies a global record and a steady one-layer sound, sends raw MIDI
 * bytes, then advances by ticks or rendering and reads voice and slot state. Update counts come
 * from updatesOf(), which relies on a countdown running freely since the voice's start.
 */
#include "support/VoiceEngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zarquin;
using namespace zarquin::test;

namespace
{
    // The 3 in the descriptor's third word matches the index given to writeWaveFlags(), so the two
    // must change together. loopEnd is a word position shifted left by 9: 0x02000000 is word
    // 65536.
    void writeLoopingWave (VoiceRomFixture& f, int wave, uint32_t loopEnd)
    {
        f.writeWaveOffset (wave, 100);
        f.writeDescriptor (100, { 0, 0x0000007F, 0x00000003, loopEnd });
        f.writeWaveFlags (3, voiceRom::waveFlagLoop);
    }

    // Updates a voice has had since its start: its random countdown (period 0) starts at 0 and drops by one per update.
    int updatesOf (const VoiceRecord& v) { return (65536 - v.random.countdown) & 0xFFFF; }
}

TEST (VoiceEngineTick, EnvelopeSegmentsTakeTheSameNumberOfUpdatesWhateverTheirDistance)
{
    // 32768 / 7000 = 4.68 gives 5 updates, 32768 / 1000 = 32.8 gives 33, 32768 / 256 is exactly
    // 128, and 32768 / 3 = 10922.7 gives 10923.
    struct Case { int level1, level2, rateIndex, expected; };
    // Rates: index 50 = 7000, 51 = 1000, 52 = 256, 53 = 3. A rising segment ends after ceil(32768 / R)
    // updates; a falling one once it is below its target, floor(32768 / R) + 1 (the same for these R).
    const Case cases[] = {
        { 0, 127, 50, 5 }, { 39, 40, 50, 5 }, { 127, 0, 50, 5 }, { 60, 60, 50, 5 },
        { 0, 127, 51, 33 }, { 39, 40, 51, 33 }, { 127, 0, 51, 33 }, { 60, 60, 51, 33 },
        { 0, 127, 52, 128 }, { 39, 40, 52, 128 }, { 60, 60, 52, 128 },
        { 0, 127, 53, 10923 }, { 39, 40, 53, 10923 },
    };

    VoiceEngineHarness h (1);
    h.fixture.writeRate (50, 7000);
    h.fixture.writeRate (51, 1000);
    h.fixture.writeRate (52, 256);
    h.fixture.writeRate (53, 3);
    writeLoopingWave (h.fixture, 10, 0x02000000);
    h.fixture.writeDefaults();
    h.applyGlobal (defaultGlobalRecord (2));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.level1 << " -> " << c.level2 << " at rate index " << c.rateIndex);
        // All rows share the harness and no note-off is sent, so the last row's note is still held
        // here. The polyphony goes to 2 and back between rows because the checks need voice 0 to
        // begin again at segment 0 with its countdown at 0.
        h.engine.setPolyphony (2);
        h.engine.setPolyphony (1);
        auto sound = steadyLayerSound (10);
        uint8_t* pitchEnvelope = layerBlock (sound, 0) + layerByte::envelope1;
        pitchEnvelope[layerByte::envLevel1] = static_cast<uint8_t> (c.level1);
        pitchEnvelope[layerByte::envLevel2] = static_cast<uint8_t> (c.level2);
        pitchEnvelope[layerByte::envRate1] = static_cast<uint8_t> (c.rateIndex);
        h.setTrackSound (1, sound);

        h.midi ({ 0x90, 60, 100 });
        const auto& v = h.engine.voice (0);
        ASSERT_EQ (v.state, VoiceRecord::sounding);
        // The limit lies well above the longest row, 10923, so a segment that never ends fails the
        // checks below and does not hang the test.
        for (int i = 0; i < 20000 && v.envelopes[0].segment == 0; ++i)
            h.tick();
        EXPECT_EQ (v.envelopes[0].segment, 2);
        EXPECT_EQ (updatesOf (v), c.expected);
        EXPECT_EQ (v.envelopes[0].currentLevel(), c.level2 * 256);
    }
}

TEST (VoiceEngineTick, UpdateCadenceByPolyphony)
{
    struct Case { int polyphony; std::array<int, 12> perTick; };
    // The rows for 32 and 21 add up to the polyphony over 12 ticks: 4 x (2 + 3 + 3) = 32 and 3 x
    // (1 + 2 + 3) + 3 = 21.
    const Case cases[] = {
        { 32, { 2, 3, 3, 2, 3, 3, 2, 3, 3, 2, 3, 3 } },
        { 21, { 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 1, 1 } },     // from the ROM bytes
        { 1, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 } },
        { 5, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 } },      // a step count of 0 still updates one voice
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.polyphony);
        VoiceEngineHarness h (c.polyphony);
        writeLoopingWave (h.fixture, 10, 0x02000000);
        h.fixture.writeUpdateCountsAt21 ({ 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 1, 1 });
        h.fixture.writeDefaults();
        h.applyGlobal (defaultGlobalRecord (2));
        h.setTrackSound (1, steadyLayerSound (10));
        for (int i = 0; i < c.polyphony; ++i)
            h.midi ({ 0x90, static_cast<uint8_t> (30 + i), 100 });
        ASSERT_EQ (h.engine.playingList().count, c.polyphony);

        std::vector<int> before (static_cast<std::size_t> (c.polyphony));
        const auto total = [&]
        {
            int sum = 0;
            for (int v = 0; v < c.polyphony; ++v)
                sum += updatesOf (h.engine.voice (v));
            return sum;
        };
        // updatesOf() counts from each voice's start, so updates made before the 12 ticks must be
        // taken off.
        for (int v = 0; v < c.polyphony; ++v)
            before[static_cast<std::size_t> (v)] = updatesOf (h.engine.voice (v));

        for (int tick = 0; tick < 12; ++tick)
        {
            const int start = total();
            h.tick();
            EXPECT_EQ (total() - start, c.perTick[static_cast<std::size_t> (tick)]) << "tick " << tick;
        }

        // Over one 12-tick cycle every voice is updated once (polyphony 1: every tick).
        const int cycle = c.polyphony == 1 ? 12 : 1;
        // Twelve updates cannot be shared out equally among 5 voices, so that row checks only the
        // totals per tick.
        if (c.polyphony != 5)
        {
            for (int v = 0; v < c.polyphony; ++v)
                EXPECT_EQ (updatesOf (h.engine.voice (v)) - before[static_cast<std::size_t> (v)], cycle) << "voice " << v;
        }
    }
}

TEST (VoiceEngineTick, ReleasedVoiceIsFreedOnceItsAmplitudeEnvelopeEnds)
{
    VoiceEngineHarness h (1);
    writeLoopingWave (h.fixture, 10, 0x02000000);
    h.fixture.writeDefaults();
    h.applyGlobal (defaultGlobalRecord (2));
    h.setTrackSound (1, steadyLayerSound (10));

    h.midi ({ 0x90, 60, 100 });
    h.ticks (100);
    EXPECT_EQ (h.engine.voice (0).envelopes[2].segment, 4);
    h.midi ({ 0x80, 60, 0 });
    // Release rate index 10 (3300): 32512 << 16 falls below 0 after 32512 x 65536 / (3300 x 32512 x 2) -> 10 updates.
    h.ticks (9);
    // Each update takes 6600 / 65536 off the starting level: nine take 59400, still short of
    // 65536, and the tenth reaches 66000. The two ticks below go one update past that.
    EXPECT_EQ (h.engine.voice (0).state, VoiceRecord::releasing);
    h.ticks (2);
    EXPECT_EQ (h.engine.voice (0).state, VoiceRecord::freeState);
    EXPECT_EQ (h.slot (0).halted, 1);
    EXPECT_EQ (h.slot (0).volumeLeft, 0);
}

namespace
{
    // Frequency from the rising zero crossings, each placed by linear interpolation.
    double measuredFrequency (const std::vector<int32_t>& samples)
    {
        double first = -1.0;
        double last = -1.0;
        int crossings = 0;
        for (std::size_t i = 1; i < samples.size(); ++i)
        {
            if (samples[i - 1] < 0 && samples[i] >= 0)
            {
                const double a = samples[i - 1];
                const double b = samples[i];
                // With a = -3 and b = 1 the crossing lies 3 / 4 of the way on from sample i - 1.
                // The divisor is positive, as a < 0 <= b.
                const double t = static_cast<double> (i - 1) + (-a / (b - a));
                if (first < 0)
                    first = t;
                last = t;
                ++crossings;
            }
        }
        if (crossings < 2)
            return 0.0;
        // n crossings enclose n - 1 periods; 625000 / 21 is the sample rate, about 29762 Hz.
        return (crossings - 1) / (last - first) * (625000.0 / 21.0);
    }
}

TEST (VoiceEngineTick, Note72SoundsAnOctaveAboveNote60)
{
    VoiceEngineHarness h;
    // 64 sine periods of 1024 samples, looping forward over words 0..65536.
    writeLoopingWave (h.fixture, 10, 65536u << 9);
    h.fixture.writeDefaults();
    h.waveRom.writeSine (0, 65536 + 16, 1024.0);
    h.loadWaveRom();
    h.applyGlobal (defaultGlobalRecord (2));
    h.setTrackSound (1, steadyLayerSound (10));

    const auto frequencyOf = [&h] (uint8_t key)
    {
        // The previous key is never released, so the polyphony is changed and set back before each
        // note; two keys sounding together would spoil the zero crossings.
        h.engine.setPolyphony (31);
        h.engine.setPolyphony (32);
        h.midi ({ 0x90, key, 100 });
        h.render (3000);                          // let the filters and volume ramps settle
        return measuredFrequency (h.render (3 * 29762));
    };

    const double f60 = frequencyOf (60);
    const double f72 = frequencyOf (72);
    // 8 and 16 words per sample over a 1024-word period.
    EXPECT_NEAR (f60, 8.0 / 1024.0 * 625000.0 / 21.0, 1.0);
    EXPECT_NEAR (f72 / f60, 2.0, 0.002);
}

TEST (VoiceEngineTick, BendRangeAbove12BendsByTheExcessAndReleasedVoicesKeepTheirBend)
{
    // Full bend: 127 x 260 - 16640 = 16380; x 2 >> 6 = 511 -> pitch 15871: entry 127 (287) << 5, halved = 4592.
    // Bend 0: -16384 x 2 >> 6 = -512 -> pitch 14848: entry 640 (456) << 4, halved = 3648.
    struct Case { int range; uint32_t bent; uint32_t releasedAfterBendZero; };
    const Case cases[] = { { 14, 4592, 4592 }, { 2, 4592, 3648 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.range);
        VoiceEngineHarness h (1);
        writeLoopingWave (h.fixture, 10, 0x02000000);
        h.fixture.writeDefaults();
        auto record = defaultGlobalRecord (2);
        record[6] = static_cast<uint8_t> (c.range);
        h.applyGlobal (record);
        h.setTrackSound (1, steadyLayerSound (10));

        h.midi ({ 0x90, 60, 100 });
        // Unbent, pitch 15360 reads 8192 from the table, halved to 4096.
        EXPECT_EQ (h.slot (0).increment, 4096u);
        h.midi ({ 0xE0, 0, 127 });
        h.tick();
        EXPECT_EQ (h.slot (0).increment, c.bent);

        // The release must come before the wheel moves, as only then do the ranges differ: 14
        // keeps 4592, while 2 follows down to 3648. The ASSERT below makes sure the increment is
        // not read from a freed voice.
        h.midi ({ 0x80, 60, 0 });
        h.midi ({ 0xE0, 0, 0 });
        h.tick();
        ASSERT_EQ (h.engine.voice (0).state, VoiceRecord::releasing);
        EXPECT_EQ (h.slot (0).increment, c.releasedAfterBendZero);
    }
}

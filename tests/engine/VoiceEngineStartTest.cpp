#include "support/VoiceEngineHarness.h"

#include <gtest/gtest.h>

using namespace zarquin;
using namespace zarquin::test;

namespace
{
    constexpr uint32_t windowMarker = voiceRom::waveWindowNoAddress;

    struct StartFixture : ::testing::Test
    {
        void SetUp() override
        {
            auto& f = h.fixture;
            f.writeWaveFlags (3, voiceRom::waveFlagLoop | voiceRom::waveFlagBidirectional);
            f.writeWaveFlags (4, voiceRom::waveFlagLoop | voiceRom::waveFlagBackward);

            f.writeWaveOffset (10, 100);     // sampled
            f.writeDescriptor (100, { 0, 0x0010007F, 0x00180003, 0x0020007F });
            f.writeWaveOffset (11, 101);     // sampled, loop end below the start
            f.writeDescriptor (101, { 0, 0x0020007F, 0x00180003, 0x0010007F });
            f.writeWaveOffset (12, 106);     // sampled, loud where the offset lands
            f.writeDescriptor (106, { 0, 0x0020007F, 0x00280003, 0x0030007F });
            f.writeWaveOffset (20, 102);     // two zones: top notes 64 and 127
            f.writeDescriptor (102, { 0, 0x00300040, 0x00300003, 0x00340040 });
            f.writeDescriptor (103, { 0, 0x0038007F, 0x00380003, 0x003C007F });
            f.writeWaveOffset (90, 104);     // whole-sample start
            f.writeDescriptor (104, { 0, 0x0030017F, 0x00300004, 0x0034007F });
            f.writeWaveOffset (115, 105);    // position-scanned
            f.writeDescriptor (105, { 0, 0x0040007F, 0x00400080, 0x00480000 });
            f.writeWaveOffset (125, 0);      // wave-window range
            f.writeDescriptor (0, { 0, 0x0000007F, 0, 0 });
            f.writeWaveWindowEntry (2, 0x00500000);
            f.writeWaveWindowEntry (5, 0x00580000);
            f.writeWaveWindowEntry (6, windowMarker);
            f.writeWaveWindowEntry (7, 0x00510000);
            f.writeWaveWindowEntry (8, 0x00540000);
            f.writeWaveWindowEntry (9, 0x00600000);
            f.writeWaveWindowEntry (10, windowMarker);
            f.writeWaveWindowEntry (11, 0x00640000);
            f.writeDefaults();

            // Wave 12's offset start lands on word 0x1400; the probes find the sign change at 0x14A0.
            const int8_t loud = 16;
            const int8_t quiet = 1;
            const int8_t negative = -16;
            h.waveRom.writeSamples (0x1400, std::span (&loud, 1));
            h.waveRom.writeSamples (0x1480, std::span (&loud, 1));
            h.waveRom.writeSamples (0x14C0, std::span (&negative, 1));
            h.waveRom.writeSamples (0x14A0, std::span (&quiet, 1));
            h.loadWaveRom();

            h.applyGlobal (defaultGlobalRecord (2));
        }

        VoiceEngineHarness h;
    };
}

TEST_F (StartFixture, LayerRegistersFollowTheWaveCategory)
{
    struct Case
    {
        const char* name;
        int wave; bool reverse; int position; int positionAmount; int key;
        uint32_t address, loopStart, loopEnd;
        uint8_t loop, bidirectional, backward;
    };
    const Case cases[] = {
        // Start offset 0: the start with its low 8 bits cleared; flags from table entry 3.
        { "sampled", 10, false, 0, 0, 60, 0x00100000, 0x00180000, 0x00200060, 1, 1, 0 },
        // Reversed: from the loop end backward once, bounded by the start.
        { "reversed", 10, true, 0, 0, 60, 0x00200000, 0x00100060, 0x00200060, 0, 0, 1 },
        // h = 64 x 128 = 8192: o = ((E - S) >> 10 = 1024) x 16384 >> 5 = 0x80000; sample there is 0: no probe.
        { "offset", 10, false, 64, 0, 60, 0x00180000, 0x00180000, 0x00200060, 1, 1, 0 },
        // Same offset on wave 12 lands at 0x280000 (loud): probes +0x10000 (loud), +0x8000 (sign flips),
        // -0x4000 (quiet) end at 0x294000.
        { "zero crossing", 12, false, 64, 0, 60, 0x00294000, 0x00280000, 0x00300060, 1, 1, 0 },
        // E < S: (E - S) >> 10 as 16 bits is -1024, o = -1024 x 32767 >> 5 = -1048544, S + o = 0x10009F
        // passes E = 0x10007F: E - 100 = 0x10001B.
        { "past the end", 11, false, 255, 0, 60, 0x00100000, 0x00180000, 0x00100060, 1, 1, 0 },
        { "whole sample", 90, false, 0, 0, 60, 0x00300000, 0x00300000, 0x00340060, 1, 0, 1 },
        // v = 128 x 256 -> 0x7FFF; N = 0x40 x 0x7FFF >> 16 = 31; x = 14; f = pitch entry 7 = 258;
        // loop start = 0x480000 - ((0x7FFF80 >> 4 = 32760) x 258 >> 6 = 132063) = 0x45FC21 -> 0x45FC20.
        { "scanned", 115, false, 128, 0, 60, 0x0045FC00, 0x0045FC20, 0x00480000, 1, 0, 0 },
        { "window", 125, false, 2, 3, 60, 0x00500000, 0x00500000, 0x00580000, 1, 0, 0 },
        { "window start marker", 125, false, 6, 1, 60, 0x00510000, 0x00510000, 0x00540000, 1, 0, 0 },
        { "window end marker", 125, false, 9, 1, 60, 0x00600000, 0x00600000, 0x00640000, 1, 0, 0 },
        { "window reversed", 125, true, 2, 3, 60, 0x00580000, 0x00500800, 0x00580000, 1, 0, 1 },
        { "zone at its top note", 20, false, 0, 0, 64, 0x00300000, 0x00300000, 0x00340040, 1, 1, 0 },
        { "zone above", 20, false, 0, 0, 65, 0x00380000, 0x00380000, 0x003C0060, 1, 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        h.engine.setPolyphony (31);
        h.engine.setPolyphony (32);
        auto sound = steadyLayerSound (c.wave);
        uint8_t* b = layerBlock (sound, 0);
        b[layerByte::waveNumber] = static_cast<uint8_t> ((c.reverse ? 0x80 : 0) | c.wave);
        b[layerByte::wavePosition] = static_cast<uint8_t> (c.position);
        b[layerByte::wavePosModAmount] = static_cast<uint8_t> (c.positionAmount);
        h.setTrackSound (1, sound);

        h.midi ({ 0x90, static_cast<uint8_t> (c.key), 100 });
        ASSERT_EQ (h.engine.playingList().count, 1);
        const auto& slot = h.slot (31);
        EXPECT_EQ (slot.address, c.address);
        EXPECT_EQ (slot.loopStart, c.loopStart);
        EXPECT_EQ (slot.loopEnd, c.loopEnd);
        EXPECT_EQ (slot.loopEnabled, c.loop);
        EXPECT_EQ (slot.bidirectional, c.bidirectional);
        EXPECT_EQ (slot.backward, c.backward);
        EXPECT_EQ (slot.halted, 0);
        EXPECT_EQ (slot.stopped, 0);
    }
}

TEST_F (StartFixture, SteadyLayerGetsItsPitchFilterVolumeAndOutput)
{
    h.setTrackSound (1, steadyLayerSound (10));
    h.midi ({ 0x90, 60, 100 });
    const auto& slot = h.slot (31);
    // Pitch 60 x 256 = 5 octaves up from entry 0 (256): 8192, halved.
    EXPECT_EQ (slot.increment, 4096u);
    // Cut-off 127 x 8 = index 1016, entry 4064.
    EXPECT_EQ (slot.k1, 4064);
    EXPECT_EQ (slot.k2, 4064);
    EXPECT_EQ (slot.filterMode, 3);
    EXPECT_EQ (slot.outputPair, 1);
    // Sum 254 + 4 x 254 = 1270; v = (128 + 1270) x 4 + 32512 / 32 = 6608; (6608 x 48 - 26240) mod 65536
    // + 0x0FF0 = 32880, register 0x80.
    EXPECT_EQ (slot.volumeLeft, 0x80);
    EXPECT_EQ (slot.volumeRight, 0x80);
    EXPECT_EQ (slot.stage4, -1);
}

TEST_F (StartFixture, DrumEntryRegisters)
{
    auto kit = drumSound (10, 36, 40);
    kit[1] = 0x80 | 10;      // key tracking, decay rate 10
    kit[3] = 2;              // two semitones up
    h.setTrackSound (2, kit);

    h.midi ({ 0x91, 38, 100 });
    ASSERT_EQ (h.engine.playingList().count, 1);
    const auto& v = h.engine.voice (31);
    ASSERT_TRUE (v.isDrum());
    EXPECT_EQ (v.priorityClass, 1);
    EXPECT_EQ (v.envelopes[2].segment, 7);

    const auto& slot = h.slot (31);
    // Note 38 - 36 + 60 + 2 = 64: pitch 16384 = 5 octaves + 1024, entry 256 = 323; 323 << 5 = 10336, halved.
    EXPECT_EQ (slot.increment, 5168u);
    EXPECT_EQ (slot.address, 0x0010007Fu);
    EXPECT_EQ (slot.loopStart, 0x00180003u);
    EXPECT_EQ (slot.loopEnd, 0x0020007Fu);
    EXPECT_EQ (slot.loopEnabled, 1);
    EXPECT_EQ (slot.bidirectional, 1);
    // Cut-off 0x20 x 4 = index 128, entry 512.
    EXPECT_EQ (slot.k1, 512);
    EXPECT_EQ (slot.k2, 512);
    EXPECT_EQ (slot.filterMode, 3);
    EXPECT_EQ (slot.outputPair, 1);
    // Sum 254 + 254 = 508; v = (128 + 508) x 4 + 1016 = 3560; (3560 x 48 - 11968) mod 65536 + 0x0FF0 = 31920.
    EXPECT_EQ (slot.volumeLeft, 124);
    EXPECT_EQ (slot.volumeRight, 124);
    EXPECT_EQ (slot.halted, 0);
}

TEST_F (StartFixture, DrumEntryOfWave120SilencesItsRangeAndOtherKeysFindNoEntry)
{
    auto kit = drumSound (120, 36, 40);
    uint8_t* second = kit.data() + 10;
    second[2] = 10;
    second[5] = 30;
    second[6] = 50;
    h.setTrackSound (2, kit);

    h.midi ({ 0x91, 38, 100 });          // entry 0 (wave 120) wins over entry 1
    EXPECT_EQ (h.engine.playingList().count, 0);
    h.midi ({ 0x91, 45, 100 });          // only entry 1 holds it
    EXPECT_EQ (h.engine.playingList().count, 1);
    h.midi ({ 0x91, 90, 100 });          // no entry
    EXPECT_EQ (h.engine.playingList().count, 1);
}

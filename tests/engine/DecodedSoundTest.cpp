#include "engine/DecodedSound.h"
#include "support/SyntheticRom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarquin;

namespace
{
    // Every byte holds its own offset (0..203), so each field's expected value follows from the layout alone.
    // Byte 203 = 0xCB: layers 2 and 3 on, layer 1 off, effect number 11.
    SoundRecord layeredRecord()
    {
        SoundRecord r {};
        for (std::size_t j = 0; j < r.size(); ++j)
            r[j] = static_cast<uint8_t> (j);
        return r;
    }

    // Byte j = j + 52 (52..254, all distinct); byte 203 = 12: no layer bits, so a drum key map.
    SoundRecord drumRecord()
    {
        SoundRecord r {};
        for (std::size_t j = 0; j < r.size(); ++j)
            r[j] = static_cast<uint8_t> (j + 52);
        r[203] = 12;
        return r;
    }

    std::vector<int> envelopeFields (const EnvelopeParams& e)
    {
        return { e.level[0], e.level[1], e.level[2], e.level[3], e.rate[0], e.rate[1], e.rate[2], e.rate[3],
                 e.endMode, e.velocityCurve, e.rateKeyScaling, e.levelVelocitySensitivity, e.rate1VelocitySensitivity };
    }

    // The 82 fields of a layer in the order the layout lists them.
    std::vector<int> allFields (const VoiceParams& p)
    {
        std::vector<int> f;
        for (const auto& e : p.envelope)
            for (int v : envelopeFields (e))
                f.push_back (v);
        const std::vector<int> rest {
            p.coarseTune, p.fineTune, p.pitchEnvelopeDepth, p.lfoPitchDepth, p.pitchModSource, p.pitchModAmount,
            p.keyboardTracking, p.filterMode, p.filter1Cutoff, p.filter1KeyTracking, p.envelope2ToFilter1,
            p.filterModSource, p.filterModAmount, p.filter2Follows, p.filter2Cutoff, p.filter2KeyTracking,
            p.envelope2ToFilter2, p.pan, p.keyRangeFade, p.lowKey, p.highKey, p.levelBoost, p.layerLevel,
            p.levelModSource, p.levelModAmount, p.priorityClass, p.outputPairSelect, p.randomPeriod,
            p.lfoDepthModSource, p.reserved, p.lfoPhaseRestart, p.lfoDepth, p.lfoRate, p.lfoFadeIn, p.lfoWaveform,
            p.reverse, p.waveNumber, p.velocitySwitch, p.wavePosModSource, p.wavePosModAmount, p.wavePosition,
            p.startDelay, p.keyMode };
        f.insert (f.end(), rest.begin(), rest.end());
        return f;
    }

    std::vector<int> allFields (const KeyMapEntry& k)
    {
        return { k.ignoreNoteOff, k.holdRate, k.decayRate, k.keyTracking, k.reverse, k.waveNumber, k.semitoneOffset,
                 k.velocitySensitivity, k.fineTune, k.lowKey, k.highKey, k.cutoffHigh, k.cutoffLow, k.levelBoost,
                 k.level, k.velocityCurve, k.outputPairSelect, k.pan };
    }

    std::string nameOf (const SoundName& n) { return std::string (n.begin(), n.end()); }
}

TEST (DecodedSound, LayeredSoundDecodesEveryFieldOfLayerThree)
{
    const auto s = decodeSound (layeredRecord());

    // Layer 3 = bytes 118-176, worked out by hand from the layout (byte value = offset).
    const std::vector<int> expected {
        // envelope 1, bytes 118-127: levels, rates, byte 126 = 0111 1110, byte 127 = 0111 1111
        118, 120, 122, 124, 119, 121, 123, 125, 1, 3, -2, 7, 15,
        // envelope 2, bytes 128-137: levels & 0x7F, byte 136 = 1000 1000, byte 137 = 1000 1001
        0, 2, 4, 6, 129, 131, 133, 135, 2, 0, -8, 8, 9,
        // envelope 3, bytes 138-147: byte 146 = 1001 0010, byte 147 = 1001 0011
        10, 12, 14, 16, 139, 141, 143, 145, 2, 1, 2, 9, 3,
        // coarse 148, fine 149, pitch env 150, LFO pitch 151 (signed), byte 152 = 1001 1000: source 8
        -108, -107, -106, -105, 8,
        // amount 153; byte 154 = 1001 1010: tracking 1; filter mode from 152: 2; cutoff 26
        -103, 1, 2, 26,
        // 155, 156 signed; byte 157 = 1001 1101: filter source 13; amount 158
        -101, -100, 13, -98,
        // byte 159 = 1001 1111: follows 1, cutoff 31; 160, 161 signed; pan from 157: 9 -> -7
        1, 31, -96, -95, -7,
        // fade 162, low key 163, high key 164; byte 165 = 1010 0101: boost 1, level 37
        -94, 163, 164, 1, 37,
        // byte 166 = 1010 0110: level source 6, amount 167, priority 2, output pair 2
        6, -89, 2, 2,
        // byte 168 = 1010 1000: random 10, LFO depth source 8, reserved 0
        10, 8, 0,
        // byte 169 = 1010 1001: restart 1, depth 41; rate 170; byte 171 = 1010 1011: fade-in 10, waveform 11
        1, 41, 170, 10, 11,
        // byte 172 = 1010 1100: reverse 1, wave 44; byte 173 = 1010 1101: switch 10 -> -6, source 13
        1, 44, -6, 13,
        // amount 174, position 175, delay 176, key mode from 152: 1
        -82, 175, 176, 1 };

    ASSERT_EQ (expected.size(), 82u);
    EXPECT_EQ (allFields (s.layers[2]), expected);
}

TEST (DecodedSound, LayeredSoundHeaderFieldsAndTheOtherLayers)
{
    const auto s = decodeSound (layeredRecord());

    EXPECT_EQ (s.layerOn, (std::array<uint8_t, 3> { 0, 1, 1 }));
    EXPECT_EQ (s.effectNumber, 11);
    EXPECT_EQ (s.glideTime, 191);
    EXPECT_EQ (s.cutOffRate, 192);
    EXPECT_EQ (s.effectParameters, (std::array<uint8_t, 10> { 193, 194, 195, 196, 197, 198, 199, 200, 201, 202 }));
    EXPECT_FALSE (s.isDrumKit());

    // Layer 1 is off but still decoded from bytes 0-58.
    const auto& a = s.layers[0];
    EXPECT_EQ (envelopeFields (a.envelope[0]), (std::vector<int> { 0, 2, 4, 6, 1, 3, 5, 7, 0, 0, -8, 0, 9 }));
    EXPECT_EQ (a.coarseTune, 30);
    EXPECT_EQ (a.pitchModSource, 2);    // 34 = 0010 0010
    EXPECT_EQ (a.filterMode, 0);
    EXPECT_EQ (a.keyMode, 2);
    EXPECT_EQ (a.pan, 2);               // 39 = 0010 0111
    EXPECT_EQ (a.filterModSource, 7);
    EXPECT_EQ (a.startDelay, 58);

    // Layer 2 from bytes 59-117.
    const auto& b = s.layers[1];
    EXPECT_EQ (b.envelope[0].level[0], 59);
    EXPECT_EQ (b.coarseTune, 89);
    EXPECT_EQ (b.pan, 6);               // 98 = 0110 0010
    EXPECT_EQ (b.filterModSource, 2);
    EXPECT_EQ (b.velocitySwitch, 7);    // 114 = 0111 0010
    EXPECT_EQ (b.wavePosModSource, 2);
    EXPECT_EQ (b.startDelay, 117);

    for (const auto& entry : s.keyMap)
        EXPECT_EQ (allFields (entry), allFields (KeyMapEntry {}));
}

TEST (DecodedSound, NameUnpacksSevenBitCharactersMostSignificantFirst)
{
    // Bytes 177-190 of the layered record, split by hand into 7-bit groups.
    const auto s = decodeSound (layeredRecord());
    const std::string expected { 88, 108, 86, 59, 37, 86, 109, 55, 92, 46, 55, 43, 93, 114, 123, 62 };
    EXPECT_EQ (nameOf (s.name), expected);

    SoundRecord r {};
    test::packSoundName ("Grand Piano 1", r.data() + soundRecord::nameOffset);
    r[191] = 0xFF;  // the byte after the name never contributes
    EXPECT_EQ (nameOf (decodeSound (r).name), "Grand Piano 1   ");

    // All-zero name bytes: sixteen character-0 bytes, not an empty name.
    EXPECT_EQ (nameOf (decodeSound (SoundRecord {}).name), std::string (16, '\0'));
}

TEST (DecodedSound, DrumKitDecodesTheKeyMapAndLeavesTheLayersInitial)
{
    const auto s = decodeSound (drumRecord());

    EXPECT_TRUE (s.isDrumKit());
    EXPECT_EQ (s.layerOn, (std::array<uint8_t, 3> { 0, 0, 0 }));
    EXPECT_EQ (s.effectNumber, 12);
    EXPECT_EQ (s.glideTime, 243);
    EXPECT_EQ (s.cutOffRate, 244);
    EXPECT_EQ (s.effectParameters[0], 245);
    EXPECT_EQ (s.effectParameters[9], 254);

    struct Case { std::size_t entry; std::vector<int> fields; };
    const Case cases[] = {
        // bytes 52-61: 0011 0100, 0011 0101, 54, 55, 0011 1000, 57, 58, 0011 1011, 0011 1100, 0011 1101
        { 0, { 0, 52, 53, 0, 0, 54, 55, 3, 8, 57, 58, 3, 11, 0, 60, 0, 3, -3 } },
        // bytes 62-71: q0 62 = 0011 1110, q9 71 = 0100 0111
        { 1, { 0, 62, 63, 0, 0, 64, 65, 4, 2, 67, 68, 4, 5, 0, 70, 1, 0, 7 } },
        // bytes 132-141: 1000 0100, 1000 0101, 1000 0110, 135, 1000 1000, 137, 138, 1000 1011, 1000 1100, 1000 1101
        { 8, { 1, 4, 5, 1, 1, 6, -121, 8, 8, 137, 138, 8, 11, 1, 12, 2, 0, -3 } },
        // bytes 212-221: 1101 0100, 1101 0101, 1101 0110, 215, 1101 1000, 217, 218, 1101 1011, 1101 1100, 1101 1101
        { 16, { 1, 84, 85, 1, 1, 86, -41, 13, 8, 217, 218, 13, 11, 1, 92, 3, 1, -3 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (allFields (s.keyMap[c.entry]), c.fields) << "entry " << c.entry;

    const VoiceParams initial;
    for (const auto& layer : s.layers)
    {
        EXPECT_EQ (allFields (layer), allFields (initial));
        EXPECT_EQ (layer.pitchModSource, 15);
        EXPECT_EQ (layer.filterModSource, 15);
        EXPECT_EQ (layer.levelModSource, 15);
        EXPECT_EQ (layer.lfoDepthModSource, 15);
        EXPECT_EQ (layer.wavePosModSource, 0);
        EXPECT_EQ (layer.coarseTune, 0);
    }
}

TEST (DecodedSound, SignedNibbles)
{
    struct Case { std::size_t offset; uint8_t value; int pan; int velocitySwitch; };
    const Case cases[] = {
        { 39, 0x80, -8, 0 }, { 39, 0x70, 7, 0 }, { 39, 0xFF, -1, 0 },
        { 55, 0xF0, 0, -1 }, { 55, 0x8F, 0, -8 }, { 55, 0x7F, 0, 7 },
    };
    for (const auto& c : cases)
    {
        std::array<uint8_t, soundRecord::layerBlockSize> block {};
        block[c.offset] = c.value;
        const auto p = decodeVoiceBlock (block.data());
        EXPECT_EQ (p.pan, c.pan) << c.offset << " " << int (c.value);
        EXPECT_EQ (p.velocitySwitch, c.velocitySwitch) << c.offset << " " << int (c.value);
    }
}

TEST (DecodedSound, FactorySoundsReadThroughTheRomInterleave)
{
    // Sound 41 lies in the lower half: byte j at 0xC00135 + 408 + 2j.
    test::SyntheticProgramRom rom;
    rom.writeFactorySound (41, layeredRecord());
    const auto reader = rom.reader();
    SoundRecord back {};
    for (std::size_t j = 0; j < back.size(); ++j)
        back[j] = reader.byteAt (0xC00135u + 408u + 2u * static_cast<uint32_t> (j));
    EXPECT_EQ (back, layeredRecord());
    EXPECT_EQ (factorySoundByteAddress (0, 0), 0xC00134u);
    EXPECT_EQ (factorySoundByteAddress (39, 203), 0xC00134u + 408u * 39u + 406u);
    EXPECT_EQ (factorySoundByteAddress (79, 1), 0xC00135u + 408u * 39u + 2u);
}

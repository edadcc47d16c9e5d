#include "support/VoiceEngineHarness.h"

#include <gtest/gtest.h>

using namespace zarquin;
using namespace zarquin::test;

// Worked against the fixture's distinct tables:
//   rate R(i) = 211 + 53 i (R(100 + k) is LFO rate k);  LFO rate L(i) = 291 (i + 1);
//   pan Pan(i) = 20 + 3 i / 2;  level curve C(i) = i + i^2 / 128;  velocity curve V(c, v) = (5 v + 51 c) mod 128;
//   filter F1(i) = 3 i + 7, F2(i) = 2 i + 1001;  pitch P(i) = 256 + (5 i mod 256);  pitch modulation M(m) = 64 m + 5;
//   LFO waveform W(w, j) = (7 j + 16 w) mod 256 as a signed byte.
// A voice's start runs one update of its own (the LFO steps twice by then: once in the start, once in that update).
// With one voice every tick updates it.

namespace
{
    uint8_t u8 (int v) { return static_cast<uint8_t> (v); }

    void noteOn (VoiceEngineHarness& h, int key, int velocity = 100) { h.midi ({ 0x90, u8 (key), u8 (velocity) }); }

    struct LfoSettings
    {
        int depth = 0;
        bool restart = true;
        int rate = 3;
        int fadeIn = 2;
        int wave = 3;
        int depthSource = 15;
    };

    void setLfo (SoundRecord& sound, const LfoSettings& l)
    {
        uint8_t* b = layerBlock (sound, 0);
        b[layerByte::randomAndLfoSource] = u8 ((b[layerByte::randomAndLfoSource] & 0xF0) | l.depthSource);
        b[layerByte::lfoRestartAndDepth] = u8 ((l.restart ? 0x80 : 0) | l.depth);
        b[layerByte::lfoRate] = u8 (l.rate);
        b[layerByte::lfoFadeAndWave] = u8 ((l.fadeIn << 4) | l.wave);
    }

    /** LFO at full depth from source 14 (0x7FFF), rate 3, waveform 3, restarting. */
    constexpr LfoSettings fullLfo { 0, true, 3, 2, 3, 14 };
}

// Rate 3: L = 1164 (0x48C) per update. Fade rate = R(4 x fade-in) x depth >> 8; maximum depth = depth << 8.
// w = W(3, phase >> 8) as the high byte, phase & 0xFF as the low byte; output = (depth x w x 2) >> 16.
//   fade-in 2, depth 100: R(8) = 635, 635 x 100 >> 8 = 248; two steps: 496, phase 0x918, W(3, 9) = 111,
//     w = 0x6F18 = 28440, (496 x 28440 x 2) >> 16 = 430
//   ten more: 12 x 248 = 2976, phase 12 x 1164 = 0x3690, W(3, 54) = 170 = -86, w = 0xAA90 = -21872,
//     (2976 x -21872 x 2) >> 16 = -1986.4 -> -1987
//   depth from source 14 alone: 32767, (32767 x 28440 x 2) >> 16 = 28439
//   depth 10, fade-in 15: R(60) = 3391, x 10 >> 8 = 132, limited to 2560 at its 20th step (the rate then 0);
//     27 steps: phase 0x7AC4, W(3, 122) = 134 = -122, w = 0x86C4 = -31036, (2560 x -31036 x 2) >> 16 = -2425
//   free-running phase starts at the generator's word a = 1761: 1761 + 2328 = 0xFF9, W(3, 15) = 153 = -103,
//     w = 0x99F9 = -26119, (496 x -26119 x 2) >> 16 = -395.4 -> -396
//   32 voices: voice 31 is updated on ticks 12 and 24 only: 4 steps, phase 0x1230, W(3, 18) = 174 = -82,
//     w = 0xAE30 = -20944, (32767 x -20944 x 2) >> 16 = -20943.4 -> -20944
//   depth source 7 at key 48 is -3072: the depth 496 - 3072 is limited to 0
TEST (VoiceEngineModulation, LfoRateWaveformFadeAndDepth)
{
    struct Case { const char* what; int polyphony; LfoSettings lfo; int key, ticks; int phase, fadeDepth, fadeRate, output; };
    const Case cases[] = {
        { "fading in", 1, { 100, true, 3, 2, 3, 15 }, 60, 0, 0x0918, 496, 248, 430 },
        { "ten updates on", 1, { 100, true, 3, 2, 3, 15 }, 60, 10, 0x3690, 2976, 248, -1987 },
        { "full depth from a source", 1, fullLfo, 60, 0, 0x0918, 0, 0, 28439 },
        { "fade limited to the depth", 1, { 10, true, 3, 15, 3, 15 }, 60, 25, 0x7AC4, 2560, 0, -2425 },
        { "free-running phase", 1, { 100, false, 3, 2, 3, 15 }, 60, 0, 0x0FF9, 496, 248, -396 },
        { "one update in twelve ticks", 32, fullLfo, 60, 24, 0x1230, 0, 0, -20944 },
        { "negative depth source", 1, { 100, true, 3, 2, 3, 7 }, 48, 0, 0x0918, 496, 248, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto h = makeDistinctTableHarness (c.polyphony);
        auto sound = steadyLayerSound (distinctTableWave);
        setLfo (sound, c.lfo);
        h->setTrackSound (1, sound);
        noteOn (*h, c.key);
        h->ticks (c.ticks);

        const auto& v = h->engine.voice (c.polyphony - 1);
        ASSERT_EQ (v.state, VoiceRecord::sounding);
        EXPECT_EQ (v.lfo.phase, c.phase);
        EXPECT_EQ (v.lfo.fadeDepth, c.fadeDepth);
        EXPECT_EQ (v.lfo.fadeRate, c.fadeRate);
        EXPECT_EQ (v.lfo.output, c.output);
    }
}

// The generator (a, b) -> (b + 2a, a + b), from (1761, 10): a = 3532, 8835, 22973, 60084 (-5452), ...
// The start restarts the countdown at (-((v << 3) | (v >> 1))) & 0x7F and steps once: value = walk = 3532.
// Each update counts down (16 bits), steps and restarts at 0, then walk += value >> 4 (limited).
//   period 15: countdown 1, so every update steps: 8835, walk 3532 + 552 = 4084; two ticks on
//     22973 (+1435), -5452 (-341, floor): walk 5178
//   period 0: countdown 0 -> 65535 ...: no step for 65536 updates; walk +220 per update
//   period 3: countdown 103, the first step on the 103rd update: walk 3532 + 102 x 220 + 552 = 26524
//   period 8: countdown 60
//   period 0 after 141 updates: 3532 + 141 x 220 passes 32767 and stays there
TEST (VoiceEngineModulation, RandomGeneratorAndWalk)
{
    struct Case { int period, ticks; int value, walk, countdown; };
    const Case cases[] = {
        { 15, 0, 8835, 4084, 1 },
        { 15, 2, -5452, 5178, 1 },
        { 0, 3, 3532, 4412, 65532 },
        { 3, 101, 3532, 25972, 1 },
        { 3, 102, 8835, 26524, 103 },
        { 8, 0, 3532, 3752, 59 },
        { 0, 140, 3532, 32767, 65395 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "period " << c.period << " after " << c.ticks << " ticks");
        auto h = makeDistinctTableHarness();
        auto sound = steadyLayerSound (distinctTableWave);
        layerBlock (sound, 0)[layerByte::randomAndLfoSource] = u8 ((c.period << 4) | 15);
        h->setTrackSound (1, sound);
        noteOn (*h, 60);
        h->ticks (c.ticks);

        const auto& v = h->engine.voice (0);
        EXPECT_EQ (v.random.value, c.value);
        EXPECT_EQ (v.random.walk, c.walk);
        EXPECT_EQ (v.random.countdown, c.countdown);
    }
}

// Level scale = (0x4000 - ((s << 3) | (s >> 1)) x ((128 - V(curve, velocity)) as 8 bits)) >> 6 (16-bit, arithmetic);
// levels and targets are level x scale; the attack rate index is (rate 1) - ((t | (t << 3)) x velocity >> 7),
// clamped to 0-99 by the rate table; step = R x (target - level) x 2; one update has been taken.
//   curve 2, s 9, velocity 100: V = 602 mod 128 = 90, 76 x 38 = 2888, (16384 - 2888) >> 6 = 210;
//     4200 -> 21000; index 50 - (45 x 100 >> 7 = 35) = 15, R = 1006: step 1006 x 16800 x 2 = 33801600
//   s 0: scale 256 whatever the curve; R(50) = 2861: step 2861 x 20480 x 2 = 117186560
//   s 15 where the curve reads 0, V(1, 41) = 256 mod 128: 127 x 128 = 16256, 128 >> 6 = 2; 40 -> 200;
//     index 50 - (127 x 41 >> 7 = 40) = 10, R = 741: 741 x 160 x 2 = 237120
//   curve entry 144 (above 128): (128 - 144) & 0xFF = 240, s 2: 17 x 240 = 4080, 12304 >> 6 = 192;
//     rate index 50 - (127 x 77 >> 7 = 76) < 0 reads R(0) = 211: 211 x 15360 x 2 = 6481920
// Rate key scaling k: rate offset = -((k x (key x 18 - 1152)) >> 6):
//   k 7, key 100: -(4536 >> 6) = -70;  key 60: -(-504 >> 6 = -8) = 8;  k -8, key 100: -(-5184 >> 6) = 81
// The amplitude attack is split when its rise exceeds 0x3000 and its rate index exceeds 20: first to
// target - 5120 at index - 10, segment 1:
//   0 -> 32512 at 40: 27392 at R(30) = 1801, 1801 x 27392 x 2 = 98665984;  at 20: R(20) = 1271, x 65024 = 82645504
//   at 21: R(11) = 794, 794 x 27392 x 2 = 43498496
//   12800 -> 25088 (a rise of exactly 0x3000): not split, R(40) = 2331, 2331 x 12288 x 2 = 57286656
//   12800 -> 25344: split, 20224 at R(30): 1801 x 7424 x 2 = 26741248
TEST (VoiceEngineModulation, VelocityCurvesAndSensitivities)
{
    struct Case
    {
        const char* what;
        int envelope, curve, sensitivity, velocity, level1, level2, rate1, rateSensitivity, keyScaling, key;
        int levelScale, segment, step;
        int64_t level;
        int rateOffset;
    };
    const Case cases[] = {
        { "curve 2, sensitivity 9", 1, 2, 9, 100, 20, 100, 50, 5, 0, 60, 210, 0, 33801600, 4200LL * 65536 + 33801600, 0 },
        { "sensitivity 0", 1, 3, 0, 1, 20, 100, 50, 0, 0, 60, 256, 0, 117186560, 5120LL * 65536 + 117186560, 0 },
        { "sensitivity 15, curve entry 0", 1, 1, 15, 41, 20, 100, 50, 15, 0, 60, 2, 0, 237120, 40LL * 65536 + 237120, 0 },
        { "curve entry above 128", 1, 1, 2, 77, 20, 100, 50, 15, 0, 60, 192, 0, 6481920, 3840LL * 65536 + 6481920, 0 },
        { "key scaling 7 at key 100", 1, 0, 0, 100, 20, 100, 50, 0, 7, 100, 256, 0, 117186560, 5120LL * 65536 + 117186560, -70 },
        { "key scaling 7 at key 60", 1, 0, 0, 100, 20, 100, 50, 0, 7, 60, 256, 0, 117186560, 5120LL * 65536 + 117186560, 8 },
        { "key scaling -8 at key 100", 1, 0, 0, 100, 20, 100, 50, 0, -8, 100, 256, 0, 117186560, 5120LL * 65536 + 117186560, 81 },
        { "split attack", 2, 0, 0, 100, 0, 127, 40, 0, 0, 60, 256, 1, 98665984, 98665984, 0 },
        { "no split at index 20", 2, 0, 0, 100, 0, 127, 20, 0, 0, 60, 256, 0, 82645504, 82645504, 0 },
        { "split at index 21", 2, 0, 0, 100, 0, 127, 21, 0, 0, 60, 256, 1, 43498496, 43498496, 0 },
        { "rise of exactly 0x3000", 2, 0, 0, 100, 50, 98, 40, 0, 0, 60, 256, 0, 57286656, 12800LL * 65536 + 57286656, 0 },
        { "rise above 0x3000", 2, 0, 0, 100, 50, 99, 40, 0, 0, 60, 256, 1, 26741248, 12800LL * 65536 + 26741248, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto h = makeDistinctTableHarness (1, 2, [] (VoiceRomFixture& f) { f.writeVelocityCurveEntry (1, 77, 144); });
        auto sound = steadyLayerSound (distinctTableWave);
        uint8_t* e = layerBlock (sound, 0) + 10 * c.envelope;
        e[layerByte::envLevel1] = u8 (c.level1);
        e[layerByte::envLevel2] = u8 (c.level2);
        e[layerByte::envRate1] = u8 (c.rate1);
        e[layerByte::envMode] = u8 ((c.curve << 4) | (c.keyScaling & 15));
        e[layerByte::envSensitivity] = u8 ((c.sensitivity << 4) | c.rateSensitivity);
        h->setTrackSound (1, sound);
        noteOn (*h, c.key, c.velocity);

        const auto& env = h->engine.voice (0).envelopes[static_cast<std::size_t> (c.envelope)];
        EXPECT_EQ (env.levelScale, c.levelScale);
        EXPECT_EQ (env.segment, c.segment);
        EXPECT_EQ (env.step, c.step);
        EXPECT_EQ (env.level, c.level);
        EXPECT_EQ (env.rateOffset, c.rateOffset);
    }
}

// Key-tracking offset = (tracking x (sounding key - 60) x 256) >> 11; coefficient index =
// offset + cut-off x 8 + ((source x amount + envelope depth x filter envelope level) >> 12), limited to 0-1023;
// filter 2 reads the table's second half in filter modes 0 and 1. Targets are the entry x 16. Filter envelope 32512.
//   key 72, tracking 100: 307200 >> 11 = 150, index 662: F1 = 1993; tracking -40: -60, index 340: F1 1027, F2 1681
//   key 49, tracking 37: -104192 >> 11 = -50.9 -> -51, index 461: 1390
//   key 10 sounds as 21: -9984 x 127 >> 11 = -619.1 -> -620, index -108 -> 0: F1 = 7
//   key 127 sounds as 108: 12288 x 127 >> 11 = 762, index 1274 -> 1023: 3076
//   depth -21: -682752 >> 12 = -166.7 -> -167, index 345: 1042;  depth +20: 650240 >> 12 = 158, index 558: 1681
//   mod wheel 65 (16640) x -50 >> 12 = -203.1 -> -204: index 308: 931; filter 2 following: 196: 595
//   source 14 x 40 - 682752 = 627928 >> 12 = 153 (the terms summed before the shift), index 665: 2002
TEST (VoiceEngineModulation, FilterKeyTrackingOffsetsAndModulation)
{
    struct Case
    {
        const char* what;
        int key, transpose, mode;
        int tracking1, cutoff1, depth1, tracking2, cutoff2, depth2;
        int source, amount;
        bool follows;
        int modWheel;
        int offset1, offset2, coefficient1, coefficient2;
    };
    const Case cases[] = {
        { "tracking up, mode 3", 72, 0, 3, 100, 64, 0, -40, 50, 0, 15, 0, false, 0, 150, -60, 1993, 1027 },
        { "tracking down rounds down", 49, 0, 3, 37, 64, 0, 0, 50, 0, 15, 0, false, 0, -51, 0, 1390, 1207 },
        { "mode 1: filter 2 in the second half", 72, 0, 1, 100, 64, 0, -40, 50, 0, 15, 0, false, 0, 150, -60, 1993, 1681 },
        { "mode 0: filter 2 in the second half", 72, 0, 0, 100, 64, 0, -40, 50, 0, 15, 0, false, 0, 150, -60, 1993, 1681 },
        { "mode 2: filter 2 in the first half", 72, 0, 2, 100, 64, 0, -40, 50, 0, 15, 0, false, 0, 150, -60, 1993, 1027 },
        { "tracks the transposed key", 60, 12, 3, 100, 64, 0, -40, 50, 0, 15, 0, false, 0, 150, -60, 1993, 1027 },
        { "key below 21", 10, 0, 3, 127, 64, 0, 0, 50, 0, 15, 0, false, 0, -620, 0, 7, 1207 },
        { "key above 108", 127, 0, 3, 127, 64, 0, 0, 50, 0, 15, 0, false, 0, 762, 0, 3076, 1207 },
        { "envelope depth down", 60, 0, 3, 0, 64, -21, 0, 50, 0, 15, 0, false, 0, 0, 0, 1042, 1207 },
        { "envelope depth on filter 2", 60, 0, 3, 0, 64, 0, 0, 50, 20, 15, 0, false, 0, 0, 0, 1543, 1681 },
        { "mod wheel, filter 2 follows", 60, 0, 3, 0, 64, 0, 0, 50, 0, 12, -50, true, 65, 0, 0, 931, 595 },
        { "mod wheel, filter 2 does not", 60, 0, 3, 0, 64, 0, 0, 50, 0, 12, -50, false, 65, 0, 0, 931, 1207 },
        { "source and envelope in one sum", 60, 0, 3, 0, 64, -21, 0, 50, 0, 14, 40, false, 0, 0, 0, 2002, 1207 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto h = makeDistinctTableHarness();
        h->applyGlobalWith ({ { globalBlockByte (1, 5), c.transpose } });
        auto sound = steadyLayerSound (distinctTableWave);
        uint8_t* b = layerBlock (sound, 0);
        b[layerByte::modeAndSource] = u8 ((c.mode << 6) | 15);
        b[layerByte::trackingAndCutoff] = u8 (0x80 | c.cutoff1);
        b[layerByte::filter1KeyTracking] = u8 (c.tracking1);
        b[layerByte::envelope2ToFilter1] = u8 (c.depth1);
        b[layerByte::panAndFilterSource] = u8 (c.source);
        b[layerByte::filterModAmount] = u8 (c.amount);
        b[layerByte::filter2] = u8 ((c.follows ? 0x80 : 0) | c.cutoff2);
        b[layerByte::filter2KeyTracking] = u8 (c.tracking2);
        b[layerByte::envelope2ToFilter2] = u8 (c.depth2);
        h->setTrackSound (1, sound);
        h->midi ({ 0xB0, 1, u8 (c.modWheel) });
        noteOn (*h, c.key);

        const auto& v = h->engine.voice (0);
        EXPECT_EQ (v.filter1KeyOffset, c.offset1);
        EXPECT_EQ (v.filter2KeyOffset, c.offset2);
        EXPECT_EQ (v.ramps.filter1Target, c.coefficient1 * 16);
        EXPECT_EQ (v.ramps.filter2Target, c.coefficient2 * 16);
        EXPECT_EQ (h->slot (0).k1, c.coefficient1);
        EXPECT_EQ (h->slot (0).k2, c.coefficient2);
    }
}

// Pitch P = current + ((bend x range + (m >> 4)) >> 6) + 2 x master fine tune, with
// m = LFO depth x LFO output + ((source x T) >> 4) + (pitch envelope level - level 4 x 256) x depth, T = +-M(|amount|).
// Increment = pitch table entry (P mod 3072) >> 2, shifted by the octave P / 3072 (5 here, 4 below 15360), halved.
//   wheel 64 (16384) x M(10) = 645: m = 660480, >> 4 >> 6 = 645: P 16005, entry 161: 256 + 37 -> 293 << 5 >> 1 = 4688
//   amount -10: -645, P 14715 = 4 octaves + 2427, entry 606: 256 + 214 = 470 << 4 >> 1 = 3760
//   key 72 (3072) x -M(128) = -8197: -25181184 >> 4 = -1573824, >> 4 >> 6 = -1536.9 -> -1537: P 16895,
//     entry 383: 256 + 123 -> 6064
//   velocity 100 with its low byte: 25700 x M(3) = 197 >> 4 = 316431, >> 4 >> 6 = 309: P 15669, entry 77 -> 6160
//   LFO -3 x 28439 = -85317, >> 4 = -5333, >> 6 = -84: P 15276 = 4 octaves + 2988, entry 747: 256 + 151 -> 3256
//   pitch envelope at 25600, level 4 60: 10240 x 3 = 30720 -> 30: P 15390, entry 7 -> 4656;
//     depth -3: P 15330 = 4 octaves + 3042, entry 760: 256 + 216 -> 3776
//   bend 127: 16380 x 2 >> 6 = 511, fine tune -7: -14: P 15857, entry 124: 256 + 108 -> 5824;
//     bend 0: -16384 x 2 >> 6 = -512: P 14834 = 4 octaves + 2546, entry 636: 256 + 108 -> 2912
TEST (VoiceEngineModulation, PitchModulationSourcesBendAndFineTune)
{
    struct Case
    {
        const char* what;
        int key, source, amount, lfoDepth;
        bool lfo;
        int envelopeDepth, modWheel, bend, fineTune;
        uint32_t increment;
    };
    const Case cases[] = {
        { "none", 60, 15, 0, 0, false, 0, 0, 64, 0, 4096 },
        { "mod wheel up", 60, 12, 10, 0, false, 0, 64, 64, 0, 4688 },
        { "mod wheel down", 60, 12, -10, 0, false, 0, 64, 64, 0, 3760 },
        { "key source at amount -128", 72, 7, -128, 0, false, 0, 0, 64, 0, 6064 },
        { "velocity source", 60, 6, 3, 0, false, 0, 0, 64, 0, 6160 },
        { "LFO", 60, 15, 0, -3, true, 0, 0, 64, 0, 3256 },
        { "pitch envelope up", 60, 15, 0, 0, false, 3, 0, 64, 0, 4656 },
        { "pitch envelope down", 60, 15, 0, 0, false, -3, 0, 64, 0, 3776 },
        { "full bend and fine tune", 60, 15, 0, 0, false, 0, 0, 127, -7, 5824 },
        { "bend at 0 and fine tune", 60, 15, 0, 0, false, 0, 0, 0, -7, 2912 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto h = makeDistinctTableHarness();
        h->applyGlobalWith ({ { 5, c.fineTune } });
        auto sound = steadyLayerSound (distinctTableWave);
        uint8_t* b = layerBlock (sound, 0);
        b[layerByte::modeAndSource] = u8 (0xC0 | c.source);
        b[layerByte::pitchModAmount] = u8 (c.amount);
        b[layerByte::lfoPitchDepth] = u8 (c.lfoDepth);
        if (c.lfo)
            setLfo (sound, fullLfo);
        b[layerByte::pitchEnvelopeDepth] = u8 (c.envelopeDepth);
        for (const int level : { layerByte::envLevel1, layerByte::envLevel2, layerByte::envLevel3 })
            b[layerByte::envelope1 + level] = 100;
        b[layerByte::envelope1 + layerByte::envLevel4] = 60;
        h->setTrackSound (1, sound);
        h->midi ({ 0xB0, 1, u8 (c.modWheel) });
        h->midi ({ 0xE0, 0, u8 (c.bend) });
        noteOn (*h, c.key);

        EXPECT_EQ (h->slot (0).increment, c.increment);
    }
}

// Volume targets (taken at once at the start): base 254, or with a level source d (LFO: (d >> 1) + 0x4000,
// others below 0 count as 0) and amount a: k = (a x d x 2) >> 16, less a when a >= 0, base = 254 + 2k;
// +43 for level boost. sum = base + C(layer level) + C(track volume) + (CC 7 ? CC 7 + 127 : 0) + level offset.
// v = (pan byte + sum) x 4 + (32512 >> 5 = 1016); target = ((48 v - 26240) mod 65536) + 0x0FF0, silent up to 6008.
// The steady sound: sum = 254 + 253 + 253 + 254 + 253 = 1267; centre pan bytes Pan(63) = 114, Pan(64) = 116:
//   base 254: v = 6540, 6548 -> 29616, 30000
//   wheel 64, a 100: k = 50 - 100, base 154: v = 6140, 6148 -> 10416, 10800
//   source 14, a 100: k = 99 - 100, base 252: v = 6532 -> 29232
//   source 14, a -40: k = -39.999 -> -40, base 174: v = 6220, 6228 -> 14256, 14640
//   key 48 (negative) as 0, a 30: k = -30, base 194: v = 6300, 6308 -> 18096, 18480
//   LFO after one step: w = 0x4C8C, output 19595, d = 9797 + 16384 = 26181, a 100: k = 79 - 100, base 212:
//     v = 6372, 6380 -> 21552, 21936
//   boost: base 297: v = 6712, 6720 -> 37872, 38256
//   CC 7 at 1: 128 in place of 254: v = 6036, 6044 -> 5424, 5808;  CC 7 at 0: v = 5524: silent
//   layer level 120, track volume 110: C = 232, 204, sum 1197: v = 6260, 6268 -> 16176, 16560
TEST (VoiceEngineModulation, LevelModulationAndVolumeSum)
{
    struct Case
    {
        const char* what;
        int source, amount, modWheel, key;
        bool lfo, boost;
        int layerLevel, trackVolume, cc7;
        int left, right;
    };
    const Case cases[] = {
        { "no source", 15, 0, 0, 60, false, false, 127, 127, 127, 29616, 30000 },
        { "mod wheel, amount 100", 12, 100, 64, 60, false, false, 127, 127, 127, 10416, 10800 },
        { "full source, amount 100", 14, 100, 0, 60, false, false, 127, 127, 127, 29232, 29616 },
        { "full source, amount -40", 14, -40, 0, 60, false, false, 127, 127, 127, 14256, 14640 },
        { "negative source", 7, 30, 0, 48, false, false, 127, 127, 127, 18096, 18480 },
        { "LFO about its centre", 0, 100, 0, 60, true, false, 127, 127, 127, 21552, 21936 },
        { "level boost", 15, 0, 0, 60, false, true, 127, 127, 127, 37872, 38256 },
        { "CC 7 at 1", 15, 0, 0, 60, false, false, 127, 127, 1, 5424, 5808 },
        { "CC 7 at 0", 15, 0, 0, 60, false, false, 127, 127, 0, 0x0FF0, 0x0FF0 },
        { "level and volume through the curve", 15, 0, 0, 60, false, false, 120, 110, 127, 16176, 16560 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto h = makeDistinctTableHarness();
        h->applyGlobalWith ({ { globalBlockByte (1, 6), c.trackVolume } });
        auto sound = steadyLayerSound (distinctTableWave);
        uint8_t* b = layerBlock (sound, 0);
        b[layerByte::classAndOutput] = u8 (c.source);
        b[layerByte::levelModAmount] = u8 (c.amount);
        b[layerByte::level] = u8 ((c.boost ? 0x80 : 0) | c.layerLevel);
        if (c.lfo)
            setLfo (sound, fullLfo);
        h->setTrackSound (1, sound);
        h->midi ({ 0xB0, 1, u8 (c.modWheel) });
        h->midi ({ 0xB0, 7, u8 (c.cc7) });
        noteOn (*h, c.key);

        const auto& v = h->engine.voice (0);
        EXPECT_EQ (v.ramps.volumeLeft, c.left);
        EXPECT_EQ (v.ramps.volumeRight, c.right);
        EXPECT_EQ (h->slot (0).volumeLeft, c.left >> 8);
        EXPECT_EQ (h->slot (0).volumeRight, c.right >> 8);
    }
}

// Layer pan: the track's (a signed byte), or at 128 the layer's x 16; q = pan >> 1 (floor);
// left = Pan(63 - q), right = Pan(q + 64); the steady sum 1267 as above:
//   layer -8: q -64: Pan(127) = 210, Pan(0) = 20: v = 6924, 6164 -> 48048, 11568
//   layer 7: q 56: Pan(7) = 30, Pan(120) = 200: v = 6204, 6884 -> 13488, 46128
//   track -101: q -51: Pan(114) = 191, Pan(13) = 39: v = 6848, 6240 -> 44400, 15216
//   track -1: q -1: Pan(64) = 116, Pan(63) = 114 -> 30000, 29616
// Output pair = (s + 1) & 3, s the track's output select or, above 2, the layer's pair.
TEST (VoiceEngineModulation, LayerPanAndOutputPair)
{
    struct Case { const char* what; int trackPan, layerPan, trackOutput, layerPair; int left, right, outputPair; };
    const Case cases[] = {
        { "centre", 0, 0, 0, 0, 29616, 30000, 1 },
        { "by sound, left", 128, -8, 3, 2, 48048, 11568, 3 },
        { "by sound, right", 128, 7, 4, 3, 13488, 46128, 0 },
        { "track pan -101", 155, 0, 2, 1, 44400, 15216, 3 },
        { "track pan 127", 127, 0, 1, 1, 11568, 48048, 2 },
        { "track pan -1", 255, 0, 0, 0, 30000, 29616, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto h = makeDistinctTableHarness();
        h->applyGlobalWith ({ { globalBlockByte (1, 7), c.trackPan }, { globalBlockByte (1, 8), c.trackOutput } });
        auto sound = steadyLayerSound (distinctTableWave);
        uint8_t* b = layerBlock (sound, 0);
        b[layerByte::panAndFilterSource] = u8 (((c.layerPan & 15) << 4) | 15);
        b[layerByte::classAndOutput] = u8 ((c.layerPair << 4) | 15);
        h->setTrackSound (1, sound);
        noteOn (*h, 60);

        const auto& v = h->engine.voice (0);
        EXPECT_EQ (v.ramps.volumeLeft, c.left);
        EXPECT_EQ (v.ramps.volumeRight, c.right);
        EXPECT_EQ (h->slot (0).outputPair, c.outputPair);
    }
}

// Drum pan index = 64 + 8 x entry pan (track pan 128), else (track pan >> 1) + 64; right = Pan(index),
// left = Pan(127 - index). sum = C(127) + 254 = 507; v = (pan + 507) x 4 + (level >> 5) (+168 boosted);
// target = ((48 v - 11968) mod 65536) + 0x0FF0. Cut-off index = cut-off x 4 + (((velocity x 256 + the record's
// old low byte, 0) x (cut-off & 15)) >> 9); k1 = F1 of it.
//   entry pan -3: index 40: Pan(87) = 150, Pan(40) = 80: v = 3644, 3364 -> 35952, 22512
//   track -101: index 13: Pan(114) = 191, Pan(13) = 39: v = 3808, 3200 -> 43824, 14640
//   entry pan 7, boosted: index 120: Pan(7) = 30, Pan(120) = 200: v = 3332, 4012 -> 20976, 53616
//   curve 2, sensitivity 9 at 100: scale 210, level 100: 21000 (>> 5 = 656): v = 3140, 3148 -> 11760, 12144;
//     cut-off 0x2F: 188 + (25600 x 15 >> 9 = 750) = 938: 2821.   Cut-off 0x20: index 128: 391
TEST (VoiceEngineModulation, DrumPanLevelAndCutoff)
{
    struct Case
    {
        const char* what;
        int trackPan, entryPan, curve, sensitivity, level;
        bool boost;
        int cutoff, trackOutput, entryPair;
        int panLeft, panRight, levelScale, left, right, k1, outputPair;
    };
    const Case cases[] = {
        { "by sound, pan -3", 128, -3, 0, 0, 127, false, 0x20, 0, 0, 150, 80, 256, 35952, 22512, 391, 1 },
        { "track pan -101", 155, 0, 0, 0, 127, false, 0x20, 1, 0, 191, 39, 256, 43824, 14640, 391, 2 },
        { "by sound, pan 7, boosted", 128, 7, 0, 0, 127, true, 0x20, 3, 2, 30, 200, 256, 20976, 53616, 391, 3 },
        { "velocity curve and cut-off", 128, 0, 2, 9, 100, false, 0x2F, 0, 0, 114, 116, 210, 11760, 12144, 2821, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto h = makeDistinctTableHarness();
        h->applyGlobalWith ({ { globalBlockByte (1, 7), c.trackPan }, { globalBlockByte (1, 8), c.trackOutput } });
        auto kit = drumSound (distinctTableWave, 0, 127);
        kit[4] = u8 (c.sensitivity << 4);
        kit[7] = u8 (c.cutoff);
        kit[8] = u8 ((c.boost ? 0x80 : 0) | c.level);
        kit[9] = u8 ((c.curve << 6) | (c.entryPair << 4) | (c.entryPan & 15));
        h->setTrackSound (1, kit);
        noteOn (*h, 60);

        const auto& v = h->engine.voice (0);
        ASSERT_TRUE (v.isDrum());
        EXPECT_EQ (v.panLeft, c.panLeft);
        EXPECT_EQ (v.panRight, c.panRight);
        EXPECT_EQ (v.envelopes[2].levelScale, c.levelScale);
        EXPECT_EQ (v.envelopes[2].currentLevel(), c.levelScale * c.level);
        EXPECT_EQ (v.ramps.volumeLeft, c.left);
        EXPECT_EQ (v.ramps.volumeRight, c.right);
        EXPECT_EQ (h->slot (0).k1, c.k1);
        EXPECT_EQ (h->slot (0).outputPair, c.outputPair);
    }
}

// A drum voice holds at 32512 (<< 16, fraction 0x7FFF) falling by R(hold) per update (the hold index clamped
// to 0-99 like every envelope rate) until it is below 32512 << 16: floor (32767 / R) + 1 updates; the decay
// then starts from the level with its fraction cleared, 32511 << 16 (32512 << 16 when a note-off starts it
// during the hold), at R(decay) x 65024 per update (the decay index not clamped) and ends below 0:
//   hold 99, decay 99 (5458): 6 + 1 = 7 hold updates; 32511 x 65536 / (5458 x 65024) = 6.0035: 7 more -> 14
//   decay 5 (476): 32511 x 65536 / (476 x 65024) = 68.8: 69 -> 76
//   hold 20 (1271): 25 + 1 = 26 -> 33
//   hold 120 acts as 99 -> 14
//   decay 100 reads LFO rate 0 = 291: 112.6: 113 -> 120
//   note-off after 3 ticks: 32512 x 65536 / (5458 x 65024) = 6.0037: 7 -> freed on tick 10, unless the entry
//   ignores note-off
//   decay 98 written as 4681 (7 x 4681 = 32767): 32511 x 65536 / (4681 x 65024) = 6.9999: 7 -> 14; had the hold's
//   fraction (0x7FFF - 7 x 5458 + 65536 = 60097) been kept, the level would still be above 0 then
TEST (VoiceEngineModulation, DrumHoldAndDecayTimes)
{
    constexpr int never = -1;
    struct Case { const char* what; int hold, decay; bool ignoreNoteOff; int releaseAfter; int freedOnTick; };
    const Case cases[] = {
        { "hold 99, decay 99", 99, 99, false, never, 14 },
        { "slow decay", 99, 5, false, never, 76 },
        { "long hold", 20, 99, false, never, 33 },
        { "hold index above 99", 120, 99, false, never, 14 },
        { "decay index above 99", 99, 100, false, never, 120 },
        { "note-off starts the decay", 99, 99, false, 3, 10 },
        { "note-off ignored", 99, 99, true, 3, 14 },
        { "decay from the whole level", 99, 98, false, never, 14 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto h = makeDistinctTableHarness (1, 2, [] (VoiceRomFixture& f) { f.writeRate (98, 4681); });
        auto kit = drumSound (distinctTableWave, 0, 127);
        kit[0] = u8 ((c.ignoreNoteOff ? 0x80 : 0) | c.hold);
        kit[1] = u8 (c.decay);
        h->setTrackSound (1, kit);
        noteOn (*h, 60);

        int freedOn = never;
        for (int tick = 1; tick <= 200 && freedOn == never; ++tick)
        {
            h->tick();
            if (tick == c.releaseAfter)
                h->midi ({ 0x80, 60, 0 });
            if (h->engine.voice (0).state == VoiceRecord::freeState)
                freedOn = tick;
        }
        EXPECT_EQ (freedOn, c.freedOnTick);
    }
}

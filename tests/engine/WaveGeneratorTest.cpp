/*
 * Checks how a voice's registers turn into sound, one engine sample per renderVoice call. Apart
 * from the volume curve check, the tests fill a register set from playingVoice, call renderVoice
 * and compare what it changed: address, direction, stop flag, filter stages and the sums it adds
 * into. Hand-worked tables pin down rounding, looping and memory bounds, a long run measures the
 * pitch of a looped sine, and a random run steps a second implementation beside the generator. The
 * registers carry state from call to call, so every table row starts from a fresh set.
 */
#include "engine/SampleMemory.h"
#include "engine/WaveGenerator.h"
#include "support/SyntheticRom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace zarquin;

namespace
{
    // About 29761.9 engine samples per second. The sine test takes from it both the number of
    // samples to run and the conversion from samples to seconds.
    constexpr double engineRate = 625000.0 / 21.0;

    // A running voice with loopEnd as far out as addresses go, so that a test which sets no loop
    // is not stopped by an end it never chose. Registers not set here keep the defaults of
    // VoiceRegisters.
    VoiceRegisters playingVoice()
    {
        VoiceRegisters v;
        v.stopped = 0;
        v.halted = 0;
        v.loopEnd = WaveGenerator::addressMask;
        return v;
    }
}

TEST (WaveGenerator, VolumeCurveEntries)
{
    struct Case { int index; int32_t value; };
    // The pairs fit ((16 + m) << e) >> 5, with e the high and m the low four bits of the index.
    // Index 129 has e = 8 and m = 1, so 17 * 256 / 32 = 136; index 47 has e = 2 and m = 15, so 124
    // / 32 is cut to 3.
    const Case cases[] = { { 0, 0 }, { 15, 0 }, { 16, 1 }, { 31, 1 }, { 47, 3 }, { 80, 16 },
                           { 128, 128 }, { 129, 136 }, { 240, 16384 }, { 255, 31744 } };
    for (const auto& c : cases)
        EXPECT_EQ (WaveGenerator::volumeCurve[static_cast<std::size_t> (c.index)], c.value) << c.index;
}

// One engine sample from preset registers; expected values worked out by hand from the arithmetic of the
// wave generator (truncating divisions by 4096 / 8192, arithmetic shifts for the interpolation and output).
TEST (WaveGenerator, FilterInterpolationAndRoundingTable)
{
    // Words 0 and 1 are positive, 2 and 3 negative, to show rounding on both sides of zero. From
    // word 4 on all are 0, so a case at address 4 << 9 has x = 0 and shows the filter moved by its
    // preset stages alone.
    const std::vector<int16_t> memory { 1000, 3000, -1000, -3000, 0, 0, 0, 0 };
    const WaveGenerator generator (memory);

    struct Case
    {
        const char* what;
        // The word index stands above a 9-bit fraction: 128 means word 0 plus 128/512 of the way
        // to word 1.
        uint32_t address;
        uint16_t k1, k2;
        uint8_t mode;
        int32_t stage[4];       // preset
        uint8_t volumeLeft, volumeRight;
        int32_t expected[4];
        // Stage 4 times the curve value, shifted right by 11: 1496 * 128 >> 11 = 93 and 1496 *
        // 31744 >> 11 = 23188. The shift rounds down, so -1000 * 128 gives -63, not -62.
        int32_t left, right;
    };
    const Case cases[] = {
        // x = (384 * 1000 + 128 * 3000) >> 9 = 1500; each stage truncates 4095/4096 of its step.
        { "interpolation, mode 3", 128, 4095, 4095, 3, { 0, 0, 0, 0 }, 128, 255,
          { 1499, 1498, 1497, 1496 }, 93, 23188 },
        // x = (511 * -1000 + 1 * -3000) >> 9 = floor (-1003.9) = -1004; stages truncate toward zero:
        // -1003.75 -> -1003, -1002.75 -> -1002, -1001.75 -> -1001, -1000.8 -> -1000; output shifts down.
        { "negative rounding", (2u << 9) | 1u, 4095, 4095, 3, { 0, 0, 0, 0 }, 128, 129,
          { -1003, -1002, -1001, -1000 }, -63, -67 },
        // x = 0: stage1 = 500, d = 250; stage3 = 250 + 400 + trunc (97.8); stage4 = -54 - 250 - trunc (61.2).
        { "mode 0 high-pass, high-pass", 4u << 9, 2048, 1000, 0, { 1000, 0, 801, -501 }, 128, 15,
          { 500, 250, 747, -365 }, -23, 0 },
        // stage3 = 801 + trunc (-275.5); stage4 = -275 - 250 - 61.
        { "mode 1 low-pass k1, high-pass", 4u << 9, 2048, 1000, 1, { 1000, 0, 801, -501 }, 128, 15,
          { 500, 250, 526, -586 }, -37, 0 },
        // stage3 = 801 + trunc (-134.5); stage4 = -501 + trunc (285.2).
        { "mode 2 low-pass k2, low-pass k2", 4u << 9, 2048, 1000, 2, { 1000, 0, 801, -501 }, 128, 15,
          { 500, 250, 667, -216 }, -14, 0 },
        // stage3 as mode 1; stage4 = -501 + trunc (250.7).
        { "mode 3 low-pass k1, low-pass k2", 4u << 9, 2048, 1000, 3, { 1000, 0, 801, -501 }, 128, 15,
          { 500, 250, 526, -251 }, -16, 0 },
        // Only 12 bits of each coefficient count: 0x1800 acts as 2048, 0x13E8 as 1000.
        { "coefficient mask", 4u << 9, 0x1800, 0x13E8, 3, { 1000, 0, 801, -501 }, 128, 15,
          { 500, 250, 526, -251 }, -16, 0 },
        // k1 = 0 freezes stages 1 and 2; in mode 0 the stage-3/4 state still decays.
        { "k1 = 0, mode 0", 0, 0, 0, 0, { 7, 5, 100, 40 }, 255, 0,
          { 7, 5, 50, -30 }, -465, 0 },
    };

    for (const auto& c : cases)
    {
        // renderVoice writes the new stages back into the registers, so a voice shared between
        // rows would carry one row's result into the next.
        auto v = playingVoice();
        v.address = c.address;
        v.k1 = c.k1;
        v.k2 = c.k2;
        v.filterMode = c.mode;
        v.stage1 = c.stage[0];
        v.stage2 = c.stage[1];
        v.stage3 = c.stage[2];
        v.stage4 = c.stage[3];
        v.volumeLeft = c.volumeLeft;
        v.volumeRight = c.volumeRight;
        int32_t sum[2] = { 0, 0 };
        generator.renderVoice (v, sum);
        EXPECT_EQ (v.stage1, c.expected[0]) << c.what;
        EXPECT_EQ (v.stage2, c.expected[1]) << c.what;
        EXPECT_EQ (v.stage3, c.expected[2]) << c.what;
        EXPECT_EQ (v.stage4, c.expected[3]) << c.what;
        EXPECT_EQ (sum[0], c.left) << c.what;
        EXPECT_EQ (sum[1], c.right) << c.what;
    }
}

// With the registers of the first table row the voice adds 93 and 23188. Sums that start at 10 and
// -10 show that the call adds to what is already there; a start at zero could not tell this from
// overwriting.
TEST (WaveGenerator, AddsIntoTheGivenSum)
{
    const std::vector<int16_t> memory { 1000, 3000 };
    const WaveGenerator generator (memory);
    auto v = playingVoice();
    v.address = 128;
    v.k1 = 4095;
    v.k2 = 4095;
    v.filterMode = 3;
    v.volumeLeft = 128;
    v.volumeRight = 255;
    int32_t sum[2] = { 10, -10 };
    generator.renderVoice (v, sum);
    EXPECT_EQ (sum[0], 10 + 93);
    EXPECT_EQ (sum[1], -10 + 23188);
}

TEST (WaveGenerator, LoopsBoundsAndDirections)
{
    // Silent memory is enough, because the words have no influence on how the position moves.
    const std::vector<int16_t> memory (16, 0);
    const WaveGenerator generator (memory);

    struct Case
    {
        const char* what;
        // Both count in 1/512 of a word, so an increment of 0x200 is one word per sample.
        uint32_t address, increment;
        uint8_t loopEnabled, bidirectional, backward;
        uint32_t expectedAddress;
        uint8_t expectedBackward, expectedStopped;
    };
    // Loop bounds 0x1000 .. 0x2000 in every row.
    const Case cases[] = {
        { "forward inside", 0x1000, 0x200, 0, 0, 0, 0x1200, 0, 0 },
        { "forward onto the bound is not past it", 0x1E00, 0x200, 0, 0, 0, 0x2000, 0, 0 },
        { "forward past the end without a loop stops", 0x1F00, 0x200, 0, 0, 0, 0x2100, 0, 1 },
        { "backward past the start without a loop stops", 0x1100, 0x180, 0, 0, 1, 0x0F80, 1, 1 },
        { "forward jump carries the overshoot", 0x1F00, 0x180, 1, 0, 0, 0x1080, 0, 0 },
        { "backward jump carries the overshoot", 0x1100, 0x180, 1, 0, 1, 0x1F80, 1, 0 },
        { "bidirectional reflects at the end", 0x1F00, 0x180, 1, 1, 0, 0x1F80, 1, 0 },
        { "bidirectional reflects at the start", 0x1100, 0x180, 1, 1, 1, 0x1080, 0, 0 },
        { "bidirectional inside keeps direction", 0x1800, 0x180, 1, 1, 1, 0x1680, 1, 0 },
    };
    // From 0x1F00 a step of 0x180 reaches 0x2080. The jump subtracts the loop length 0x1000 and
    // lands on 0x1080; the reflection gives 2 * 0x2000 - 0x2080 = 0x1F80 and turns the direction.
    // Without a loop the voice stops but keeps the address it overshot to.
    for (const auto& c : cases)
    {
        auto v = playingVoice();
        v.loopStart = 0x1000;
        v.loopEnd = 0x2000;
        v.address = c.address;
        v.increment = c.increment;
        v.loopEnabled = c.loopEnabled;
        v.bidirectional = c.bidirectional;
        v.backward = c.backward;
        int32_t sum[2] = { 0, 0 };
        generator.renderVoice (v, sum);
        EXPECT_EQ (v.address, c.expectedAddress) << c.what;
        EXPECT_EQ (v.backward, c.expectedBackward) << c.what;
        EXPECT_EQ (v.stopped, c.expectedStopped) << c.what;
    }

    // Positions wrap at 29 bits and compare unsigned: moving back from 0x100 by 0x200 gives 0x1FFFFF00,
    // which is not below a loop start of 0.
    auto v = playingVoice();
    v.loopStart = 0;
    v.address = 0x100;
    v.increment = 0x200;
    v.backward = 1;
    int32_t sum[2] = { 0, 0 };
    generator.renderVoice (v, sum);
    EXPECT_EQ (v.address, 0x1FFFFF00u);
    // A signed comparison made before the wrap would see -0x100 below the loop start and stop the
    // voice.
    EXPECT_EQ (v.stopped, 0);
}

// The step 0x80 + 0x400 = 0x480 passes loopEnd at 0x200 and sets the stop flag, yet the sample
// computed in the same call must reach the sum. Dropping it would cut each ending sound short by
// one sample.
TEST (WaveGenerator, AStoppingVoiceStillContributesItsLastSample)
{
    const std::vector<int16_t> memory { 1000, 3000 };
    const WaveGenerator generator (memory);
    auto v = playingVoice();
    v.address = 128;
    v.increment = 0x400;
    v.loopEnd = 0x200;
    v.k1 = 4095;
    v.k2 = 4095;
    v.filterMode = 3;
    // volumeLeft keeps its default here; the expected 93 on the left holds only if that default
    // has the curve value 128.
    v.volumeRight = 255;
    int32_t sum[2] = { 0, 0 };
    generator.renderVoice (v, sum);
    EXPECT_EQ (v.stopped, 1);
    EXPECT_EQ (v.address, 0x480u);
    EXPECT_EQ (sum[0], 93);
    EXPECT_EQ (sum[1], 23188);
}

TEST (WaveGenerator, ReadsStayInsideSampleMemory)
{
    // stage1 after one sample with k1 = 4095 reveals x: x - 1 for 0 < x <= 4096.
    std::vector<int16_t> full (SampleMemory::wordCount, 0);
    // The three words differ, so the value of stage1 tells which word was read as the neighbour.
    full[0] = 3000;
    full[1] = 1200;
    full[0xFFFFF] = 1000;
    // The neighbour index wraps at 0x100000 words, not at the size of the memory given. After word
    // 3 comes index 4, which reads 0: (256 * 400) >> 9 = 200. A wrap to word 0 would give 250
    // instead.
    const std::vector<int16_t> shortMemory { 100, 200, 300, 400 };

    struct Case { const char* what; bool useFull; uint32_t address; int32_t stage1; };
    const Case cases[] = {
        // (256 * 1000 + 256 * 3000) >> 9: the neighbour of the last word is word 0.
        { "neighbour wraps at 0x100000", true, (0xFFFFFu << 9) | 256u, 1999 },
        // Index 0x100000 (an address beyond 29 bits) reads 0; its neighbour wraps to word 1: 1200 / 2.
        { "index past the memory reads 0", true, (0x100000u << 9) | 256u, 599 },
        { "last word of a short memory, neighbour outside", false, (3u << 9) | 256u, 199 },
        { "index at the end of a short memory", false, 4u << 9, 0 },
        // Index 0x7FFFFF reads 0, its neighbour wraps to word 0: (1 * 0 + 511 * 100) >> 9 = 99.
        { "largest address", false, 0xFFFFFFFFu, 98 },
    };
    for (const auto& c : cases)
    {
        const WaveGenerator generator (c.useFull ? std::span<const int16_t> (full) : std::span<const int16_t> (shortMemory));
        auto v = playingVoice();
        v.address = c.address;
        v.k1 = 4095;
        v.filterMode = 3;
        int32_t sum[2] = { 0, 0 };
        generator.renderVoice (v, sum);
        EXPECT_EQ (v.stage1, c.stage1) << c.what;
    }

    // With no words at all, index 0x91 and its neighbour both lie outside and read as 0, so stage1
    // has nothing to move toward.
    const WaveGenerator empty ({});
    auto v = playingVoice();
    v.address = 0x12345;
    v.k1 = 4095;
    int32_t sum[2] = { 0, 0 };
    empty.renderVoice (v, sum);
    EXPECT_EQ (v.stage1, 0);
}

TEST (WaveGenerator, LoopedSinePlaysAtTheExpectedFrequency)
{
    // A 64-sample sine cycle repeated; the loop spans 16 cycles. Increment 1000/512 words per engine sample
    // gives engineRate * 1000 / 512 / 64 Hz, about 908.3 Hz.
    test::SyntheticWaveRom rom;
    rom.writeSine (0, 4096, 64.0);
    const SampleMemory memory (rom.image(), {});
    const WaveGenerator generator (memory.words());

    auto v = playingVoice();
    v.increment = 1000;
    v.loopStart = 0;
    // 1024 words are exactly 16 cycles, and the jump back keeps the overshoot, so the phase runs
    // on unbroken. A loop length that is no multiple of 64 words would shift the phase at every
    // jump and spoil the measured pitch.
    v.loopEnd = 1024u << 9;
    v.loopEnabled = 1;
    v.k1 = 4095;
    v.k2 = 4095;
    v.filterMode = 3;
    v.volumeLeft = 255;
    v.volumeRight = 255;

    // Cut to 29761 whole samples, just under one second, so the number of crossings can be read
    // almost directly as crossings per second.
    const int samples = static_cast<int> (engineRate);
    double firstCrossing = -1.0;
    double lastCrossing = -1.0;
    int crossings = 0;
    int32_t previous = 0;
    for (int n = 0; n < samples; ++n)
    {
        int32_t sum[2] = { 0, 0 };
        generator.renderVoice (v, sum);
        ASSERT_EQ (v.stopped, 0);
        // A crossing is a change of sign, with 0 counted as positive. The first sample has no
        // predecessor. Because the two signs differ, the divisor previous - sum[0] below cannot be
        // 0: 300 followed by -100 at n = 10 gives t = 9 + 300 / 400 = 9.75.
        if (n > 0 && ((previous < 0) != (sum[0] < 0)))
        {
            // Linear interpolation of the crossing between the two samples.
            const double t = n - 1 + static_cast<double> (previous) / static_cast<double> (previous - sum[0]);
            // Crossing times are never negative, so -1 can stand for "none yet".
            if (firstCrossing < 0.0)
                firstCrossing = t;
            lastCrossing = t;
            ++crossings;
        }
        previous = sum[0];
    }

    const double expected = engineRate * 1000.0 / 512.0 / 64.0;
    // Between the first and the last crossing lie crossings - 1 half cycles, hence the division by
    // 2. Using the exact times avoids the error of up to a cycle that plain counting has at the
    // ends of the run.
    const double measured = (crossings - 1) / 2.0 / ((lastCrossing - firstCrossing) / engineRate);
    // Two crossings per cycle over one second, and the same from the exact crossing times.
    EXPECT_NEAR (crossings / 2.0, expected, expected * 0.001);
    EXPECT_NEAR (measured, expected, expected * 0.001);
}

// The inline path must give exactly what a plain transcription of the chip's arithmetic gives, for register
// states a playing voice can reach (stage 1 and 2 within the sample range).
TEST (WaveGenerator, MatchesAPlainTranscriptionOnRandomStates)
{
    // Works in 64 bits throughout, so no product can overflow, and updates registers and sum in
    // place as renderVoice does. It never looks at stopped or halted: a voice that stops partway
    // through the run is computed further, and the generator has to match that too.
    const auto reference = [] (std::span<const int16_t> mem, VoiceRegisters& v, int32_t sum[2])
    {
        const auto word = [&] (uint32_t i) -> int64_t { return i < mem.size() ? mem[i] : 0; };
        // Division truncates toward zero, while the right shifts below round down. Exchanging the
        // two changes results for negative values: -5 / 2 is -2, but -5 >> 1 is -3.
        const auto div = [] (int64_t a, int64_t b) { return a / b; };
        const uint32_t i = v.address >> 9;
        const int64_t f = v.address & 0x1FF;
        const int64_t x = ((512 - f) * word (i) + f * word ((i + 1) & 0xFFFFF)) >> 9;
        // The next position is computed first but stored only after the filter, and is masked to
        // 29 bits before it is compared with the loop bounds.
        const uint32_t n = (v.backward ? v.address - v.increment : v.address + v.increment) & 0x1FFFFFFF;
        const int64_t k1 = v.k1 & 0xFFF, k2 = v.k2 & 0xFFF;
        v.stage1 = static_cast<int32_t> (v.stage1 + div ((x - v.stage1) * k1, 4096));
        // Uses the stage 1 just updated, so the order of these steps matters. The step d is kept
        // because mode 0 feeds it to stage 3 as the high-pass input.
        const int64_t d = div (((int64_t) v.stage1 - v.stage2) * k1, 4096);
        v.stage2 = static_cast<int32_t> (v.stage2 + d);
        // Saved before stage 3 changes: the high-pass form of stage 4 takes the change of stage 3
        // as its input, and the decay terms need the old values.
        const int64_t old3 = v.stage3, old4 = v.stage4;
        // Mode 1 shares the default branch with mode 3, since both run stage 3 as a low-pass with
        // k1. Stage 4 then splits the modes differently: 0 and 1 are high-pass, 2 and 3 low-pass
        // with k2.
        switch (v.filterMode & 3)
        {
            case 0: v.stage3 = static_cast<int32_t> (d + div (old3, 2) + div (k2 * old3, 8192)); break;
            case 2: v.stage3 = static_cast<int32_t> (old3 + div ((v.stage2 - old3) * k2, 4096)); break;
            default: v.stage3 = static_cast<int32_t> (old3 + div ((v.stage2 - old3) * k1, 4096)); break;
        }
        if ((v.filterMode & 3) < 2)
            v.stage4 = static_cast<int32_t> ((v.stage3 - old3) + div (old4, 2) + div (k2 * old4, 8192));
        else
            v.stage4 = static_cast<int32_t> (old4 + div ((v.stage3 - old4) * k2, 4096));
        // The addition is done in 64 bits and then cast, so a total beyond the 32-bit range wraps
        // around.
        sum[0] = static_cast<int32_t> (sum[0] + (((int64_t) v.stage4 * WaveGenerator::volumeCurve[v.volumeLeft]) >> 11));
        sum[1] = static_cast<int32_t> (sum[1] + (((int64_t) v.stage4 * WaveGenerator::volumeCurve[v.volumeRight]) >> 11));
        // Strict comparisons: a position exactly on a bound still counts as inside.
        const bool passed = v.backward ? n < v.loopStart : n > v.loopEnd;
        if (! passed)
            v.address = n;
        else if (! v.loopEnabled)
        {
            v.stopped = 1;
            v.address = n;
        }
        else if (! v.bidirectional)
            v.address = (v.backward ? n + (v.loopEnd - v.loopStart) : n + (v.loopStart - v.loopEnd)) & 0x1FFFFFFF;
        else
        {
            // Must come before the direction is flipped, because the old direction decides which
            // bound to reflect at.
            v.address = (2 * (v.backward ? v.loopStart : v.loopEnd) - n) & 0x1FFFFFFF;
            v.backward = ! v.backward;
        }
    };

    // The fixed seed gives the same states on every run, so a trial number printed by a failure
    // can be reproduced.
    std::mt19937 random (12345);
    std::vector<int16_t> memory (SampleMemory::wordCount);
    for (auto& w : memory)
        w = static_cast<int16_t> (random());
    const WaveGenerator generator (memory);

    const auto pick = [&] (uint32_t bound) { return static_cast<uint32_t> (random() % bound); };
    for (int trial = 0; trial < 2000; ++trial)
    {
        VoiceRegisters v = playingVoice();
        // All 32 bits are random, so many start addresses lie beyond 29 bits and exercise the
        // reads outside the memory.
        v.address = static_cast<uint32_t> (random());
        // Below 0x4000, that is less than 32 words per sample.
        v.increment = pick (0x4000);
        // The bounds are drawn independently, so the end may lie before the start; both sides must
        // then agree on the wrapped unsigned results.
        v.loopStart = pick (0x20000000);
        v.loopEnd = pick (0x20000000);
        v.loopEnabled = static_cast<uint8_t> (pick (2));
        v.bidirectional = static_cast<uint8_t> (pick (2));
        v.backward = static_cast<uint8_t> (pick (2));
        // Coefficients and mode get random high bits as well, which have to be masked away.
        v.k1 = static_cast<uint16_t> (random());
        v.k2 = static_cast<uint16_t> (random());
        v.filterMode = static_cast<uint8_t> (random());
        v.stage1 = static_cast<int32_t> (pick (65536)) - 32768;
        v.stage2 = static_cast<int32_t> (pick (65536)) - 32768;
        // Stages 3 and 4 range over -8388608 .. 8388607, far wider than a sample.
        v.stage3 = static_cast<int32_t> (pick (1u << 24)) - (1 << 23);
        v.stage4 = static_cast<int32_t> (pick (1u << 24)) - (1 << 23);
        v.volumeLeft = static_cast<uint8_t> (random());
        v.volumeRight = static_cast<uint8_t> (random());

        VoiceRegisters expected = v;
        int32_t sum[2] = { 5, 7 };
        int32_t expectedSum[2] = { 5, 7 };
        // The state feeds back into the next step, so a small rounding difference has 50 steps in
        // which to grow before the comparison.
        for (int step = 0; step < 50; ++step)
        {
            generator.renderVoice (v, sum);
            reference (memory, expected, expectedSum);
        }
        ASSERT_EQ (v.address, expected.address) << trial;
        ASSERT_EQ (v.backward, expected.backward) << trial;
        ASSERT_EQ (v.stopped, expected.stopped) << trial;
        ASSERT_EQ (v.stage1, expected.stage1) << trial;
        ASSERT_EQ (v.stage2, expected.stage2) << trial;
        ASSERT_EQ (v.stage3, expected.stage3) << trial;
        ASSERT_EQ (v.stage4, expected.stage4) << trial;
        ASSERT_EQ (sum[0], expectedSum[0]) << trial;
        ASSERT_EQ (sum[1], expectedSum[1]) << trial;
    }
}

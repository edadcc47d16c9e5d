/*
 * Checks the effects signal processor at two levels. The arithmetic helpers (interpolated delay
 * reads, oscillator steps, the all-pass chain and the output mix) are called statically, with
 * integer inputs whose results can be worked out by hand. The per-sample path then runs on an
 * EffectsDsp object: resetAlgorithm picks the algorithm for an effect type, loadRegisters hands it
 * a register set, and process turns six inputs into two outputs. The last tests follow the count
 * of silent samples that puts a running algorithm on hold.
 */
#include "engine/EffectsDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace zarquin;

namespace
{
    constexpr int16_t silence[6] {};
}

TEST (EffectsDsp, AlgorithmForEachEffectType)
{
    // The index is the type and the value its algorithm. Types 6 to 9 are the ones out of sequence
    // (9, 6, 7, 8), so algorithm numbers and type numbers must not be mixed up.
    const int expected[] = { 1, 2, 2, 3, 4, 5, 9, 6, 7, 8, 10 };
    for (int type = 0; type <= 10; ++type)
        EXPECT_EQ (algorithmForType (type), expected[type]) << type;
    for (const int type : { -1, 11, 31, 255, 1 << 30 })
        EXPECT_EQ (algorithmForType (type), 0) << type;
}

TEST (EffectsDsp, ReadInterpolatedWeightsTheTwoWordsByTheFraction)
{
    DelayMemory m;
    // At the start position (word 65535) offsets 9 and 10 words name words 8 and 9.
    m.words[9] = 2000;      // s + d
    m.words[8] = 1000;      // s
    struct Case { int32_t fraction; int32_t expected; };
    // The low eight bits of the offset are the fraction. The next word is weighted by fraction <<
    // 15, the first by 0x7FFFFF minus that, and a word counts as its value times 256. At 0x80 the
    // mean of 256000 and 512000 would be 384000, but the weights add up to just under one, so
    // rounding down gives 383999.
    const Case cases[] = {
        { 0x00, 255999 },   // (2 * 0x7FFFFF * 256000) >> 24
        { 0x80, 383999 },   // 2 * (0x400000 * 512000 + 0x3FFFFF * 256000) >> 24
        { 0xFF, 510999 },   // 2 * (0x7F8000 * 512000 + 0x7FFF * 256000) >> 24
    };
    for (const auto& c : cases)
        EXPECT_EQ (EffectsDsp::readInterpolated (m, 9 * 256 + c.fraction, -256, 256), c.expected) << c.fraction;

    // A zero mask (the constant word not yet written) reads at the position itself.
    m.words[65535] = 40;
    m.words[0] = 80;
    EXPECT_EQ (EffectsDsp::readInterpolated (m, 9 * 256 + 0x80, 0, 256), 15359);  // (0x400000 * 20480 + 0x3FFFFF * 10240) >> 23
}

TEST (EffectsDsp, OscillatorStepsUseTheNewOrTheOldFirstValue)
{
    Oscillator a { 0x7FFFFD, 0 };
    Oscillator b = a;
    // A frequency of 0x100000 is one eighth. A takes the updated x0 for x1, B the x0 from before
    // the step. As x1 starts at 0, the first step leaves x0 alone and both agree; only the second
    // step tells them apart.
    EffectsDsp::oscillatorStepA (a, 0x100000);
    EffectsDsp::oscillatorStepB (b, 0x100000);
    EXPECT_EQ (a, (Oscillator { 0x7FFFFD, -1048575 }));       // -floor (0x7FFFFD / 8)
    EXPECT_EQ (b, (Oscillator { 0x7FFFFD, -1048575 }));

    EffectsDsp::oscillatorStepA (a, 0x100000);
    EffectsDsp::oscillatorStepB (b, 0x100000);
    EXPECT_EQ (a, (Oscillator { 8257533, -1048575 - 1032191 }));   // 0x7FFFFD - 131072, then floor (8257533 / 8)
    EXPECT_EQ (b, (Oscillator { 8257533, -2097150 }));

    // Full-scale frequency saturates instead of wrapping.
    Oscillator c { 0x7FFFFD, 0 };
    for (int i = 0; i < 1000; ++i)
    {
        EffectsDsp::oscillatorStepA (c, 0x7FFFFF);
        ASSERT_GE (c.x0, -0x800000);
        ASSERT_LE (c.x0, 0x7FFFFF);
        ASSERT_GE (c.x1, -0x800000);
        ASSERT_LE (c.x1, 0x7FFFFF);
    }
}

TEST (EffectsDsp, AllpassChainDelaysTwelveSamplesOrPassesAllEnergy)
{
    // Zero coefficients: each section outputs its previous input, so the chain delays by 12.
    std::array<int32_t, 13> s {};
    for (int n = 0; n < 20; ++n)
    {
        const int32_t y = rd48 (EffectsDsp::allpassChain (s, 0, n == 0 ? 1000 * 256 : 0, 0, 0));
        EXPECT_EQ (y, n == 12 ? 1000 * 256 : 0) << n;
    }

    // c = 0.5, d = -c: twelve all-passes; the first output is x * (-1/2)^12, and the energy is kept.
    s = {};
    double energy = 0.0;
    int64_t a = 0;
    for (int n = 0; n < 4000; ++n)
    {
        // The returned accumulator goes back in with the next call, so the fraction bits below the
        // 24-bit output are not lost between samples.
        a = EffectsDsp::allpassChain (s, a, n == 0 ? 0x100000 : 0, 0x400000, -0x400000);
        const int32_t y = rd48 (a);
        if (n == 0)
        {
            EXPECT_EQ (y, 256);
        }
        energy += double (y) * y;
    }
    EXPECT_NEAR (energy / (double (0x100000) * 0x100000), 1.0, 0.01);
}

TEST (EffectsDsp, MixOutputConvertsToSixteenBits)
{
    struct Case { int32_t k0, k1, k2, a, b, c, d; int16_t expected; };
    // The output is the 24-bit product shifted right by 8, rounding down. For example -0x800000
    // times 0x7FFFFF gives -0x7FFFFF, and the shift takes that to -0x8000, not -0x7FFF.
    const Case cases[] = {
        { 0x7FFFFF, 0x7FFFFF, 0, 0x100000, 0, 0x100000, 0, 0 },                       // no output level
        { 0x7FFFFF, 0x7FFFFF, 0x7FFFFF, 0x7FFF00, 0x7FFF00, 0x7FFF00, 0x7FFF00, 0x7FFF },   // sums saturate
        { 0, 0, 0x7FFFFF, 0x100000, 0, 0, 0, 4095 },                                  // (0x100000 - 1) >> 8
        { 0, 0, 0x7FFFFF, -0x100000, 0, 0, 0, -4096 },
        { 0, 0, -0x800000, -0x800000, 0, 0, 0, 0x7FFF },                              // the product saturates
        { 0, 0, -0x800000, 0x7FFFFF, 0, 0, 0, -0x8000 },
        { 0x400000, 0, 0x7FFFFF, 0, 0, 0x200000, 0, 4095 },                           // k0 * c = 0x100000
        { 0, 0x400000, 0x7FFFFF, 0, 0, 0, 0x200000, 4095 },                           // k1 * d
        { 0, 0, 0x7FFFFF, 0x600000, 0x600000, 0, 0, 0x7FFF },                         // a + b saturates
    };
    for (const auto& c : cases)
        EXPECT_EQ (EffectsDsp::mixOutput (c.k0, c.k1, c.k2, c.a, c.b, c.c, c.d), c.expected)
            << c.k0 << " " << c.k1 << " " << c.k2 << " " << c.a;
}

TEST (EffectsDsp, TypeZeroAndUnknownTypesAreSilent)
{
    auto dsp = std::make_unique<EffectsDsp>();
    EffectRegisters regs {};
    regs.fill (0x7FFFFF);
    const int16_t loud[6] { 30000, -30000, 20000, -20000, 10000, -10000 };

    for (const int type : { 0, -1, 11, 1000 })
    {
        dsp->resetAlgorithm (type);
        dsp->loadRegisters (regs);
        EXPECT_EQ (dsp->runningType(), 0);
        // Starts at 1 so that the zeros below can only come from process writing both outputs.
        int16_t out[2] { 1, 1 };
        dsp->process (loud, out);
        EXPECT_EQ (out[0], 0);
        EXPECT_EQ (out[1], 0);
    }
    EXPECT_EQ (EffectsDsp().runningType(), 0);
}

TEST (EffectsDsp, SilenceHoldEngagesAfterTheThresholdAndReleasesOnInput)
{
    auto dsp = std::make_unique<EffectsDsp>();
    dsp->resetAlgorithm (1);
    int16_t out[2];

    for (int i = 0; i < EffectsDsp::defaultHoldThreshold; ++i)
        dsp->process (silence, out);
    EXPECT_EQ (dsp->holdCount(), 29762);

    // Held: the algorithm stops, its delay position stays.
    const auto position = dsp->algorithm<EffectAlgorithm1>().memory.position;
    for (int i = 0; i < 100; ++i)
        dsp->process (silence, out);
    EXPECT_EQ (dsp->algorithm<EffectAlgorithm1>().memory.position, position);
    EXPECT_EQ (dsp->holdCount(), 29762);

    // One non-zero input runs the algorithm again and restarts the count.
    const int16_t blip[6] { 0, 0, 0, 0, 0, 1 };
    // Only the last of the six inputs is set, and only to 1: the hold looks at every input, with
    // no noise margin.
    dsp->process (blip, out);
    EXPECT_EQ (dsp->holdCount(), 0);
    EXPECT_NE (dsp->algorithm<EffectAlgorithm1>().memory.position, position);
    dsp->process (silence, out);
    EXPECT_EQ (dsp->holdCount(), 1);

    // A reset clears the count.
    dsp->resetAlgorithm (1);
    EXPECT_EQ (dsp->holdCount(), 0);
}

TEST (EffectsDsp, SilenceHoldDisabledKeepsRunning)
{
    auto dsp = std::make_unique<EffectsDsp>();
    // A threshold of 0 turns the hold off while the count still runs. 30000 samples is past the
    // default of 29762, and the position must have moved down one word (256) for each of them.
    dsp->holdThreshold = 0;
    dsp->resetAlgorithm (2);
    int16_t out[2];
    for (int i = 0; i < 30000; ++i)
        dsp->process (silence, out);
    EXPECT_EQ (dsp->holdCount(), 30000);
    EXPECT_EQ (dsp->algorithm<EffectAlgorithm2>().memory.position, DelayMemory::fullMask - 30000u * 256u);
}

#include "engine/EffectsDsp.h"
#include "support/EffectsDspFixture.h"
#include "support/SyntheticRom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>

using namespace zarquin;
using namespace zarquin::test;

namespace
{
    constexpr int16_t silence[6] {};

    /** Only the table-A path reaches the outputs: full table level, open filters, s dry at full level. */
    EffectRegisters tablePath()
    {
        auto r = uniformRegisters (0);
        r[153] = 0x7FFFFF;      // table output level
        r[145] = 0;             // first filters: k1 = 0x7FFFFF, k2 = 0
        r[146] = 0x7FFFFF;      // last filters: k3 = 0
        r[125] = 0x7FFFFF;      // s reaches both outputs
        r[127] = 0x7FFFFF;
        return r;
    }

    /** Odd about the midpoint of entries 31 and 32: A[63 - i] = -A[i]. */
    std::array<int16_t, 65> antisymmetricTable()
    {
        std::array<int16_t, 65> t {};
        for (int i = 0; i < 65; ++i)
            t[static_cast<std::size_t> (i)] = static_cast<int16_t> ((2 * i - 63) * 100);
        return t;
    }
}

TEST (EffectAlgorithm10, TablesSitAboveTheRing)
{
    auto dsp = std::make_unique<EffectsDsp>();
    std::array<int16_t, 65> a {}, b {};
    for (int i = 0; i < 65; ++i)
    {
        a[static_cast<std::size_t> (i)] = static_cast<int16_t> (1000 + i);
        b[static_cast<std::size_t> (i)] = static_cast<int16_t> (-1000 - i);
    }
    dsp->loadDelayTables (a, b);
    const auto& words = dsp->algorithm<EffectAlgorithm10>().memory.words;
    EXPECT_EQ (words[8127], 1000);
    EXPECT_EQ (words[8127 + 13 * 4 + 12], 1064);   // row 4, entry 12
    EXPECT_EQ (words[8062], -1000);
    EXPECT_EQ (words[8126], -1064);
    EXPECT_EQ (words[8192], 0);
    EXPECT_EQ (words[8061], 0);

    // A reset clears them with the rest of the memory.
    dsp->resetAlgorithm (10);
    EXPECT_EQ (dsp->algorithm<EffectAlgorithm10>().memory.words[8127], 0);
    EXPECT_EQ (dsp->algorithm<EffectAlgorithm10>().memory.position, DelayMemory::shortMask);
}

TEST (EffectAlgorithm10, TablesAreReadBigEndianFromTheProgramImage)
{
    SyntheticProgramRom rom;
    for (uint32_t i = 0; i < 65; ++i)
    {
        rom.write16 (romBaseAddress + 121318 + 2 * i, static_cast<uint16_t> (0x8000 + i));    // negative words
        rom.write16 (romBaseAddress + 121450 + 2 * i, static_cast<uint16_t> (0x0100 * i + 7));
    }
    const auto a = EffectsDsp::readDelayTable (rom.reader(), EffectsDsp::delayTableAOffset);
    const auto b = EffectsDsp::readDelayTable (rom.reader(), EffectsDsp::delayTableBOffset);
    EXPECT_EQ (a[0], -32768);
    EXPECT_EQ (a[64], -32768 + 64);
    EXPECT_EQ (b[0], 7);
    EXPECT_EQ (b[64], 0x4007);

    // A short image reads as zeros.
    const std::vector<uint8_t> shortImage (121320, 0xFF);
    const auto cut = EffectsDsp::readDelayTable (RomReader (shortImage), EffectsDsp::delayTableAOffset);
    EXPECT_EQ (cut[0], -1);
    EXPECT_EQ (cut[1], 0);
}

// With no input the table index sits at 31.5 entries: bm = q (2 (0x400000 * A[32] + 0x3FFFFF * A[31]) * 256).
//   A[31] = A[32] = 0x4000: bm = 0x3FFFFF; five unity stages each take one unit off (x * (1 - 2^-23) rounds down):
//   s = 0x3FFFFF - 6 = 4194297, the dry product another one: 4194296, the output level another: 4194295 >> 8 = 16383.
//   An antisymmetric table gives A[31] = -A[32] and bm = 0.
TEST (EffectAlgorithm10, TableLevelIsSteadyAcrossTheRingAndNeedsTheTables)
{
    struct Case { const char* what; std::array<int16_t, 65> tableA; int16_t level; };
    std::array<int16_t, 65> flat {};
    flat[31] = flat[32] = 0x4000;
    const Case cases[] = {
        { "entries 31 and 32 at 0x4000", flat, 16383 },
        { "antisymmetric", antisymmetricTable(), 0 },
    };

    for (const auto& c : cases)
    {
        const std::array<int16_t, 65> tableB {};
        auto dsp = makeEffectsDsp (10, tablePath(), &c.tableA, &tableB);
        dsp->holdThreshold = 0;     // watch the algorithm itself, not the hold
        int16_t out[2];
        for (int n = 0; n < 3 * 8062; ++n)
        {
            dsp->process (silence, out);
            if (n >= 10)
            {
                ASSERT_EQ (out[0], c.level) << c.what << " sample " << n;
                ASSERT_EQ (out[1], c.level) << c.what << " sample " << n;
            }
        }

        // Without the tables after a reset the level is gone.
        dsp->resetAlgorithm (10);
        dsp->loadRegisters (tablePath());
        for (int n = 0; n < 1000; ++n)
        {
            dsp->process (silence, out);
            ASSERT_EQ (out[0], 0) << c.what << " sample " << n;
            ASSERT_EQ (out[1], 0) << c.what << " sample " << n;
        }
    }
}

// The feedback sum on the first sample after a reset, from words placed at the six output taps (all else 0):
//   cG = q (2 (0x4EB852 x T(1153) - 0x47AE15 x T(5715)))   (reg41 = 0)
//   Aq = 2 (0x633333 x T(1657) + 0x34CCCC x T(7153) - 0x526667 x T(6456))
//   fbk = q (carry (cG >> 1, Aq) + 2^23 * q (Aq)): a product term, so it adds 2 x 2^23 x q (Aq) and
//   fbk = (cG >> 1) + q (Aq); the fraction of Aq stays below bit 24.
// T(1153) = 0x100000: cG = floor (5158994 / 8) = 644874, cG >> 1 = 322437.
// T(1153) = -0x100000: cG = floor (-644874.25) = -644875, cG >> 1 = -322438.
// T(1657) = 0x100000: q (Aq) = floor (6501171 / 8) = 812646.
// T(6456) = 0x100000: q (Aq) = floor (-5400167 / 8) = -675021.
// T(7153) = -0x200000: q (Aq) = floor (-3460300 / 4) = -865075.
// Weight one half instead would give 322437 + 406323 = 728760 for the first row.
// T(1153) = T(1657) = 0x7FFF00: cG = 5158836, q (Aq) = 6500972; 2579418 + 6500972 passes 0x7FFFFF, and q saturates.
TEST (EffectAlgorithm10, FeedbackTakesTheTableSumWithWeightOne)
{
    struct Case { int32_t t1153, t1657, t6456, t7153; int32_t cG, wet1, fbk; };
    const Case cases[] = {
        { 0x100000, 0x100000, 0, 0, 644874, 812646, 322437 + 812646 },
        { -0x100000, 0, 0x100000, 0, -644875, -675021, -322438 - 675021 },
        { 0, 0, 0, -0x200000, 0, -865075, -865075 },
        { 0x100000, 0, 0, 0, 644874, 0, 322437 },
        { 0x7FFF00, 0x7FFF00, 0, 0, 5158836, 6500972, 0x7FFFFF },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.t1153 << " " << c.t1657 << " " << c.t6456 << " " << c.t7153);
        auto a = std::make_unique<EffectAlgorithm10>();
        a->reset();
        a->memory.write (1153, c.t1153);
        a->memory.write (1657, c.t1657);
        a->memory.write (6456, c.t6456);
        a->memory.write (7153, c.t7153);
        int16_t out[2];
        a->process (silence, out);
        EXPECT_EQ (a->wet0, c.cG);
        EXPECT_EQ (a->wet1, c.wet1);
        EXPECT_EQ (a->fbk, c.fbk);
    }
}

// With every loop coefficient at one half the reverberator dies away after a burst of noise: what is left
// after a few seconds is rounding noise of a few steps, as it is with the feedback sum taken at half weight.
TEST (EffectAlgorithm10, DiesAwayAfterABurstWithLoopCoefficientsAtOneHalf)
{
    auto r = uniformRegisters (0);
    for (const int n : { 0, 1, 2, 3, 4, 41, 110, 122, 123, 124, 125, 134, 143, 153 })
        r[static_cast<std::size_t> (n)] = 0x400000;
    r[127] = 0x7FFFFF;
    r[133] = 0x10000;
    r[137] = 0x100000;
    r[145] = 0x200000;
    r[146] = 0x400000;
    const auto tableA = antisymmetricTable();
    std::array<int16_t, 65> tableB {};
    for (int i = 0; i < 65; ++i)
        tableB[static_cast<std::size_t> (i)] = static_cast<int16_t> (32767 - 300 * i);
    auto dsp = makeEffectsDsp (10, r, &tableA, &tableB);
    dsp->holdThreshold = 0;

    std::mt19937 random (15);
    constexpr int second = 29762;
    int16_t out[2];
    int burstPeak = 0;
    int latePeak = 0;
    for (int n = 0; n < 8 * second; ++n)
    {
        const auto in = n < second ? randomInputs (random, 20000) : std::array<int16_t, 6> {};
        dsp->process (in.data(), out);
        const int peak = std::max (std::abs (int { out[0] }), std::abs (int { out[1] }));
        if (n < second)
            burstPeak = std::max (burstPeak, peak);
        else if (n >= 6 * second)
            latePeak = std::max (latePeak, peak);
    }
    EXPECT_GT (burstPeak, 1000);
    EXPECT_LE (latePeak, 8);
}

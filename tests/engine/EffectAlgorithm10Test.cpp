#include "engine/EffectsDsp.h"
#include "support/EffectsDspFixture.h"
#include "support/SyntheticRom.h"

#include <gtest/gtest.h>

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
    const auto& words = dsp->algorithm10().memory.words;
    EXPECT_EQ (words[8127], 1000);
    EXPECT_EQ (words[8127 + 13 * 4 + 12], 1064);   // row 4, entry 12
    EXPECT_EQ (words[8062], -1000);
    EXPECT_EQ (words[8126], -1064);
    EXPECT_EQ (words[8192], 0);
    EXPECT_EQ (words[8061], 0);

    // A reset clears them with the rest of the memory.
    dsp->resetAlgorithm (10);
    EXPECT_EQ (dsp->algorithm10().memory.words[8127], 0);
    EXPECT_EQ (dsp->algorithm10().memory.position, DelayMemory::shortMask);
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

#include "engine/DelayMemory.h"

#include <gtest/gtest.h>

using namespace zarquin;

namespace
{
    void stepTimes (DelayMemory& m, int n)
    {
        for (int i = 0; i < n; ++i)
            m.step();
    }
}

TEST (DelayMemory, StartsClearedAtTheMask)
{
    const DelayMemory full;
    EXPECT_EQ (full.words.size(), 65536u);
    EXPECT_EQ (full.position, 0xFFFFFFu);
    EXPECT_EQ (full.tap (0), 0);

    const DelayMemory shortRing (DelayMemory::shortMask);
    EXPECT_EQ (shortRing.position, 0x1F7DFFu);
}

TEST (DelayMemory, WordWrittenAtOneOffsetIsReadAtAnotherAfterTheirDistance)
{
    // Start positions: the first word, and word 0 just before the position wraps to 65535.
    for (const int startSteps : { 0, 65535 })
    {
        DelayMemory m;
        stepTimes (m, startSteps);
        m.write (100, 1234 * 256);
        m.step();
        for (int i = 1; i < 1000; ++i, m.step())
            ASSERT_NE (m.tap (1100), 1234 * 256) << "too early at " << i << ", start " << startSteps;
        EXPECT_EQ (m.tap (1100), 1234 * 256) << "start " << startSteps;
    }
}

TEST (DelayMemory, WritesKeepTheHighSixteenBitsAndReadsSignExtend)
{
    DelayMemory m;
    m.write (5, -0x800000);
    EXPECT_EQ (m.tap (5), -0x800000);
    m.write (6, -1);                    // -1 >> 8 is -1: the word 0xFFFF
    EXPECT_EQ (m.tap (6), -256);
    m.write (7, 0x7FFFFF);
    EXPECT_EQ (m.tap (7), 0x7FFF00);
    m.writeWord (8, -1);
    EXPECT_EQ (m.tap (8), -256);
}

TEST (DelayMemory, ShortRingCirculatesOver8062Words)
{
    DelayMemory m (DelayMemory::shortMask);
    stepTimes (m, 8061);
    EXPECT_EQ (m.position, 0xFFu);      // word 0
    m.step();
    EXPECT_EQ (m.position, DelayMemory::shortMask);

    // A word written at offset 10 comes round to offset 10 again after 8062 samples.
    m.write (10, 77 * 256);
    EXPECT_EQ (m.words[9], 77);         // (8061 + 10) mod 8062
    stepTimes (m, 8062);
    EXPECT_EQ (m.tap (10), 77 * 256);
    m.step();
    EXPECT_EQ (m.tap (11), 77 * 256);

    // The ring never reaches the table words from 8062 on.
    for (int i = 0; i < 8062; ++i, m.step())
        m.write (7999, 5 * 256);
    for (std::size_t w = 8062; w < 65536; ++w)
        ASSERT_EQ (m.words[w], 0) << w;
}

TEST (DelayMemory, LargeAddressOffsetsWrapWithinBounds)
{
    DelayMemory m (DelayMemory::shortMask);
    // Position 8061 * 256 + 255 plus 65535 words is 18840831; the ring's modulus 8062 * 256 + 255
    // goes into it 9 times, leaving 263688: word 1030 (each wrap also takes 255 fraction units).
    EXPECT_EQ (m.addressOf (0xFFFF00), 263688u);
    EXPECT_EQ (m.tapAt (0xFFFFFFFFu), m.tapAt (0xFFFFFF));     // only 24 bits of an offset count
}

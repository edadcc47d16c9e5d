/*
 * Two wave ROM byte arrays become one block of 0x100000 signed 16-bit words, the first ROM filling
 * words from 0 and the second from 0x80000. The tests check the sign, the boundary between the
 * ROMs and inputs of the wrong length.
 */
#include "engine/SampleMemory.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zarquin;

TEST (SampleMemory, WaveRomBytesFillTheHighByteOfEachWord)
{
    std::vector<uint8_t> first (SampleMemory::waveRomSize, 0);
    std::vector<uint8_t> second (SampleMemory::waveRomSize, 0);
    first[0] = 0x80;
    first[1] = 0x7F;
    first[2] = 0x01;
    first[0x7FFFF] = 0xFF;
    second[0] = 0x40;
    second[0x7FFFF] = 0xC0;
    const SampleMemory memory (first, second);
    const auto w = memory.words();

    ASSERT_EQ (w.size(), 0x100000u);
    struct Case { std::size_t index; int16_t value; };
    // A byte becomes the high byte of its word, so 0x80 gives 0x8000, which is -32768, and 0xFF
    // gives 0xFF00, which is -256.
    const Case cases[] = { { 0, -32768 }, { 1, 0x7F00 }, { 2, 0x0100 }, { 3, 0 }, { 0x7FFFF, -256 },
                           { 0x80000, 0x4000 }, { 0xFFFFF, -16384 } };
    for (const auto& c : cases)
        EXPECT_EQ (w[c.index], c.value) << std::hex << c.index;
}

TEST (SampleMemory, ShortLongAndMissingRoms)
{
    // A ROM longer than 0x80000 bytes is capped: its extra byte must not land in the second ROM's words.
    std::vector<uint8_t> longRom (SampleMemory::waveRomSize + 1, 0x11);
    const std::vector<uint8_t> shortRom { 0x22, 0x33, 0x44 };
    const SampleMemory memory (longRom, shortRom);
    const auto w = memory.words();

    EXPECT_EQ (w[0x7FFFF], 0x1100);
    EXPECT_EQ (w[0x80000], 0x2200);
    EXPECT_EQ (w[0x80002], 0x4400);
    // The short ROM has three bytes, so its words end at 0x80002 and the rest stay zero.
    EXPECT_EQ (w[0x80003], 0);
    EXPECT_EQ (w[0xFFFFF], 0);

    const SampleMemory empty ({}, {});
    ASSERT_EQ (empty.words().size(), 0x100000u);
    for (const auto word : empty.words())
        ASSERT_EQ (word, 0);
}

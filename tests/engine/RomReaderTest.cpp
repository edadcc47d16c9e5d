/*
 * Known bytes go into a synthetic program ROM image and come back through a reader, the two halves
 * or the written flags. The reader tests fix the byte order and demand zero for bytes outside the
 * image, while the builder tests cover conflicting writes and interleaved sound records.
 */
#include "engine/RomReader.h"
#include "support/SyntheticRom.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zarquin;

TEST (RomReader, ReadsBigEndianByUnitAddressAndOffset)
{
    test::SyntheticProgramRom rom;
    rom.write32 (0xC01000, 0x12345678);
    const auto reader = rom.reader();

    EXPECT_EQ (reader.byteAt (0xC01000), 0x12);
    // The bytes are 12 34 56 78, so a word read from the odd second address gives 0x3456.
    EXPECT_EQ (reader.wordAt (0xC01001), 0x3456);
    EXPECT_EQ (reader.longAt (0xC01000), 0x12345678u);
    // Offsets count from the base 0xC00000, so 0x1000 is address 0xC01000.
    EXPECT_EQ (reader.longAtOffset (0x1000), 0x12345678u);
    EXPECT_EQ (reader.signedByteAt (0xC01000 + 2), 0x56);
    EXPECT_EQ (readRomLong (rom.image(), 0xC01000), 0x12345678u);
}

TEST (RomReader, BytesOutsideTheImageReadAsZero)
{
    test::SyntheticProgramRom rom;
    rom.write16 (0xC1FFFE, 0xABCD);
    const auto reader = rom.reader();

    struct Case { uint32_t address; uint32_t expected; };
    const Case cases[] = {
        { 0xC1FFFE, 0xABCD0000u },          // last two bytes, then two outside
        { 0xC1FFFF, 0xCD000000u },
        { 0xC20000, 0u },                   // first byte past the image
        { 0xBFFFFF, 0x00000000u },          // below the base
        { 0xFFFFFFFF, 0u },                 // the address arithmetic must not wrap into the image
        { 0xFFFFFFFE, 0u },
        { 0, 0u },
    };
    for (const auto& c : cases)
        EXPECT_EQ (reader.longAt (c.address), c.expected) << std::hex << c.address;

    EXPECT_EQ (reader.byteAtOffset (std::numeric_limits<uint64_t>::max()), 0);
    // Offsets at the very top must not wrap around to the first bytes of the image.
    test::SyntheticProgramRom first;
    first.write32 (0xC00000, 0x11223344);
    EXPECT_EQ (first.reader().wordAtOffset (std::numeric_limits<uint64_t>::max()), 0);
    // With wrapping, two outside bytes would be followed by 0x11 and 0x22, giving 0x1122 instead
    // of 0.
    EXPECT_EQ (first.reader().longAtOffset (std::numeric_limits<uint64_t>::max() - 1), 0u);
    EXPECT_EQ (RomReader().longAt (0xC00000), 0u);
}

TEST (SyntheticProgramRom, RefusesAConflictingSecondWrite)
{
    test::SyntheticProgramRom rom;
    rom.write8 (0xC00010, 7);
    EXPECT_NO_THROW (rom.write8 (0xC00010, 7));
    EXPECT_THROW (rom.write8 (0xC00010, 8), std::logic_error);
    // std::out_of_range derives from std::logic_error, so the narrower type tells a bad address
    // from a conflict.
    EXPECT_THROW (rom.write8 (0xC20000, 1), std::out_of_range);
    EXPECT_TRUE (rom.isWritten (0xC00010));
    EXPECT_FALSE (rom.isWritten (0xC00011));
}

TEST (SyntheticProgramRom, FactorySoundsInterleaveIntoTheTwoHalves)
{
    test::SyntheticProgramRom rom;
    SoundRecord a {};
    SoundRecord b {};
    for (std::size_t j = 0; j < a.size(); ++j)
    {
        a[j] = static_cast<uint8_t> (j);
        // j and 255 - j differ in parity, so the two records never match at the same index and
        // swapped halves would fail.
        b[j] = static_cast<uint8_t> (255 - j);
    }
    rom.writeFactorySound (1, a);
    rom.writeFactorySound (41, b);

    // Sound 1 lies contiguously in the upper half from (0x134 + 408) / 2, sound 41 in the lower half.
    const auto upper = rom.upperHalf();
    const auto lower = rom.lowerHalf();
    ASSERT_EQ (upper.size(), 0x10000u);
    for (std::size_t j = 0; j < a.size(); ++j)
    {
        // (308 + 408) / 2 = 358, the index where each record starts in its half.
        EXPECT_EQ (upper[(0x134 + 408) / 2 + j], a[j]);
        EXPECT_EQ (lower[(0x134 + 408) / 2 + j], b[j]);
    }
}

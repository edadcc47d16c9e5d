#include "engine/VoiceRomTables.h"
#include "support/VoiceRomFixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zarquin;
using namespace zarquin::test;

TEST (VoiceRomTables, PitchToIncrementClampsSevenOctavesUpAndSixDown)
{
    VoiceRomFixture f;
    f.writeDefaults();
    const VoiceRomTables tables (f.reader());

    struct Case { int16_t pitch; uint16_t expected; };
    const Case cases[] = {
        { 0, 256 }, { 1536, 362 }, { 3072, 512 }, { 15360, 8192 },
        { 0x5400, 32768 }, { 0x5401, 32768 }, { 0x7FFF, 32768 },
        { -3072, 128 }, { -18432, 4 }, { -18433, 4 }, { -32768, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tables.pitchToIncrement (c.pitch), c.expected) << c.pitch;
}

TEST (VoiceRomTables, SelectMultisampleStaysInsideTheImage)
{
    VoiceRomFixture f;
    // A wave whose zones never reach the pitch: the scan runs to the end of the image.
    f.writeWaveOffset (5, 0);
    const VoiceRomTables tables (f.reader());
    const uint32_t chosen = tables.selectMultisample (5, 0x7F00);
    EXPECT_GE (chosen, voiceRom::waveDescriptorsAddress);
    EXPECT_LE (chosen + voiceRom::waveDescriptorSize, romBaseAddress + programRomSize);

    // An empty image: every offset reads 0 and the scan ends at once.
    const std::vector<uint8_t> none;
    const VoiceRomTables empty { RomReader (none) };
    EXPECT_EQ (empty.selectMultisample (5, 0x7F00), voiceRom::waveDescriptorsAddress);
}

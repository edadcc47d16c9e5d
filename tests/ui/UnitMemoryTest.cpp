/*
 * Checks the state that UnitMemory builds from a ROM image, and the helpers that look up sounds
 * and pack names. The fixture tests construct the memory from UnitRomFixture's image and compare
 * it with values the fixture supplies or with bytes written out by hand. The last two tests stand
 * apart and cover truncated or empty images and the 7-bit name characters. Record positions appear
 * as literals, so a layout change shows up as a failure.
 */
#include "ui/UnitMemory.h"

#include "engine/DecodedSound.h"
#include "support/UnitRomFixture.h"

#include <gtest/gtest.h>

using namespace zarquin;
using ui::TrackSlot;
using ui::UnitMemory;

namespace
{
    class UnitMemoryFactory : public ::testing::Test
    {
    protected:
        // Unit address 0xC00000 is image offset 0, so 0xC00134 reads image byte 0x134.
        uint8_t romByte (uint32_t unitAddress) const { return fixture.rom.image()[unitAddress - 0xC00000]; }

        // Declared before memory because members are initialised in declaration order and memory
        // reads this image in its initialiser.
        test::UnitRomFixture fixture;
        UnitMemory memory { fixture.rom.image() };
    };
}

TEST_F (UnitMemoryFactory, RomSoundBanksFollowTheInterleave)
{
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ (memory.romBank1[static_cast<std::size_t> (i)], test::UnitRomFixture::bank1Sound (i)) << "bank 1 sound " << i;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (memory.romBank2[static_cast<std::size_t> (i)], test::UnitRomFixture::bank2Sound (i)) << "bank 2 sound " << i;

    // Spot checks at addresses worked out by hand: sounds below the half in the even bytes, the others odd.
    struct Case { int bank, sound, byte; uint32_t address; };
    // A record is 204 bytes placed at every second address, so neighbouring sounds of one half lie
    // 408 apart. Bank 1 splits at sound 40 and bank 2 at sound 10; bank 2 starts at 0xC040F4,
    // which is 0xC00134 + 40 x 408.
    const Case cases[] = {
        { 1, 0, 0, 0xC00134 },
        { 1, 39, 203, 0xC040F2 },       // 0xC00134 + 39 x 408 + 2 x 203
        { 1, 40, 0, 0xC00135 },
        { 1, 79, 1, 0xC03F5F },         // 0xC00135 + 39 x 408 + 2
        { 2, 9, 0, 0xC04F4C },          // 0xC040F4 + 9 x 408
        { 2, 10, 0, 0xC040F5 },
        { 2, 11, 1, 0xC0428F },         // 0xC040F5 + 408 + 2
    };
    for (const auto& c : cases)
    {
        const auto& sound = c.bank == 1 ? memory.romBank1[static_cast<std::size_t> (c.sound)]
                                        : memory.romBank2[static_cast<std::size_t> (c.sound)];
        EXPECT_EQ (sound[static_cast<std::size_t> (c.byte)], romByte (c.address)) << c.bank << "/" << c.sound;
    }

    EXPECT_EQ (memory.sounds, memory.romBank1);
}

TEST_F (UnitMemoryFactory, GlobalsComeFromTheDefaultTableByDescriptorIdentifier)
{
    EXPECT_EQ (memory.globals, test::UnitRomFixture::expectedGlobals());
    EXPECT_EQ (memory.globalDescriptorId (13), test::UnitRomFixture::globalDescriptorId (13));
}

TEST_F (UnitMemoryFactory, TrackSlotDefaults)
{
    using Slot = std::array<uint8_t, 36>;
    // Bytes 0..15 are block A, 16..31 block B, and 32..35 belong to the slot as a whole. For slots
    // 3 and 8, bytes 1 and 12 of both blocks hold the slot number less one, so slot 3 has 2 there.
    struct Case { int slot; Slot bytes; };
    const Case cases[] = {
        { 0, { 0, 0, 0, 0x7F, 0x80, 0, 0, 1, 0, 4, 1, 1, 0, 0x15, 0x6C, 0,
               0, 0, 0, 0x7F, 0x80, 0, 0, 1, 0, 4, 1, 1, 0, 0x15, 0x6C, 0,  0, 0, 0, 1 } },
        { 3, { 0, 2, 0, 0x7F, 0x80, 0, 0, 1, 0, 4, 1, 1, 2, 0x15, 0x6C, 0,
               0, 2, 0, 0x7F, 0x80, 0, 0, 1, 0, 4, 1, 1, 2, 0x15, 0x6C, 0,  0, 0, 0, 1 } },
        { 8, { 0, 7, 0, 0x7F, 0x80, 0, 0, 1, 0, 4, 1, 1, 7, 0x15, 0x6C, 0,
               0, 7, 0, 0x7F, 0x80, 0, 0, 1, 0, 4, 1, 1, 7, 0x15, 0x6C, 0,  0, 0, 0, 1 } },
        // Slots 9..16: sound 0 in block A, program i - 9 in block B.
        { 10, { 0, 0, 0, 0x7F, 0x80, 0, 0, 1, 0, 4, 1, 1, 1, 0x15, 0x6C, 0,
                0, 1, 0, 0x7F, 0x80, 0, 0, 1, 1, 4, 1, 1, 1, 0x15, 0x6C, 0,  0, 0, 0, 1 } },
        { 16, { 0, 0, 0, 0x7F, 0x80, 0, 0, 1, 0, 4, 1, 1, 7, 0x15, 0x6C, 0,
                0, 7, 0, 0x7F, 0x80, 0, 0, 1, 7, 4, 1, 1, 7, 0x15, 0x6C, 0,  0, 0, 0, 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (memory.tracks[static_cast<std::size_t> (c.slot)].bytes, c.bytes) << "slot " << c.slot;

    EXPECT_EQ (memory.currentTrack, 1);
    EXPECT_EQ (memory.selectedTracks, std::vector<uint8_t> { 1 });
    EXPECT_FALSE (memory.soundEdited);
}

TEST_F (UnitMemoryFactory, EffectAndPageMemoryAfterReset)
{
    // Track 1 plays RAM sound 0, a copy of ROM bank 1 sound 0.
    const auto sound0 = test::UnitRomFixture::bank1Sound (0);
    // The sound's last byte holds the effect number in its low five bits; the ten parameters are
    // the bytes just before it, 193..202.
    EXPECT_EQ (memory.effectProgram, sound0[203] & 0x1F);
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_EQ (memory.effectParams[k], sound0[193 + k]);

    EXPECT_TRUE (memory.pagePositions.empty());
    EXPECT_TRUE (memory.entryPositions.empty());
    EXPECT_TRUE (memory.namedValues.empty());
    // Gathered into one array so that a single comparison covers six fields. The braces also
    // refuse to compile if one of them becomes wider than uint8_t.
    const std::array<uint8_t, 6> pageBytes { memory.soundSubPage, memory.trackSubPage, memory.wavePageTable,
                                             memory.soundLayer, memory.drumRange, memory.drumNote };
    EXPECT_EQ (pageBytes, (std::array<uint8_t, 6> { 0, 0, 0xFF, 0, 1, 0x15 }));
    for (const auto& entry : memory.layerMemory)
        EXPECT_EQ (entry, (std::array<uint8_t, 5> {}));
    EXPECT_EQ (memory.soloMask, 0);
    EXPECT_EQ (memory.soloSavedBits, 0);
}

TEST_F (UnitMemoryFactory, ResetUndoesEdits)
{
    const UnitMemory fresh = memory;
    memory.globals[0] = 9;
    // XOR with 0xFF changes the byte whatever it held, so the later comparison cannot pass by
    // coincidence.
    memory.sounds[4][0] ^= 0xFF;
    memory.tracks[5][10] = 3;
    memory.currentTrack = 4;
    memory.presets[7].name = "x";
    memory.presetBackup.selectedTracks = { 2 };
    memory.namedValues["system.storage"] = { 1 };
    memory.wavePageTable = 3;

    memory.resetToDefaults();
    EXPECT_EQ (memory.globals, fresh.globals);
    EXPECT_EQ (memory.sounds, fresh.sounds);
    EXPECT_EQ (memory.tracks, fresh.tracks);
    EXPECT_EQ (memory.currentTrack, 1);
    EXPECT_EQ (memory.presets, fresh.presets);
    EXPECT_EQ (memory.presetBackup, fresh.presetBackup);
    EXPECT_TRUE (memory.namedValues.empty());
    EXPECT_EQ (memory.wavePageTable, 0xFF);
}

TEST_F (UnitMemoryFactory, DefaultSoundsFromTheRomWithTheirNameEndingInZeroZero)
{
    const auto layer = test::UnitRomFixture::defaultLayerBlock();
    const auto tail = test::UnitRomFixture::defaultSoundTail();
    const auto sound = memory.defaultSound();
    // The three layers start as the same 59-byte block, 3 x 59 = 177. ASSERT stops at the first
    // mismatch instead of reporting up to 177 of them.
    for (std::size_t k = 0; k < 177; ++k)
        ASSERT_EQ (sound[k], layer[k % 59]) << k;
    for (std::size_t k = 0; k < 27; ++k)
    {
        // Bytes 189 and 190 carry the two digits put at the end of the name, so they differ from
        // the ROM tail and are checked separately.
        if (k != 12 && k != 13)
        {
            EXPECT_EQ (sound[177 + k], tail[k]) << 177 + k;
        }
    }
    // Character 14 starts at bit 98 of the name, two bits into byte 189. The top two bits still
    // belong to character 13 and come from the ROM. '0' is binary 0110000: its first six bits give
    // 0x18 here and its last, 0, tops byte 190, above character 15.
    EXPECT_EQ (sound[189], (tail[12] & 0xC0) | 0x18);
    EXPECT_EQ (sound[190], 0x30);
    EXPECT_EQ (UnitMemory::soundName (sound), "FACTORY LAYER 00");
    EXPECT_EQ (memory.editBuffer, sound);

    const auto map = test::UnitRomFixture::defaultDrumMap();
    const auto drumTail = test::UnitRomFixture::defaultDrumTail();
    SoundRecord drums;
    // The filler shows which bytes defaultDrumSound writes: 170..176 lie between the drum map and
    // the tail and must keep it.
    drums.fill (0xEE);
    memory.defaultDrumSound (drums);
    for (std::size_t k = 0; k < 170; ++k)
        ASSERT_EQ (drums[k], map[k]) << k;
    for (std::size_t k = 170; k < 177; ++k)
        EXPECT_EQ (drums[k], 0xEE) << "byte " << k << " is the caller's";
    EXPECT_EQ (drums[203], drumTail[26]);
    EXPECT_EQ (UnitMemory::soundName (drums), "FACTORY DRUMS 00");
}

TEST_F (UnitMemoryFactory, DefaultPresetsAndBlankBackup)
{
    const auto params0 = test::UnitRomFixture::defaultEffectParameters (0);
    struct Case { int preset; const char* name; };
    for (const Case c : { Case { 0, "ABCDEFG00JKLMNOP" }, Case { 42, "ABCDEFG42JKLMNOP" }, Case { 79, "ABCDEFG79JKLMNOP" } })
    {
        const auto& p = memory.presets[static_cast<std::size_t> (c.preset)];
        EXPECT_EQ (p.name, c.name);
        EXPECT_EQ (p.selectedTracks, std::vector<uint8_t> { 1 });
        EXPECT_EQ (p.effectProgram, 0);
        EXPECT_EQ (p.effectParams, params0);
        for (uint8_t j = 0; j < 8; ++j)
            EXPECT_EQ (p.blocks[j], (ui::TrackBlockBytes { 0, j, 0, 0x7F, 0x80, 0, 0, 1, 0, 4, 1, 1, j, 0x15, 0x6C, 0 }));
    }
    EXPECT_EQ (memory.presetBuffer, memory.presets[0]);
    EXPECT_EQ (memory.currentPreset, 0);
    EXPECT_FALSE (memory.presetEdited);

    const auto& backup = memory.presetBackup;
    // A blank name is sixteen NUL characters, not an empty string.
    EXPECT_EQ (backup.name, std::string (16, '\0'));
    EXPECT_TRUE (backup.selectedTracks.empty());
    EXPECT_EQ (backup.effectProgram, 0);
    EXPECT_EQ (backup.effectParams, (std::array<uint8_t, 10> {}));
    for (const auto& block : backup.blocks)
        EXPECT_EQ (block, (ui::TrackBlockBytes { 0, 0, 0, 0x7F, 0x80, 0, 0, 1, 0, 4, 1, 1, 0, 0x15, 0x6C, 0 }));

    std::array<uint8_t, 11> effect3 {};
    effect3[0] = 3;
    const auto params3 = test::UnitRomFixture::defaultEffectParameters (3);
    std::copy (params3.begin(), params3.end(), effect3.begin() + 1);
    EXPECT_EQ (memory.defaultEffect (3), effect3);
}

TEST_F (UnitMemoryFactory, SoundAtAndSoundForTrack)
{
    struct Case { int bank, number; const SoundRecord* expected; };
    // Numbers from 80 up go to ROM bank 2 whatever the bank, at (number - 80) modulo 20. So 255
    // gives 175 mod 20 = 15, and -1 gives -81, whose floor modulo is 19 where % would yield -1.
    const Case cases[] = {
        { 1, 3, &memory.romBank1[3] },
        { 0, 3, &memory.sounds[3] },
        { 2, 3, &memory.sounds[3] },        // any bank but 1 is RAM
        { 1, 85, &memory.romBank2[5] },
        { 0, 85, &memory.romBank2[5] },
        { 0, 99, &memory.romBank2[19] },
        { 0, 100, &memory.romBank2[0] },    // cyclic past 99
        { 0, 255, &memory.romBank2[15] },
        { 0, -1, &memory.romBank2[19] },    // floor modulo, not C++'s %
    };
    // Compares addresses, because after a reset the RAM bank and ROM bank 1 hold equal bytes and
    // their contents could not tell them apart.
    for (const auto& c : cases)
        EXPECT_EQ (&memory.soundAt (c.bank, c.number), c.expected) << c.bank << "/" << c.number;

    EXPECT_EQ (&memory.soundForTrack (16), &memory.sounds[7]);     // block B sound 7
    memory.tracks[16][16] = 1;
    EXPECT_EQ (&memory.soundForTrack (16), &memory.romBank1[7]);
    // Byte 32 makes the track play the edit buffer and overrides block B's bank in byte 16, which
    // is still 1 from the step above.
    memory.tracks[16][32] = 1;
    EXPECT_EQ (&memory.soundForTrack (16), &memory.editBuffer);
}

TEST (UnitMemory, ShortAndEmptyImagesReadAsZero)
{
    test::UnitRomFixture fixture;
    // The cut lies behind ROM bank 2, whose last byte is at offset 0x50E3, so the sounds survive
    // while the default effect data reads as zero.
    const std::vector<uint8_t> shortImage (fixture.rom.image().begin(), fixture.rom.image().begin() + 0x1D8E2);
    const UnitMemory shortMemory (shortImage);
    EXPECT_EQ (shortMemory.defaultEffect (0), (std::array<uint8_t, 11> {}));
    EXPECT_EQ (shortMemory.presets[0].effectParams, (std::array<uint8_t, 10> {}));
    EXPECT_EQ (shortMemory.romBank2[19], test::UnitRomFixture::bank2Sound (19));

    // With no image every identifier is 0 and matches every (zero) default entry.
    const UnitMemory empty (std::span<const uint8_t> {});
    EXPECT_EQ (empty.globals, (std::array<uint8_t, 18> {}));
    EXPECT_EQ (empty.romBank1[79], SoundRecord {});
    // The two digits do not come from the ROM, so they appear even here; the other characters are
    // NUL.
    EXPECT_EQ (UnitMemory::soundName (empty.editBuffer), std::string (14, '\0') + "00");
    EXPECT_EQ (empty.presets[12].name, std::string (7, '\0') + "12" + std::string (7, '\0'));
}

TEST (UnitMemory, SoundNameCharacters)
{
    SoundRecord sound {};
    test::packSoundName ("ABCDEFGHIJKLMNOP", sound.data() + 177);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (UnitMemory::soundNameChar (sound, i), 'A' + i) << i;
    EXPECT_EQ (UnitMemory::soundNameChar (sound, -1), 0);
    EXPECT_EQ (UnitMemory::soundNameChar (sound, 16), 0);
    EXPECT_EQ (UnitMemory::soundName (sound), "ABCDEFGHIJKLMNOP");

    // One character into an all-zero name: the bytes it lands in, worked out from its bit position 7i.
    struct Case { int i; uint8_t c; std::size_t byte; uint8_t first, second; };
    // Character 1 occupies bits 7..13, so 0x7F leaves one bit at the bottom of byte 177 and six at
    // the top of byte 178: 0x01 and 0xFC. Character 7 ends on a byte boundary, so character 8
    // starts a fresh byte.
    const Case cases[] = {
        { 0, 0x41, 177, 0x82, 0x00 },
        { 1, 0x7F, 177, 0x01, 0xFC },
        { 7, 0x7F, 183, 0x7F, 0x00 },
        { 8, 0x7F, 184, 0xFE, 0x00 },
        { 15, 0x7F, 190, 0x7F, 0x00 },      // the byte after the name (glide time) stays
    };
    for (const auto& c : cases)
    {
        SoundRecord s {};
        UnitMemory::setSoundNameChar (s, c.i, c.c);
        EXPECT_EQ (s[c.byte], c.first) << c.i;
        EXPECT_EQ (s[c.byte + 1], c.second) << c.i;
        EXPECT_EQ (UnitMemory::soundNameChar (s, c.i), c.c);
    }

    // Clearing one character of a name of all ones clears exactly its seven bits.
    for (int i = 0; i < 16; ++i)
    {
        SoundRecord s;
        s.fill (0xFF);
        UnitMemory::setSoundNameChar (s, i, 0x80);     // bit 7 is not part of a character
        int cleared = 0;
        // Counts over the whole record, so a bit cleared outside the name also fails the test.
        for (auto b : s)
            cleared += 8 - __builtin_popcount (b);
        EXPECT_EQ (cleared, 7) << i;
        for (int other = 0; other < 16; ++other)
            EXPECT_EQ (UnitMemory::soundNameChar (s, other), other == i ? 0 : 0x7F);
    }

    SoundRecord untouched {};
    UnitMemory::setSoundNameChar (untouched, 16, 'x');
    UnitMemory::setSoundNameChar (untouched, -1, 'x');
    EXPECT_EQ (untouched, SoundRecord {});
}

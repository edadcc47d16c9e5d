/*
 * Builds a ROM image with the tables that the effects processor reads: levels, values, delay
 * tables, register maps, control blocks, handlers, effect types and scripts. Most tables follow
 * simple formulas, so a test can work out the expected entry from its index. Types and scripts are
 * written only when the options ask for them, through the same functions that set a single one.
 */
#include "support/EffectsProcessorRomFixture.h"

#include "engine/EffectsProcessor.h"

#include <array>
#include <vector>

namespace zarquin::test
{

namespace
{
    // Tables are known by their offset in the ROM, while writes take addresses, so the base is
    // added here.
    constexpr uint32_t unitAddressOf (uint64_t offset) { return static_cast<uint32_t> (romBaseAddress + offset); }

    struct HandlerSlot { uint16_t modulationId; uint16_t handler; };

    // The two columns become separate tables that share the slot number. An id alone doesn't
    // determine its handler: 0xB906 stands in slots 3, 9 and 11 with three different handlers.
    constexpr std::array<HandlerSlot, 16> handlerSlots {{
        { 0xB566, 0xB566 }, { 0xB4A0, 0xB4A0 }, { 0xB4D4, 0xB4D4 }, { 0xB906, 0xB4F6 },
        { 0xB912, 0xB4F6 }, { 0xB652, 0xB642 }, { 0xB834, 0xB834 }, { 0xB8F0, 0xB8D2 },
        { 0xB8F0, 0xB8DE }, { 0xB906, 0xB92C }, { 0xB912, 0xB98A }, { 0xB906, 0xB994 },
        { 0xBA4E, 0xBA4E }, { 0xBA9A, 0xBA9A }, { 0x1111, 0xB566 }, { 0xB566, 0x9999 },
    }};

    constexpr uint8_t registerMaps[5][20] = {
        { 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFD, 12, 13, 14, 15, 16, 17, 100, 10 },
        { 21, 22, 23, 24, 255, 25, 26, 27, 28, 29, 30, 5, 31, 32, 33, 255, 34, 35, 20, 0 },
        { 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 0x80, 72, 73, 74, 75, 76, 77, 255, 200 },
        { 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 2, 92, 93, 94, 95, 96, 105, 120, 0 },
        { 161, 162, 163, 164, 165, 166, 167, 168, 169, 174, 175, 0, 176, 177, 178, 179, 180, 181, 127, 0 },
    };
    // Row m of the maps above belongs to the effect given here, so row 2 is for effect 3 and row 4
    // for effect 12.
    constexpr int registerMapOfEffect[5] = { 0, 1, 3, 4, 12 };

    // Bytes +8 .. +13 of the table-value family blocks.
    struct TableValueBlock { uint32_t address; std::array<uint8_t, 6> bytes; };
    constexpr std::array<TableValueBlock, 6> tableValueBlocks {{
        { 0xC1BB40, { 0, 150, 0x01, 151, 0x01, 0x80 } },
        { 0xC1BB08, { 0, 152, 0x00, 0x00, 0x00, 0x00 } },
        { 0xC1BB24, { 0, 154, 0x02, 155, 0x00, 0x80 } },
        { 0xC1BB5C, { 0, 156, 0x01, 157, 0x03, 0x00 } },
        { 0xC1BB74, { 0, 158, 0x01, 159, 0x00, 0x40 } },
        { 0xC1BBC8, { 0, 160, 0x00, 0x00, 0x00, 0x00 } },
    }};

    constexpr uint8_t scaledList[] = {
        1, 170, 0x01, 0x00,
        0, 171, 0x00, 0x20,
        2, 172, 0xFF, 0xFF,
        0, 0, 0x12, 0x34,
        5, 173, 0x01, 0x00,
    };

    // Each entry starts with three bytes, and the second counts the groups that follow: 3, 2, 40
    // has two groups of three bytes, 7, 2, 0 two of four.
    constexpr uint8_t scriptOfType0[] = {
        3, 2, 40,   0x12, 0x34, 0x56,   0xFF, 0xFF, 0xFE,
        1, 1, 42,   0x80, 0x00, 0x00, 9, 9, 9, 9, 9, 9,
        2, 1, 43,   1, 2, 3, 4, 5, 6,
        7, 2, 0,    50, 0x00, 0x01, 0x00,   255, 0x7F, 0xFF, 0xFF,
        3, 2, 255,  0, 0, 7,   0, 0, 8,
        0, 0, 0,
        255, 0, 0,
        3, 1, 60,   1, 2, 3,
    };
}

EffectsProcessorRomFixture::EffectsProcessorRomFixture (Options options)
{
    for (int i = 0; i < 128; ++i)
    {
        // The last level is 0x7FFF, not 127 * 256 = 32512, so the table reaches full scale.
        rom.write16 (unitAddressOf (effectRom::levelTableOffset + 2 * uint64_t (i)), static_cast<uint16_t> (i < 127 ? 256 * i : 0x7FFF));
        // Entry 0 is negative and stored as 0xFC18, which checks that entries are read as signed.
        rom.write16 (unitAddressOf (effectRom::pairTableOffset + 2 * uint64_t (i)), static_cast<uint16_t> (i == 0 ? -1000 : 1000 + i));
    }

    for (int i = 0; i < 256; ++i)
        rom.write16 (unitAddressOf (effectRom::valueTableOffset + 2 * uint64_t (i)), static_cast<uint16_t> (2000 + 3 * i));

    for (int i = 0; i < 16; ++i)
        rom.write16 (unitAddressOf (effectRom::sourceTableOffset + 2 * uint64_t (i)), sourceEntries[i]);

    for (int i = 0; i < 65; ++i)
    {
        rom.write16 (unitAddressOf (EffectsDsp::delayTableAOffset + 2 * uint64_t (i)), static_cast<uint16_t> (100 + i));
        // Table B is the negative of table A, so swapped tables show up in a test.
        rom.write16 (unitAddressOf (EffectsDsp::delayTableBOffset + 2 * uint64_t (i)), static_cast<uint16_t> (-100 - i));
    }

    for (int m = 0; m < 5; ++m)
    {
        const auto end = effectRom::registerMapEndOffsets[static_cast<std::size_t> (registerMapOfEffect[m])];
        // The offset names the last byte of a map, hence the + 1 when counting back to its first.
        rom.writeBytes (unitAddressOf (end + 1 - effectRom::registerMapSize), registerMaps[m]);
    }

    // The blocks share one pair of tables. The two pointers fill bytes 0 to 7, so a block's own
    // data starts at + 8.
    for (const auto block : { 0xC1BAF4u, 0xC1BB08u, 0xC1BB24u, 0xC1BB40u, 0xC1BB5Cu, 0xC1BB74u, 0xC1BB8Cu, 0xC1BBC8u })
    {
        rom.write32 (block, modulationIdsAddress);
        rom.write32 (block + 4, handlersAddress);
    }
    for (const auto& block : tableValueBlocks)
        rom.writeBytes (block.address + 8, block.bytes);
    // The 20 bytes end just before 0xC1BBA8, clear of the next block at 0xC1BBC8.
    rom.writeBytes (0xC1BB8C + 8, scaledList);

    for (std::size_t slot = 0; slot < handlerSlots.size(); ++slot)
    {
        rom.write16 (modulationIdsAddress + 2 * static_cast<uint32_t> (slot), handlerSlots[slot].modulationId);
        rom.write16 (handlersAddress + 2 * static_cast<uint32_t> (slot), handlerSlots[slot].handler);
    }

    if (options.standardTypes)
        for (int e = 0; e < 13; ++e)
            writeEffectType (e, static_cast<uint8_t> (e <= 10 ? e : e == 11 ? 5 : 10));

    if (options.standardScripts)
    {
        writeScript (0, scriptOfType0);
        for (int t = 1; t <= 10; ++t)
        {
            // The type number ends each value, so type 7 gives 00 10 07 and 04 10 07 and a script
            // can be told by its values.
            const auto low = static_cast<uint8_t> (t);
            const uint8_t script[] = { 3, 1, 40, 0x00, 0x10, low,   3, 1, 41, 0x04, 0x10, low,   255, 0, 0 };
            writeScript (t, script);
        }
    }
}

void EffectsProcessorRomFixture::writeEffectType (int effect, uint8_t type)
{
    rom.write8 (unitAddressOf (effectRom::effectTypesOffset + effectRom::effectRecordStride * uint64_t (effect)), type);
}

// Changes just the pointer, so a type can be aimed at any address without touching script bytes.
void EffectsProcessorRomFixture::writeScriptPointer (int type, uint32_t pointer)
{
    rom.write32 (effectRom::scriptPointersAddress + 4 * static_cast<uint32_t> (type), pointer);
}

void EffectsProcessorRomFixture::writeScript (int type, std::span<const uint8_t> script)
{
    // Scripts lie 0x80 bytes apart, type 2 at base + 0x100. Header and script together must fit in
    // that space, or they run into the script of the next type.
    const auto pointer = scriptPointerBase + 0x80 * static_cast<uint32_t> (type);
    writeScriptPointer (type, pointer);
    rom.writeBytes (pointer + effectRom::scriptHeaderSize, script);
}

} // namespace zarquin::test

/*
 * Builds a small ROM image of edit pages on top of the exchange ROM. The data forms a chain: a
 * sub-page record or wave group names a table, the table's record lists pages, and each page's
 * record lists descriptors or texts. Links are 16-bit values, made by pageItem and tableItem for
 * records and by addressItem for other addresses. The writers append no bookkeeping, so the
 * constructor picks every address itself and must keep the pieces apart.
 */
#include "support/PageRomFixture.h"

#include "ui/RomParameters.h"
#include "ui/modes/PagedMode.h"

#include <vector>

namespace zarquin::test
{

PageRomFixture::PageRomFixture()
{
    // The names are spaced by their length plus the end byte: "GLD" takes four bytes from
    // 0xC09400, so "LEV" starts at 0xC09404.
    writeNamedDescriptor (glide, 191, 0, 0, 99, 0, 0xC09400, "GLD");
    writeNamedDescriptor (level, 10, 0, 0, 127, 8, 0xC09404, "LEV");
    writeNamedDescriptor (pan, 11, 0, 0, 99, 16, 0xC09408, "PAN");
    writeNamedDescriptor (wave, 54, 0, 0, 127, 4, 0xC0940C, "WAV");
    writeNamedDescriptor (layerSelection, 0, 0, 0, 3, 0, 0xC09410, "LAY");
    writeRomText (0xC09414, "G1");

    // Table 1: pages 100 and 104; table 2: page 108; table 3: page 112.
    writePageRecord (4 * waveGroupTable, 0xC0A000, 0, 2);
    writeItems (0xC0A000, { pageItem (100), pageItem (104) });
    writePageRecord (4 * subPageTable, 0xC0A004, 0, 1);
    writeItems (0xC0A004, { pageItem (108) });
    writePageRecord (4 * secondGroupTable, 0xC0A006, 0, 1);
    writeItems (0xC0A006, { pageItem (112) });

    writePageRecord (100, 0xC0A010, 0, 2);
    writeItems (0xC0A010, { addressItem (glide), addressItem (level) });
    writePageRecord (104, pan, 0, 1);     // a single item: the record's own first two bytes
    writePageRecord (108, layerSelection, 0, 0);
    writePageRecord (112, 0xC0A014, 0, 2);
    writeItems (0xC0A014, { addressItem (0xC09414), addressItem (wave) });

    // Layered sub-pages: count - 1, no name list, then one table item per sub-page.
    rom.write16 (0xC07CAA, 1);
    writeItems (0xC07CAE, { tableItem (waveGroupTable), tableItem (subPageTable) });

    for (uint32_t group = 0; group < 12; ++group)
    {
        // Twelve start bytes come first, then twelve 16-bit links from 0xC080DC on. Group 2 gets
        // start wave 20 at 0xC080D2 and its link to table 4 at 0xC080E0; groups 0 and 3 to 11
        // share table 1.
        rom.write8 (0xC080D0 + group, static_cast<uint8_t> (10 * group));
        const int table = group == 1 ? secondGroupTable : (group == 2 ? thirdGroupTable : waveGroupTable);
        rom.write16 (0xC080DC + 2 * group, tableItem (table));
    }

    writeNamedDescriptor (waveInGroup, 54, 0, 0, 127, 0, 0xC09450, "W", 0x20);
    // Octave and semitone share id 55 and differ in type and limits. The negative limits are
    // stored as two's complement bytes, -4 as 0xFC and -12 as 0xF4.
    writeNamedDescriptor (octave, 55, 12, -4, 4, 6, 0xC09452, "O");
    writeNamedDescriptor (semitone, 55, 1, -12, 12, 11, 0xC09454, "S");
    writeListDescriptor (layerStates, 203, 16, 0xC09456, "L", 0x40, 0xC09460, { "OFF", "ON ", "SOL" });
    // The exchange fixture's list records already fill 0xC07400..0xC0740F; read as a
    // descriptor, 0xC07404 is a name-only entry, which is all the envelope action needs.
    writeNamedDescriptor (drumSoundAction, 0, 0, 0, 0, 8, 0xC09470, "DRUM", 0x80);
    writePageRecord (4 * thirdGroupTable, 0xC0A020, 0, 2);
    writeItems (0xC0A020, { pageItem (116), pageItem (132) });
    writePageRecord (116, 0xC0A030, 0, 4);
    writeItems (0xC0A030, { addressItem (waveInGroup), addressItem (octave), addressItem (semitone), addressItem (layerStates) });
    writePageRecord (132, 0xC0A040, 0, 2);
    writeItems (0xC0A040, { addressItem (drumSoundAction), addressItem (envelopeDefaults) });

    writeNamedDescriptor (drumNote, 0, 6, 0, 127, 0, 0xC0947A, "N");
    writePageRecord (4 * drumTable, 0xC0A050, 0, 1);
    writeItems (0xC0A050, { pageItem (120) });
    writePageRecord (120, drumNote, 0, 1);
    // Same shape as the layered record: 0 means one sub-page, and the items again start four bytes
    // after the count.
    rom.write16 (0xC07CBE, 0);
    writeItems (0xC07CC2, { tableItem (drumTable) });
    rom.writeText (ui::noteLetterTableAddress, "AABCCDDEFFGG", false);

    writeNamedDescriptor (envelopeChoice, 0, 0, 0, 2, 0, 0xC0947C, "E");
    writeNamedDescriptor (envelopePreset, 0, 0, 0, 9, 8, 0xC0947E, "P");
    writePageRecord (4 * 31, 0xC0A060, 0, 1);
    writeItems (0xC0A060, { pageItem (128) });
    writePageRecord (128, 0xC0A064, 1, 2);
    writeItems (0xC0A064, { addressItem (envelopeChoice), addressItem (envelopePreset) });
    // The added 10 steps over preset 0, so the values 1 to 10 land in preset 1.
    for (uint32_t i = 0; i < 10; ++i)
        rom.write8 (romBaseAddress + 113658 + 10 + i, static_cast<uint8_t> (i + 1));
}

void PageRomFixture::writeListDescriptor (uint32_t address, uint16_t id, int cell, uint32_t nameAddress, std::string_view name,
                                          uint8_t reference, uint32_t listAddress, std::initializer_list<std::string_view> values)
{
    // Names packed as 7-bit characters from the first bit of the list (shift 1).
    const std::vector<std::string_view> names (values);
    rom.writeBytes (listAddress, packSevenBitCharacters (names));

    constexpr uint8_t listMarker = 't';
    const uint32_t record = romBaseAddress + ((uint32_t { listMarker } << 8) | reference);
    rom.write16 (record, static_cast<uint16_t> (listAddress - romBaseAddress));
    // The width is taken from the first name, so the list must not be empty and its names must be
    // equally long. For "OFF", "ON " and "SOL" this byte is 0x23: shift 1 in the top three bits,
    // width 3 below.
    rom.write8 (record + 2, static_cast<uint8_t> ((1 << 5) | static_cast<int> (values.begin()->size())));
    rom.write8 (record + 3, static_cast<uint8_t> (values.size()));

    writeRomText (nameAddress, name);
    DescriptorRecord r;
    r.id = id;
    // In a list descriptor the two limit bytes hold the reference instead. With reference 0x40
    // they are 0x74 and 0x40, which lead to the list record at 0xC07440.
    r.lowByte = listMarker;
    r.highByte = reference;
    r.typeAndFlags = 5;
    r.layout = static_cast<uint8_t> (cell & 0x1F);
    r.nameOffset = static_cast<uint16_t> (nameAddress - romBaseAddress);
    writeDescriptor (address, r);
}

void PageRomFixture::writeDescriptor (uint32_t address, const DescriptorRecord& r)
{
    // The id is stored shifted left by one over two bytes, high byte first: 191 becomes 1 and 126.
    // Bit 15 of an id would be lost.
    const uint8_t bytes[] = { static_cast<uint8_t> (r.id >> 7), static_cast<uint8_t> ((r.id & 0x7F) << 1),
                              r.lowByte, r.highByte, r.typeAndFlags, r.layout,
                              static_cast<uint8_t> (r.nameOffset >> 8), static_cast<uint8_t> (r.nameOffset) };
    rom.writeBytes (address, bytes);
}

void PageRomFixture::writeNamedDescriptor (uint32_t address, uint16_t id, int type, int low, int high, int cell,
                                           uint32_t nameAddress, std::string_view name, uint8_t flags)
{
    writeRomText (nameAddress, name);
    DescriptorRecord r;
    r.id = id;
    r.lowByte = static_cast<uint8_t> (low);
    r.highByte = static_cast<uint8_t> (high);
    // Type and flags share this byte, so a type must not use the bits of a flag passed with it.
    r.typeAndFlags = static_cast<uint8_t> (type | flags);
    r.layout = static_cast<uint8_t> (cell & 0x1F);
    r.nameOffset = static_cast<uint16_t> (nameAddress - romBaseAddress);
    writeDescriptor (address, r);
}

void PageRomFixture::writePageRecord (int recordOffset, uint32_t listAddress, int defaultPosition, int count)
{
    // Page 100 gets its record at 0xC1C008. The list address is cut to 16 bits, so a list must lie
    // within 64 KB of the ROM base.
    const uint32_t record = ui::pageRecordsAddress + static_cast<uint32_t> (recordOffset);
    rom.write16 (record, static_cast<uint16_t> (listAddress - romBaseAddress));
    rom.write8 (record + 2, static_cast<uint8_t> (defaultPosition));
    rom.write8 (record + 3, static_cast<uint8_t> (count));
}

void PageRomFixture::writeItems (uint32_t address, std::initializer_list<uint16_t> items)
{
    for (const auto item : items)
    {
        rom.write16 (address, item);
        address += 2;
    }
}

void PageRomFixture::writeRomText (uint32_t address, std::string_view text)
{
    rom.writeText (address, text, false);
    rom.write8 (address + static_cast<uint32_t> (text.size()), 0x9F);
}

} // namespace zarquin::test

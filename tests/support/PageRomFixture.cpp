#include "support/PageRomFixture.h"

#include "ui/modes/PagedMode.h"

namespace zarquin::test
{

PageRomFixture::PageRomFixture()
{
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
        rom.write8 (0xC080D0 + group, static_cast<uint8_t> (10 * group));
        rom.write16 (0xC080DC + 2 * group, tableItem (group == 1 ? secondGroupTable : waveGroupTable));
    }
}

void PageRomFixture::writeDescriptor (uint32_t address, const DescriptorRecord& r)
{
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
    r.typeAndFlags = static_cast<uint8_t> (type | flags);
    r.layout = static_cast<uint8_t> (cell & 0x1F);
    r.nameOffset = static_cast<uint16_t> (nameAddress - romBaseAddress);
    writeDescriptor (address, r);
}

void PageRomFixture::writePageRecord (int recordOffset, uint32_t listAddress, int defaultPosition, int count)
{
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

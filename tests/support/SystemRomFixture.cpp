/*
 * Builds the system-mode and test-display pages in the ROM by hand: texts and descriptors first,
 * then page records and the item lists that point at them. Each stage refers to the others by
 * fixed address, so moving one means changing its users too.
 */
#include "support/SystemRomFixture.h"

#include "ui/modes/PagedMode.h"

#include <string>

namespace zarquin::test
{

namespace
{
    // Descriptors are 8 bytes apart: global 2 is at 0xC06DFA + 16 = 0xC06E0A.
    constexpr uint32_t globalDescriptor (int k) noexcept { return 0xC06DFAu + 8u * static_cast<uint32_t> (k); }
}

SystemRomFixture::SystemRomFixture()
{
    nameGlobal (0, 0xC09500, "CH", 0);
    nameGlobal (1, 0xC09504, "MD", 8);
    nameGlobal (2, 0xC09508, "CC", 0);
    writeNamedDescriptor (actionEntry, 0, 0, 0, 0, 0, 0xC0950C, "ACT", 0x80);

    writePageRecord (4 * 16, 0xC0A200, 0, 3);
    writeItems (0xC0A200, { pageItem (400), pageItem (404), pageItem (408) });
    writePageRecord (400, 0xC0A210, 0, 2);
    writeItems (0xC0A210, { addressItem (globalDescriptor (0)), addressItem (globalDescriptor (1)) });
    // With a count of 1, the record takes the entry's own address instead of a list's.
    writePageRecord (404, globalDescriptor (2), 0, 1);
    writePageRecord (408, actionEntry, 0, 1);

    nameGlobal (3, 0xC09510, "A", 8);
    nameGlobal (4, 0xC09518, "C", 0);
    // This address is 28 descriptors past global 0's, so the limits are written here too.
    writeNamedDescriptor (0xC06EDA, 0, 0, 0, 127, 0, 0xC09514, "B");
    writeRomText (0xC0951C, "TST");
    writePageRecord (4 * 23, 0xC0A220, 0, 3);
    writeItems (0xC0A220, { pageItem (412), pageItem (416), pageItem (420) });
    writePageRecord (412, 0xC0A230, 0, 2);
    writeItems (0xC0A230, { addressItem (0xC0951C), addressItem (globalDescriptor (3)) });
    writePageRecord (416, 0xC0A234, 0, 2);
    writeItems (0xC0A234, { addressItem (0xC06EDA), addressItem (globalDescriptor (3)) });
    writePageRecord (420, globalDescriptor (4), 0, 1);

    writeRomText (0xC0563C, factoryResetQuestion);
    writeRomText (0xC0562E, presetResetQuestion);
    writeRomText (0xC0554F, serviceInfo);
    // Placed on the second row by a cursor command, as the screen does not clear the first.
    writeRomText (0xC056B9, std::string ("\x87\x10") + std::string (resettingPresets));
}

// Changes only descriptor bytes 4 to 7, leaving the identifier and limits in bytes 0 to 3.
void SystemRomFixture::nameGlobal (int k, uint32_t nameAddress, std::string_view name, int cell)
{
    writeRomText (nameAddress, name);
    const auto offset = static_cast<uint16_t> (nameAddress - romBaseAddress);
    // The cell keeps five bits (0..31); the name offset goes high byte first.
    const uint8_t bytes[] = { 0, static_cast<uint8_t> (cell & 0x1F), static_cast<uint8_t> (offset >> 8), static_cast<uint8_t> (offset) };
    rom.writeBytes (globalDescriptor (k) + 4, bytes);
}

} // namespace zarquin::test

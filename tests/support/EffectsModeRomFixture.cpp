/*
 * Adds effect descriptors, page records and default parameters to the system ROM built by the base
 * class. Descriptors hold the entries, item lists refer to them by address or to other pages by
 * number, and page records point to the lists. The addresses are fixed by hand, so the pieces must
 * not overlap.
 */
#include "support/EffectsModeRomFixture.h"

#include <array>

namespace zarquin::test
{

EffectsModeRomFixture::EffectsModeRomFixture()
{
    writeListDescriptor (program, 0, 0, 0xC09800, "FX", 0x60, 0xC09810, { "DRY", "REV", "DLY" });
    writeNamedDescriptor (param0, 0, 0, 0, 99, 8, 0xC09820, "P0");
    writeNamedDescriptor (param1, 1, 0, 0, 99, 8, 0xC09824, "P1");
    writeNamedDescriptor (param9, 9, 0, 0, 99, 8, 0xC09828, "P9");

    // Record numbers go in steps of four, so table 144 is record 576. The last argument is the
    // number of items and must match the list written next.
    writePageRecord (4 * 144, 0xC0A300, 0, 2);
    writeItems (0xC0A300, { pageItem (600), pageItem (604) });
    writePageRecord (600, 0xC0A310, 0, 2);
    // The next list starts four bytes on, so a third item here would run into it.
    writeItems (0xC0A310, { addressItem (program), addressItem (param0) });
    writePageRecord (604, 0xC0A314, 0, 2);
    writeItems (0xC0A314, { addressItem (program), addressItem (param1) });
    writePageRecord (4 * 145, 0xC0A320, 0, 1);
    writeItems (0xC0A320, { pageItem (608) });
    writePageRecord (608, 0xC0A330, 0, 2);
    writeItems (0xC0A330, { addressItem (program), addressItem (param9) });

    // Program records: byte 0 the page group, bytes 2..11 the default parameters.
    rom.write8 (0xC1D8E0 + 16 * 2, 1);
    std::array<uint8_t, 10> defaults {};
    for (int p = 1; p <= 2; ++p)
    {
        for (std::size_t i = 0; i < defaults.size(); ++i)
            defaults[i] = static_cast<uint8_t> (10 * p + 1 + static_cast<int> (i));
        rom.writeBytes (0xC1D8E2 + 16 * static_cast<uint32_t> (p), defaults);
    }

    writeNamedDescriptor (0xC06F22, 0, 0, 0, 20, 0, 0xC09830, "S");
    writeNamedDescriptor (0xC06F2A, 0, 0, 0, 255, 16, 0xC09832, "H");
    writeNamedDescriptor (0xC06F32, 0, 0, 0, 255, 21, 0xC09834, "M");
    writeNamedDescriptor (0xC06F3A, 0, 0, 0, 255, 26, 0xC09836, "L");
    writePageRecord (572, 0xC0A340, 0, 4);
    writeItems (0xC0A340, { addressItem (0xC06F22), addressItem (0xC06F2A), addressItem (0xC06F32), addressItem (0xC06F3A) });
}

} // namespace zarquin::test

#include "support/UnitRomFixture.h"

namespace zarquin::test
{

namespace
{
    // Each byte names its bank, sound and position, so a sound read from a wrong place shows.
    SoundRecord patternSound (int bank, int i)
    {
        SoundRecord s {};
        for (std::size_t k = 0; k < s.size(); ++k)
            s[k] = static_cast<uint8_t> (bank * 97 + i * 31 + static_cast<int> (k) * 7 + 1);
        s[soundRecord::flagsOffset] = static_cast<uint8_t> (0xE0 | ((i + bank) & 0x0F));
        return s;
    }

    void writeNamedTail (std::array<uint8_t, 27>& tail, const char* name, uint8_t fill)
    {
        for (std::size_t k = 0; k < tail.size(); ++k)
            tail[k] = static_cast<uint8_t> (fill + k);
        packSoundName (name, tail.data());
    }
}

SoundRecord UnitRomFixture::bank1Sound (int i) { return patternSound (1, i); }
SoundRecord UnitRomFixture::bank2Sound (int i) { return patternSound (2, i); }

uint16_t UnitRomFixture::globalDescriptorId (int k)
{
    // Distinct, and neither consecutive nor a function of the descriptor address.
    return static_cast<uint16_t> (0x2468 + 0x0513 * k);
}

std::array<uint8_t, 18> UnitRomFixture::expectedGlobals()
{
    // Hard defaults 00 00 02 01 01 00 00 00 00 00 00 00 02 00 00 00 00 00, changed by the table below.
    return { 3, 0, 0x40, 0, 1, 1, 0, 0, 0, 0, 1, 0xF0, 2, 0, 0, 0, 0, 1 };
}

std::array<uint8_t, 59> UnitRomFixture::defaultLayerBlock()
{
    std::array<uint8_t, 59> b {};
    for (std::size_t k = 0; k < b.size(); ++k)
        b[k] = static_cast<uint8_t> (0xA0 + k);
    return b;
}

std::array<uint8_t, 27> UnitRomFixture::defaultSoundTail()
{
    std::array<uint8_t, 27> t {};
    writeNamedTail (t, "FACTORY LAYER ZZ", 0x30);
    t[26] = 0xE2;   // three layers, effect 2
    return t;
}

std::array<uint8_t, 170> UnitRomFixture::defaultDrumMap()
{
    std::array<uint8_t, 170> m {};
    for (std::size_t k = 0; k < m.size(); ++k)
        m[k] = static_cast<uint8_t> (0x11 + 3 * k);
    return m;
}

std::array<uint8_t, 27> UnitRomFixture::defaultDrumTail()
{
    std::array<uint8_t, 27> t {};
    writeNamedTail (t, "FACTORY DRUMS ZZ", 0x50);
    t[26] = 0x04;   // a drum kit, effect 4
    return t;
}

std::array<uint8_t, 10> UnitRomFixture::defaultEffectParameters (int program)
{
    std::array<uint8_t, 10> p {};
    for (std::size_t k = 0; k < p.size(); ++k)
        p[k] = static_cast<uint8_t> (0x70 + 0x10 * program + k);
    return p;
}

UnitRomFixture::UnitRomFixture()
{
    for (int i = 0; i < 80; ++i)
        rom.writeFactorySound (i, bank1Sound (i));

    // ROM bank 2: sounds 0-9 in the even bytes from 0xC040F4, 10-19 in the odd bytes from 0xC040F5.
    for (int i = 0; i < 20; ++i)
    {
        const auto sound = bank2Sound (i);
        const uint32_t start = (i < 10 ? 0xC040F4u : 0xC040F5u) + 408u * static_cast<uint32_t> (i % 10);
        for (std::size_t k = 0; k < sound.size(); ++k)
            rom.write8 (start + 2u * static_cast<uint32_t> (k), sound[k]);
    }

    for (int k = 0; k < 18; ++k)
    {
        const uint32_t descriptor = 0xC06DFAu + 8u * static_cast<uint32_t> (k);
        rom.write16 (descriptor, globalDescriptorId (k));
        rom.write8 (descriptor + 2, 0);
        rom.write8 (descriptor + 3, 0x7F);
    }

    struct Entry { int global; uint8_t third, fourth; };
    const Entry table[19] = {
        { 0, 0x07, 0x03 },      // value: the fourth byte
        { 2, 0x00, 0x10 },      // overridden below: the last match wins
        { 3, 0x00, 0x00 },      // switch, hard default 1: 00 00 gives 0
        { 4, 0x01, 0x00 },      // switch: third byte set gives 1
        { 5, 0x00, 0x05 },      // switch: 00 05 gives 1
        { 2, 0x00, 0x40 },
        { 11, 0x05, 0xF0 },     // value taken whole
        { -1, 0x00, 0x77 },     // identifier of no descriptor
        { 10, 0x80, 0x00 },
        { -2, 0x00, 0x66 },     // the identifier decoded as byte 0 << 7 | byte 1 >> 1 of global 13's descriptor
        { -1, 0x01, 0x01 }, { -1, 0x01, 0x01 }, { -1, 0x01, 0x01 }, { -1, 0x01, 0x01 },
        { -1, 0x01, 0x01 }, { -1, 0x01, 0x01 }, { -1, 0x01, 0x01 }, { -1, 0x01, 0x01 },
        { 17, 0x00, 0x09 },     // the nineteenth entry still counts
    };
    for (int e = 0; e < 19; ++e)
    {
        const uint32_t entry = 0xC08084u + 4u * static_cast<uint32_t> (e);
        const auto id13 = globalDescriptorId (13);
        const uint16_t decoded13 = static_cast<uint16_t> (((id13 >> 8) << 7) | ((id13 & 0xFF) >> 1));
        const uint16_t id = table[e].global >= 0 ? globalDescriptorId (table[e].global)
                          : table[e].global == -2 ? decoded13
                                                  : static_cast<uint16_t> (0xFFF0 - e);
        rom.write16 (entry, id);
        rom.write8 (entry + 2, table[e].third);
        rom.write8 (entry + 3, table[e].fourth);
    }

    rom.writeText (0xC06DBA, presetName, false);

    const auto layer = defaultLayerBlock();
    rom.writeBytes (0xC1BD5F, layer);
    const auto tail = defaultSoundTail();
    rom.writeBytes (0xC1BD28, tail);
    const auto drums = defaultDrumMap();
    rom.writeBytes (0xC1BD9A, drums);
    const auto drumTail = defaultDrumTail();
    rom.writeBytes (0xC1BD44, drumTail);

    for (int program : { 0, 3 })
    {
        const auto params = defaultEffectParameters (program);
        rom.writeBytes (0xC1D8E2u + 16u * static_cast<uint32_t> (program), params);
    }
}

} // namespace zarquin::test

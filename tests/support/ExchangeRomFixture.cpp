/*
 * Fills the ROM with the texts, name lists, descriptors and byte tables the tested screens read,
 * and adds two free functions that build and take apart MIDI bytes. The constructor does all the
 * ROM writing through writeText, writeList and writeNamedDescriptor. Callers pass absolute
 * addresses, but the pointers stored in the ROM are 16-bit offsets from romBaseAddress, so a list
 * or name must lie less than 64 KB above it.
 */
#include "support/ExchangeRomFixture.h"


namespace zarquin::test
{

namespace
{
    // Serves both as a descriptor byte and as the high byte of the list record's offset: 't' is
    // 0x74, so reference 0x04 puts its record at offset 0x7404.
    constexpr uint8_t listMarker = 't';
    constexpr uint8_t stringListType = 5;
}

ExchangeRomFixture::ExchangeRomFixture()
{
    // Some texts sit close together: NAME fills 0xC0566D to 0xC05670 and its end byte 0xC05671,
    // directly before LOC at 0xC05672, so a longer word there would collide.
    writeText (0xC055CA, storeQuestion);
    writeText (0xC05664, soundStored);
    writeText (0xC0566D, saveName);
    writeText (0xC05672, saveLocation);
    writeText (0xC05678, soundReceived);
    writeText (0xC056CA, sending);
    writeText (0xC056DB, transferError);
    writeText (0xC05733, romLocation);
    writeText (0xC05747, dumpAll);
    writeText (0xC05750, single);
    writeText (0xC0575A, storeBank);
    writeText (0xC05835, questionHint);
    writeText (0xC05FCE, channelPrefix);

    writeList (0xC07052, 0x00, 0xC09000, bankNames);
    writeList (0xC0701A, 0x04, 0xC09100, stateNames);

    // The store screens: storage (memory or MIDI), then what to store or dump.
    constexpr std::string_view storages[] = { "MEM ", "MIDI" };
    // The four descriptors in the loop share one reference and one list address, so each pass
    // repeats the same list and record bytes and adds only its own descriptor.
    constexpr std::string_view operations[] = { "ONE ", "ALL " };
    writeList (0xC06EFA, 0x08, 0xC09200, storages);
    for (const uint32_t descriptor : { 0xC06F02u, 0xC06F0Au, 0xC06F12u, 0xC06F1Au })
        writeList (descriptor, 0x0C, 0xC09300, operations);

    for (uint32_t i = 0; i < 25; ++i)
        rom.write8 (0xC07C90 + i, static_cast<uint8_t> (i == 3 ? 5 : (i == 5 ? 3 : i)));

    writeText (0xC055DC, presetQuestion);
    writeText (0xC05696, presetNameScreen);
    writeText (0xC06038, presetEdited);
    writeNamedDescriptor (0xC07042, 0xC0F800, presetHeading);
    writeNamedDescriptor (0xC0703A, 0xC0F810, targetHeading);

    // Sixteen characters and the end byte fill 0xC05524 to 0xC05534, right up to the final
    // characters at 0xC05535.
    writeText (0xC05524, greeting);
    rom.writeText (0xC05535, finalCharacters, false);
    rom.writeText (0xC0554C, stageCharacters, false);
    for (int i = 0; i < 16; ++i)
        rom.write8 (0xC0AD9E + static_cast<uint32_t> (i), columnOrder (i));
}

void ExchangeRomFixture::writeNamedDescriptor (uint32_t descriptor, uint32_t nameAddress, std::string_view name)
{
    writeText (nameAddress, name);
    const auto offset = static_cast<uint16_t> (nameAddress - romBaseAddress);
    const uint8_t bytes[] = { 0, 0, 0, 99, 0, 0, static_cast<uint8_t> (offset >> 8), static_cast<uint8_t> (offset & 0xFF) };
    rom.writeBytes (descriptor, bytes);
}

// Ends the text with 0x9F, so n characters occupy n + 1 bytes.
void ExchangeRomFixture::writeText (uint32_t address, std::string_view text)
{
    rom.writeText (address, text, false);
    rom.write8 (address + static_cast<uint32_t> (text.size()), 0x9F);
}

void ExchangeRomFixture::writeList (uint32_t descriptor, uint8_t reference, uint32_t listAddress,
                                    std::span<const std::string_view> names)
{
    // Names of one width packed as 7-bit characters from the first bit of the list (shift 1).
    rom.writeBytes (listAddress, packSevenBitCharacters (names));

    const uint32_t record = romBaseAddress + ((uint32_t { listMarker } << 8) | reference);
    rom.write16 (record, static_cast<uint16_t> (listAddress - romBaseAddress));
    // The width comes from the first name, so the list must not be empty and its names must share
    // one width below 32. Width 4 gives 0x24.
    rom.write8 (record + 2, static_cast<uint8_t> ((1 << 5) | static_cast<int> (names.front().size())));
    rom.write8 (record + 3, static_cast<uint8_t> (names.size()));

    const uint8_t bytes[] = { 0, 0, listMarker, reference, stringListType, 0, 0, 0 };
    rom.writeBytes (descriptor, bytes);
}

std::vector<uint8_t> deviceMessage (uint8_t channel, uint8_t type, std::span<const uint8_t> data, bool withEnd)
{
    std::vector<uint8_t> m { 0xF0, 0x0F, 0x06, 0x00, channel, type };
    for (const auto b : data)
    {
        // High nibble first, which keeps data bytes below 0x80: 0xA5 becomes 0A 05.
        m.push_back (static_cast<uint8_t> (b >> 4));
        m.push_back (static_cast<uint8_t> (b & 0x0F));
    }
    if (withEnd)
        m.push_back (0xF7);
    return m;
}

std::vector<std::vector<uint8_t>> splitMidiStream (std::span<const uint8_t> bytes)
{
    std::vector<std::vector<uint8_t>> messages;
    uint8_t status = 0;
    std::size_t i = 0;
    while (i < bytes.size())
    {
        const auto b = bytes[i];
        if (b == 0xF0)
        {
            std::size_t end = i;
            while (end < bytes.size() && bytes[end] != 0xF7)
                ++end;
            // Steps past the F7 so it belongs to the message; a SysEx without one runs to the end
            // of the input and is kept as it is.
            end = end < bytes.size() ? end + 1 : end;
            messages.emplace_back (bytes.begin() + static_cast<std::ptrdiff_t> (i), bytes.begin() + static_cast<std::ptrdiff_t> (end));
            i = end;
            // SysEx cancels running status, so data bytes after it are dropped until a new status
            // byte arrives.
            status = 0;
            continue;
        }
        if (b >= 0xF8)
        {
            // Leaves status alone: 90 3C 40 F8 3E 40 gives 90 3C 40, then F8, then 90 3E 40.
            messages.push_back ({ b });
            ++i;
            continue;
        }
        if (b >= 0x80)
        {
            status = b;
            ++i;
        }
        if (status == 0)
        {
            ++i;
            continue;
        }
        const auto kind = status & 0xF0;
        // Program change and channel pressure carry one data byte.
        const std::size_t dataBytes = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
        std::vector<uint8_t> m { status };
        for (std::size_t k = 0; k < dataBytes && i < bytes.size() && bytes[i] < 0x80; ++k)
            m.push_back (bytes[i++]);
        messages.push_back (std::move (m));
    }
    return messages;
}

} // namespace zarquin::test

/*
 * Writes single parameter descriptors, lists and lookup tables into a test ROM image and hands the
 * image to the parameter code through makeParameters. The short descriptor writers fill a
 * DescriptorRecord and pass it to the one that lays out the bytes. A list needs two calls,
 * writeListRecord and writeListDescriptor, joined by the same reference.
 */
#include "support/ParameterRomFixture.h"

#include <stdexcept>

namespace zarquin::test
{

void ParameterRomFixture::writeDescriptor (uint32_t address, const DescriptorRecord& r)
{
    const uint8_t bytes[] = { static_cast<uint8_t> (r.id >> 7), static_cast<uint8_t> ((r.id & 0x7F) << 1),
                              r.lowByte, r.highByte, r.typeAndFlags, r.layout,
                              static_cast<uint8_t> (r.nameOffset >> 8), static_cast<uint8_t> (r.nameOffset) };
    rom.writeBytes (address, bytes);
}

void ParameterRomFixture::writeDescriptor (uint32_t address, int type, int low, int high)
{
    DescriptorRecord r;
    // Limits are cut to one byte, so -1 is stored as 0xFF.
    r.lowByte = static_cast<uint8_t> (low);
    r.highByte = static_cast<uint8_t> (high);
    r.typeAndFlags = static_cast<uint8_t> (type);
    writeDescriptor (address, r);
}

void ParameterRomFixture::writeListRecord (uint16_t reference, uint32_t listAddress, int shift, int width, int count)
{
    // Checked before anything is written, so a bad reference leaves the image unchanged.
    if ((reference >> 8) != 't' && (reference >> 8) != 'u')
        throw std::invalid_argument ("list reference must start with 't' or 'u'");

    const uint32_t record = romBaseAddress + reference;
    rom.write16 (record, static_cast<uint16_t> (listAddress - romBaseAddress));
    // The width is masked to 0..31 but the shift is not, so a shift must stay within 0..7 to fit
    // the top three bits.
    rom.write8 (record + 2, static_cast<uint8_t> ((shift << 5) | (width & 0x1F)));
    rom.write8 (record + 3, static_cast<uint8_t> (count));
}

void ParameterRomFixture::writeListDescriptor (uint32_t address, int type, uint16_t reference)
{
    DescriptorRecord r;
    r.lowByte = static_cast<uint8_t> (reference >> 8);
    r.highByte = static_cast<uint8_t> (reference);
    r.typeAndFlags = static_cast<uint8_t> (type);
    writeDescriptor (address, r);
}

void ParameterRomFixture::writeDisplayTable (std::span<const uint8_t> table)
{
    if (table.size() != 256)
        throw std::invalid_argument ("the display table has 256 bytes");
    rom.writeBytes (ui::displayTableAddress, table);
}

void ParameterRomFixture::writeNoteLetters (std::string_view letters)
{
    rom.writeText (ui::noteLetterTableAddress, letters, false);
}

void ParameterRomFixture::writeRomText (uint32_t address, std::string_view text)
{
    rom.writeText (address, text, false);
    rom.write8 (address + static_cast<uint32_t> (text.size()), 0x9F);
}

ui::RomParameters ParameterRomFixture::makeParameters() const
{
    const auto reader = rom.reader();
    // The reader is captured by value because the callback outlives this function's local
    // variable.
    return ui::RomParameters (rom.image(), [reader] (uint32_t address) { return readPlainText (reader, address); });
}

std::string readPlainText (const RomReader& rom, uint32_t address)
{
    std::string text;
    // Without an end byte the text stops after 64 characters.
    for (uint32_t i = 0; i < 64; ++i)
    {
        const auto b = rom.byteAt (uint64_t { address } + i);
        if (b == 0x9F)
            break;
        text += static_cast<char> (b);
    }
    return text;
}

// Each field goes in highest bit first, after the leading zero bits. One leading bit and the value
// 5 in 3 bits give 0101, padded with zeros to the byte 0x50.
std::vector<uint8_t> packBits (int leadingBits, std::initializer_list<BitField> fields)
{
    std::vector<bool> bits (static_cast<std::size_t> (leadingBits), false);
    for (const auto& f : fields)
        for (int i = f.bits - 1; i >= 0; --i)
            bits.push_back (((f.value >> i) & 1u) != 0);

    // Rounds up, so 9 bits take two bytes.
    std::vector<uint8_t> bytes ((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            bytes[i / 8] = static_cast<uint8_t> (bytes[i / 8] | (0x80u >> (i % 8)));
    return bytes;
}

} // namespace zarquin::test

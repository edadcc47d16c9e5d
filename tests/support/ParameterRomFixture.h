#pragma once

#include "support/SyntheticRom.h"
#include "ui/RomParameters.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarquin::test
{

/** One 8-byte parameter descriptor record as the program ROM stores it. */
struct DescriptorRecord
{
    uint16_t id = 0;            ///< written as byte 0 = id >> 7, byte 1 = (id & 0x7F) << 1
    uint8_t lowByte = 0;        ///< byte 2: signed low limit, or 't' / 'u' for a list reference
    uint8_t highByte = 0;       ///< byte 3: high limit, or the low byte of the list reference
    uint8_t typeAndFlags = 0;   ///< byte 4: type in bits 0-4, flags in bits 5-7
    uint8_t layout = 0;         ///< byte 5
    uint16_t nameOffset = 0;    ///< bytes 6-7: name at 0xC00000 + this, 0 for none
};

/**
    A synthetic program ROM with parameter descriptors, string lists, the
    display table and the note letters written where the parameter model
    reads them.
*/
class ParameterRomFixture
{
public:
    SyntheticProgramRom rom;

    void writeDescriptor (uint32_t address, const DescriptorRecord& record);

    /** A descriptor with direct limits and no name. */
    void writeDescriptor (uint32_t address, int type, int low, int high);

    /** The 4-byte list record at 0xC00000 + reference (its high byte 't' or 'u'). */
    void writeListRecord (uint16_t reference, uint32_t listAddress, int shift, int width, int count);

    /** A descriptor whose limits come from the list record at 0xC00000 + reference. */
    void writeListDescriptor (uint32_t address, int type, uint16_t reference);

    /** The 256-byte display table T. */
    void writeDisplayTable (std::span<const uint8_t> table);

    /** The twelve note letters. */
    void writeNoteLetters (std::string_view letters);

    /** A ROM text followed by its 0x9F end byte. */
    void writeRomText (uint32_t address, std::string_view text);

    /** A parameter model on this image whose texts are read by readPlainText. */
    ui::RomParameters makeParameters() const;
};

/**
    A ROM text in its byte form: the bytes up to 0x9F, at most 64. Stands in
    for the display's text reader in tests that use no nested texts.
*/
std::string readPlainText (const RomReader& rom, uint32_t address);

/** A value of a given number of bits for packBits. */
struct BitField
{
    uint32_t value;
    int bits;
};

/** Packs bit fields most significant bit first after leadingBits zero bits; the last byte is zero-filled. */
std::vector<uint8_t> packBits (int leadingBits, std::initializer_list<BitField> fields);

} // namespace zarquin::test

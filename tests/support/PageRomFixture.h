#pragma once

#include "support/ExchangeRomFixture.h"
#include "support/ParameterRomFixture.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace zarquin::test
{

/**
    The exchange ROM (ExchangeRomFixture) plus ROM page records and the
    descriptors they show, for the paged edit modes. The constructor writes
    the sound-editing layout below; tests add their own tables with the
    writers (the image throws when two writes of one byte disagree).

    Sound editing, layered sounds (sub-page record at 0xC07CAA, two sub-pages):
    - sub-page 0, wave group 0 -> table 1: page 100 "GLD=nn  LEV=nnn" (sound
      byte 191, 0..99 at cell 0; layer byte 10, 0..127 at cell 8), page 104
      "PAN=nn" on row 1 (layer byte 11, 0..99);
    - sub-page 0, wave group 1 (waves 10..19) -> table 3: page 112, the text
      "G1" then "WAV=nnn" (the layer's wave byte 54, 0..127, at cell 4);
    - sub-page 1 -> table 2: page 108 "LAY=n" (the layer selection, 0..3);
    - sub-page 0, wave group 2 (waves 20..29) -> table 4: page 116 "W=" (the
      wave within its group, byte 54, redrawing the page), "O=+n" and "S=+nn"
      at cells 6 and 11 (octave and semitone of tuning byte 55) and on row 1
      "L=" with the three layer states ("OFF", "ON ", "SOL"); page 132 the
      actions "DRUM" (the default drum sound) and the envelope defaults (its
      name is whatever the bytes there give).
    Wave groups start at waves 0, 10, 20, ... 110.

    Drum sounds (sub-page record at 0xC07CBE, one sub-page) -> table 5: page 120
    "N=" the drum note (0..127). Note letters "AABCCDDEFFGG" from note 21.
    Envelope defaults (table 31): page 128 "E=n" (0..2) and "P=n" (the preset,
    0..9, selected first); envelope preset 1 is the bytes 1..10.
*/
class PageRomFixture : public ExchangeRomFixture
{
public:
    PageRomFixture();

    /** Unit addresses of the descriptors written for sound editing. */
    static constexpr uint32_t glide = 0xC07130;      ///< sound byte 191
    static constexpr uint32_t level = 0xC07170;      ///< layer byte 10
    static constexpr uint32_t pan = 0xC07178;        ///< layer byte 11
    static constexpr uint32_t wave = 0xC07180;       ///< layer byte 54 (generic, not a wave pair entry)
    static constexpr uint32_t layerSelection = 0xC06E8A;

    static constexpr uint32_t waveInGroup = 0xC0715E;
    static constexpr uint32_t octave = 0xC07196;
    static constexpr uint32_t semitone = 0xC0719E;
    static constexpr uint32_t layerStates = 0xC0713E;
    static constexpr uint32_t drumSoundAction = 0xC07414;
    static constexpr uint32_t envelopeDefaults = 0xC07404;
    static constexpr uint32_t drumNote = 0xC06E92;
    static constexpr uint32_t envelopeChoice = 0xC06EEA;
    static constexpr uint32_t envelopePreset = 0xC06EF2;

    static constexpr int waveGroupTable = 1;
    static constexpr int subPageTable = 2;
    static constexpr int secondGroupTable = 3;
    static constexpr int thirdGroupTable = 4;
    static constexpr int drumTable = 5;

    /** Items of a page list: a page record offset, a table's record, or a descriptor or text address. */
    static constexpr uint16_t pageItem (int recordOffset) noexcept { return static_cast<uint16_t> (0xD926 + recordOffset); }
    static constexpr uint16_t tableItem (int table) noexcept { return pageItem (4 * table); }
    static constexpr uint16_t addressItem (uint32_t unitAddress) noexcept { return static_cast<uint16_t> (unitAddress - romBaseAddress); }

    void writeDescriptor (uint32_t address, const DescriptorRecord& record);

    /** A descriptor with direct limits, its name at nameAddress (written here), at an LCD cell with "=" after the name. */
    void writeNamedDescriptor (uint32_t address, uint16_t id, int type, int low, int high, int cell,
                               uint32_t nameAddress, std::string_view name, uint8_t flags = 0);

    /** The 4-byte page record at an offset from 0xC1BFA4. */
    void writePageRecord (int recordOffset, uint32_t listAddress, int defaultPosition, int count);

    /** 16-bit items from a unit address on. */
    void writeItems (uint32_t address, std::initializer_list<uint16_t> items);

    /** A string-list descriptor of equal-width names; its list record lies at 0xC07400 + reference. */
    void writeListDescriptor (uint32_t address, uint16_t id, int cell, uint32_t nameAddress, std::string_view name,
                              uint8_t reference, uint32_t listAddress, std::initializer_list<std::string_view> values);

    /** A ROM text and its 0x9F end byte. */
    void writeRomText (uint32_t address, std::string_view text);
};

} // namespace zarquin::test

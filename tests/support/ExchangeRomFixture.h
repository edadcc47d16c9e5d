#pragma once

#include "support/UnitRomFixture.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zarquin::test
{

/**
    The unit memory's ROM (UnitRomFixture) plus what the exchange, sound
    selection, preset and power-on screens read: their ROM texts, the
    bank-name, track-state, store and preset-number descriptors, and the remote
    key table. The texts are short words so a test can read them back from the
    LCD.
*/
class ExchangeRomFixture : public UnitRomFixture
{
public:
    ExchangeRomFixture();

    /** The texts written, by the unit address they are read from. */
    static constexpr std::string_view storeQuestion = "STORE?";       // 0xC055CA
    static constexpr std::string_view soundStored = "STORED";         // 0xC05664
    static constexpr std::string_view saveName = "NAME";              // 0xC0566D
    static constexpr std::string_view saveLocation = "LOC";           // 0xC05672
    static constexpr std::string_view soundReceived = "SOUND IN";     // 0xC05678
    static constexpr std::string_view sending = "SENDING";            // 0xC056CA
    static constexpr std::string_view transferError = "SYSEX ERROR";  // 0xC056DB
    static constexpr std::string_view romLocation = "ROM LOCATION";   // 0xC05733
    static constexpr std::string_view dumpAll = "ALL";                // 0xC05747
    static constexpr std::string_view single = "SINGLE";              // 0xC05750
    static constexpr std::string_view storeBank = "BANK";             // 0xC0575A
    static constexpr std::string_view questionHint = "HINT";          // 0xC05835
    static constexpr std::string_view channelPrefix = "CH";           // 0xC05FCE
    static constexpr std::string_view presetQuestion = "KEEP?";       // 0xC055DC
    static constexpr std::string_view presetNameScreen = "PNAME";     // 0xC05696
    static constexpr std::string_view presetEdited = "EDITED";        // 0xC06038
    static constexpr std::string_view presetHeading = "PRESET";       // name of descriptor 0xC07042
    static constexpr std::string_view targetHeading = "TO";           // name of descriptor 0xC0703A

    /** The power-on greeting (16 characters at 0xC05524), the animation's stage and final characters. */
    static constexpr std::string_view greeting = "HELLO UNIT  V1.0";
    static constexpr std::string_view stageCharacters = ".oO";        // 0xC0554C
    static constexpr std::string_view finalCharacters = "0123456789ABCDEF"; // 0xC05535, one per column

    /** The animation's column order at 0xC0AD9E: 5 i mod 16, with high bits that must be ignored. */
    static constexpr uint8_t columnOrder (int i) { return static_cast<uint8_t> (0x30 | (5 * i) % 16); }

    /** Bank names (element 0 RAM, 1 ROM bank 1, 4 ROM bank 2) and track-state names (0 for state 3). */
    static constexpr std::string_view bankNames[5] = { "RAM ", "ROM1", "BNK2", "BNK3", "ROM2" };
    static constexpr std::string_view stateNames[2] = { "OFF", "ON " };

    /** The panel button code whose remote key table entry is 5 (the table is the identity otherwise). */
    static constexpr int buttonOfRemoteKey5 = 3;

private:
    void writeText (uint32_t address, std::string_view text);
    void writeList (uint32_t descriptor, uint8_t reference, uint32_t listAddress, std::span<const std::string_view> names);
    void writeNamedDescriptor (uint32_t descriptor, uint32_t nameAddress, std::string_view name);
};

/** A device message F0 0F 06 00 channel type, the data as nibbles, then F7 unless withEnd is false. */
std::vector<uint8_t> deviceMessage (uint8_t channel, uint8_t type, std::span<const uint8_t> data, bool withEnd = true);

/**
    Splits a MIDI byte stream into messages as a receiver would: SysEx from F0
    to F7, channel messages with running status, real-time bytes alone.
*/
std::vector<std::vector<uint8_t>> splitMidiStream (std::span<const uint8_t> bytes);

} // namespace zarquin::test

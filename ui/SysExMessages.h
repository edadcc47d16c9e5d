#pragma once

#include "ui/UnitMemory.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zarquin::ui
{

class Ui;

/** The type byte of the unit's device messages. */
enum class SysExType : uint8_t
{
    command = 0,
    acknowledge = 1,
    sound = 2,          ///< 204 data bytes
    allSounds = 3,      ///< 16320 data bytes
    preset = 4,         ///< entry header + preset entry
    bankImage = 5       ///< the bank image
};

constexpr uint8_t sysExStart = 0xF0;
constexpr uint8_t sysExEnd = 0xF7;
constexpr uint8_t manufacturerId = 0x0F;
constexpr uint8_t deviceFamily = 0x06;

/** Size of a preset entry as the unit sends and stores it. */
constexpr std::size_t presetEntrySize = 168;

constexpr std::size_t allSoundsSize = 80 * 204;
constexpr std::size_t bankImageSize = 17977;
constexpr std::size_t bankImageSecondBlock = 4308;      ///< where the preset entries' block starts

/** Unit addresses of the texts and the table the exchange reads. */
constexpr uint32_t remoteKeyTableAddress = 0xC07C90;    ///< 25 bytes: the remote key of each panel button code
constexpr int remoteKeyTableSize = 25;
constexpr uint32_t soundReceivedText = 0xC05678;

/** The data of the whole-bank store announcement: its first block's length and the 80 entries. */
constexpr std::array<uint8_t, 6> bankAnnouncement { 0x07, 0x00, 0x00, 0x10, 0xD4, 0x50 };

/** A device message F0 0F 06 00 c t, each data byte as its high and low nibble, F7. */
std::vector<uint8_t> makeSysExMessage (const Ui& ui, SysExType type, std::span<const uint8_t> data);

/** The sound message: the edit buffer when edited, else sound 0 (fromStore) or the current track's sound. */
std::vector<uint8_t> makeSoundMessage (const Ui& ui, bool fromStore);

/** All 80 RAM sounds in one message. */
std::vector<uint8_t> makeAllSoundsMessage (const Ui& ui);

using PresetEntry = std::array<uint8_t, presetEntrySize>;

/**
    A preset in its stored form. flagBytes holds the flag byte of each track;
    currentEntry forces byte 30 to 0x78 whatever the number.
*/
PresetEntry makePresetEntry (int number, const PresetRecord& preset,
                             const std::array<uint8_t, presetTrackCount>& flagBytes, bool currentEntry);

/** The preset held by an entry (its name, blocks, selected tracks and effect). */
PresetRecord parsePresetEntry (std::span<const uint8_t, presetEntrySize> entry);

/** The header sent before preset i's entry: 48 bytes, or 54 for presets 70..79. */
std::vector<uint8_t> makeEntryHeader (int index);

/** The bank image of the unit's 80 presets: always bankImageSize bytes. */
std::vector<uint8_t> makeBankImage (const Ui& ui);

/**
    Takes the presets out of a bank image whose second block starts at base:
    a preset whose offset or entry lies (partly) outside the data stays as it was.
*/
void applyBankImagePresets (Ui& ui, std::span<const uint8_t> data, std::size_t base);

/** The current preset's entry as a store sends it; reloads the live preset afterwards. */
PresetEntry makeCurrentPresetEntry (Ui& ui);

} // namespace zarquin::ui

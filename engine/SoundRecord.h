#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zarquin
{

/**
    A sound of the unit as it stores it: 204 bytes, shared by the engine, the
    unit controller and the plug-in shell.

    Bytes 0-176 hold three 59-byte layer blocks when any of bits 5-7 of byte
    203 is set, otherwise a drum key map of 17 ten-byte entries; 177-190 the
    16-character name packed as 7-bit characters; 191 glide time; 192 cut-off
    rate; 193-202 the effect parameters; 203 the effect number (bits 0-4) and
    the three layer-on bits (5, 6, 7).
*/
constexpr std::size_t soundRecordSize = 204;
using SoundRecord = std::array<uint8_t, soundRecordSize>;

namespace soundRecord
{
    constexpr std::size_t layerBlockSize = 59;
    constexpr std::size_t layerCount = 3;
    constexpr std::size_t keyMapEntrySize = 10;
    constexpr std::size_t keyMapEntryCount = 17;
    constexpr std::size_t nameOffset = 177;
    constexpr std::size_t nameBytes = 14;
    constexpr std::size_t nameLength = 16;
    constexpr std::size_t glideTimeOffset = 191;
    constexpr std::size_t cutOffRateOffset = 192;
    constexpr std::size_t effectParametersOffset = 193;
    constexpr std::size_t effectParameterCount = 10;
    constexpr std::size_t flagsOffset = 203;

    constexpr uint8_t effectNumberMask = 0x1F;
    constexpr uint8_t layerBitsMask = 0xE0;

    /** Offset of layer block n (0-2) within the record. */
    constexpr std::size_t layerOffset (std::size_t layer) noexcept { return layer * layerBlockSize; }

    /** Bit of byte 203 that switches layer n (0-2) on. */
    constexpr uint8_t layerBit (std::size_t layer) noexcept { return static_cast<uint8_t> (0x20u << layer); }

    /** A record with no layer bit set is a drum kit. */
    constexpr bool isDrumKit (const uint8_t* record) noexcept { return (record[flagsOffset] & layerBitsMask) == 0; }
}

/** Number of factory sounds in the program ROM. */
constexpr int factorySoundCount = 80;

/**
    Unit address of byte j of factory sound k (0-79). Sounds 0-39 lie in the
    upper ROM half (even image offsets), 40-79 in the lower half, each byte two
    addresses apart.
*/
constexpr uint32_t factorySoundByteAddress (int sound, int byteIndex) noexcept
{
    const auto j = static_cast<uint32_t> (byteIndex);
    return sound < 40 ? 0xC00134u + 408u * static_cast<uint32_t> (sound) + 2u * j
                      : 0xC00135u + 408u * static_cast<uint32_t> (sound - 40) + 2u * j;
}

} // namespace zarquin

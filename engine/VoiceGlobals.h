#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zarquin
{

/** Where the engine finds its settings in a 209-byte GlobalRecord. */
namespace globalRecord
{
    constexpr std::size_t size = 209;

    constexpr std::size_t midiMode = 0;
    constexpr std::size_t baseChannel = 1;
    constexpr std::size_t controllersOn = 2;
    constexpr std::size_t programChangesOn = 3;
    constexpr std::size_t layeringRespectsEnable = 4;
    constexpr std::size_t masterFineTune = 5;
    constexpr std::size_t bendRange = 6;
    constexpr std::size_t controllerCopyTrack = 7;
    constexpr std::size_t programChangeTrack = 8;
    constexpr std::size_t layeringFirstTrack = 9;
    constexpr std::size_t layeringGroupHigh = 10;
    constexpr std::size_t selectedCount = 11;
    constexpr std::size_t selectedTracks = 12;      ///< 16 bytes
    constexpr std::size_t blockSettings = 28;       ///< seventeen blocks of blockSettingsSize bytes
    constexpr std::size_t blockSettingsSize = 10;
    constexpr std::size_t effectProgram = 198;
    constexpr std::size_t effectParameters = 199;   ///< 10 bytes
}

/** The unit-wide settings that a GlobalRecord gives the voice engine; all 0 until the first record. */
struct VoiceGlobals
{
    int16_t masterFineTune = 0;         ///< 1/128 semitone
    uint8_t bendRange = 0;
    uint8_t midiMode = 0;
    uint8_t baseChannel = 0;
    uint8_t controllersOn = 0;
    uint8_t programChangesOn = 0;
    uint8_t layeringRespectsEnable = 0;
    uint8_t controllerCopyTrack = 0;
    uint8_t programChangeTrack = 0;
    std::array<uint8_t, 16> selectedTracks {};
    int32_t selectedCount = 0;
    uint8_t layeringFirstTrack = 0;
    uint8_t layeringGroupHigh = 0;

    /** Takes bytes 0-27 of a GlobalRecord; values out of range become the nearest or the default, tracks above 16 are dropped. */
    void takeRecord (std::span<const uint8_t, globalRecord::size> record) noexcept;
};

} // namespace zarquin

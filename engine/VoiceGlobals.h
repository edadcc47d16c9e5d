#pragma once

#include <array>
#include <cstdint>

namespace zarquin
{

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
};

} // namespace zarquin

#pragma once

#include "ui/UnitMemory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zarquin
{

/**
    The unit-wide MIDI settings, selected tracks, per-track settings and effect program, handed
    from the unit thread to the audio thread through the global queue. A byte record of exactly
    209 bytes; two records are equal when all bytes are.
*/
struct GlobalRecord
{
    static constexpr std::size_t size = 209;

    static constexpr std::size_t midiModeOffset = 0;
    static constexpr std::size_t baseChannelOffset = 1;
    static constexpr std::size_t controllersToTracksOffset = 2;
    static constexpr std::size_t programChangesToTracksOffset = 3;
    static constexpr std::size_t layeringRespectsEnableOffset = 4;
    static constexpr std::size_t masterFineTuneOffset = 5;
    static constexpr std::size_t bendRangeOffset = 6;
    static constexpr std::size_t firstSelectedTrackOffset = 7;
    static constexpr std::size_t currentTrackOffset = 8;
    static constexpr std::size_t constantOneOffset = 9;
    static constexpr std::size_t constantZeroOffset = 10;
    static constexpr std::size_t selectedCountOffset = 11;
    static constexpr std::size_t selectedTracksOffset = 12;
    static constexpr std::size_t maxSelectedTracks = 16;
    static constexpr std::size_t trackBlocksOffset = 28;    ///< one block per track slot, slot 0 (the global slot) first
    static constexpr std::size_t trackBlockSize = 10;
    static constexpr std::size_t effectProgramOffset = 198;
    static constexpr std::size_t effectParamsOffset = 199;

    /** Builds the record from the unit controller's memory: all bytes 0, then filled from its fields. */
    static GlobalRecord fromMemory (const ui::UnitMemory& memory) noexcept;

    /** Builds the 10-byte engine block of one track slot into `out`. */
    static void buildTrackBlock (const ui::TrackSlot& slot, uint8_t* out) noexcept;

    std::array<uint8_t, size> bytes {};

    bool operator== (const GlobalRecord&) const = default;
};

static_assert (sizeof (GlobalRecord) == 209);
static_assert (std::is_trivially_copyable_v<GlobalRecord> && std::is_standard_layout_v<GlobalRecord>);
static_assert (GlobalRecord::trackBlocksOffset + ui::trackSlotsInMemory * GlobalRecord::trackBlockSize
                   == GlobalRecord::effectProgramOffset);
static_assert (GlobalRecord::effectParamsOffset + ui::effectParameterCount == GlobalRecord::size);

} // namespace zarquin

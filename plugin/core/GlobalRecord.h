#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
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
    static constexpr std::size_t trackBlocksOffset = 28;
    static constexpr std::size_t trackBlockSize = 10;
    static constexpr std::size_t trackSlotCount = 17;
    static constexpr std::size_t effectProgramOffset = 198;
    static constexpr std::size_t effectParamsOffset = 199;
    static constexpr std::size_t effectParamCount = 10;

    /** Sizes of the unit controller's fields that `build` reads. */
    static constexpr std::size_t globalsSize = 18;
    static constexpr std::size_t trackSlotSize = 36;

    /** The unit controller's memory fields that a record is built from. */
    struct Source
    {
        const uint8_t* globals = nullptr;                   ///< 18 global setting bytes
        std::span<const uint8_t> selectedTracks;            ///< any length; at most 16 are copied
        int32_t currentTrack = 1;
        std::array<const uint8_t*, trackSlotCount> trackSlots {}; ///< each slot's 36 bytes; slot 0 the global slot
        uint8_t effectProgram = 0;
        const uint8_t* effectParams = nullptr;               ///< 10 bytes
    };

    /** Builds the record: all bytes 0, then filled from the source fields. */
    static GlobalRecord build (const Source& source) noexcept;

    /** Builds the 10-byte engine block of one 36-byte track slot into `out`. */
    static void buildTrackBlock (const uint8_t* slot, uint8_t* out) noexcept;

    std::array<uint8_t, size> bytes {};

    bool operator== (const GlobalRecord&) const = default;
};

static_assert (sizeof (GlobalRecord) == 209);
static_assert (std::is_trivially_copyable_v<GlobalRecord> && std::is_standard_layout_v<GlobalRecord>);
static_assert (GlobalRecord::trackBlocksOffset + GlobalRecord::trackSlotCount * GlobalRecord::trackBlockSize
                   == GlobalRecord::effectProgramOffset);

} // namespace zarquin

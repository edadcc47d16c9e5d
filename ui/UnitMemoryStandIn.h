#pragma once

// STAND-IN: the smallest part of UnitMemory that the Ui core needs, until the
// real class lands on main. Delete this file and include ui/UnitMemory.h.

#include "engine/SoundRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zarquin::ui
{

/** Settings of one track: block A (0..15), block B (16..31), then four flag bytes. */
struct TrackSlot
{
    static constexpr std::size_t size = 36;
    static constexpr std::size_t blockA = 0;
    static constexpr std::size_t blockB = 16;
    static constexpr std::size_t playsEditBuffer = 32;
    static constexpr std::size_t layering = 35;

    std::array<uint8_t, size> bytes {};

    uint8_t& operator[] (std::size_t i) noexcept { return bytes[i]; }
    uint8_t operator[] (std::size_t i) const noexcept { return bytes[i]; }
};

/** Stand-in for the unit memory: only the fields and calls the Ui core uses. */
class UnitMemory
{
public:
    explicit UnitMemory (std::span<const uint8_t>) { resetToDefaults(); }

    void resetToDefaults()
    {
        for (auto& slot : tracks)
            slot.bytes.fill (0);
        editBuffer.fill (0);
        soundEdited = false;
        currentTrack = 1;
        presetEdited = false;
        effectProgram = 0;
        effectParams.fill (0);
        selectedTracks = { 1 };
        soloMask = 0;
    }

    /** The stand-in takes no blob. */
    bool loadState (std::span<const uint8_t>) { return false; }

    SoundRecord& soundForTrack (int slot) noexcept
    {
        const auto index = static_cast<std::size_t> (slot < 0 ? 0 : (slot > 16 ? 16 : slot));
        return tracks[index][TrackSlot::playsEditBuffer] != 0 ? editBuffer : ramSound;
    }

    SoundRecord editBuffer {};
    bool soundEdited = false;
    std::array<TrackSlot, 17> tracks {};
    int32_t currentTrack = 1;
    bool presetEdited = false;
    uint8_t effectProgram = 0;
    std::array<uint8_t, 10> effectParams {};
    std::vector<uint8_t> selectedTracks { 1 };
    uint8_t soloMask = 0;

    /** Stands for the RAM sound every track plays. */
    SoundRecord ramSound {};
};

} // namespace zarquin::ui

#pragma once

#include "engine/SoundRecord.h"
#include "ui/UnitMemory.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zarquin
{

/**
    One track's sound, handed from the unit thread to the audio thread through the track queue.
    A plain value of 212 bytes, copied whole.
*/
struct TrackRecord
{
    /** Track number 1..16. */
    int32_t track = 0;

    /** Bank x 100 + sound number + 1, or 0 while the track plays the sound edit buffer. */
    int32_t location = 0;

    /** The sound the track plays, byte for byte as the unit controller holds it. */
    SoundRecord sound {};

    /**
        The location of the sound that a track slot selects: 0 when the slot plays the edit
        buffer, otherwise the bank x 100 + sound number + 1 of the block in effect (block B).
    */
    static int32_t locationOfSlot (const ui::TrackSlot& slot) noexcept
    {
        using ui::TrackSlot;

        if (slot[TrackSlot::playsEditBuffer] != 0)
            return 0;

        return static_cast<int32_t> (slot[TrackSlot::blockB + ui::trackBlock::bank]) * 100
             + static_cast<int32_t> (slot[TrackSlot::blockB + ui::trackBlock::soundNumber]) + 1;
    }
};

static_assert (sizeof (TrackRecord) == 212);
static_assert (offsetof (TrackRecord, track) == 0);
static_assert (offsetof (TrackRecord, location) == 4);
static_assert (offsetof (TrackRecord, sound) == 8);
static_assert (std::is_trivially_copyable_v<TrackRecord> && std::is_standard_layout_v<TrackRecord>);

} // namespace zarquin

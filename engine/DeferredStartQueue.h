#pragma once

#include <array>
#include <cstdint>

namespace zarquin
{

/** A layer start waiting for its delay (or for the note-off). */
struct DeferredLayerStart
{
    int64_t dueTick = 0;                ///< -1: at the note-off
    int32_t track = 0;
    int32_t sourceBlock = 0;
    int32_t layer = 0;
    int32_t velocity = 0;               ///< bit 0 replaced by startEvenIfReleased
    int32_t key = 0;
    int32_t serial = 0;
    uint8_t keyHeld = 1;
    uint8_t startEvenIfReleased = 0;
    uint8_t startAtNoteOff = 0;
};

/**
    The layer starts that wait for their delay or for their note's note-off,
    up to 64, in the order they were made. Taking starts out keeps the order of
    the rest. Fixed storage: nothing allocates. Audio thread only.
*/
class DeferredStartQueue
{
public:
    static constexpr int capacity = 64;

    /** Starts taken out of the queue, to be run by the caller. */
    using Batch = std::array<DeferredLayerStart, capacity>;

    int size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    void clear() noexcept { count = 0; }

    /** Appends a start; false (and nothing appended) when 64 are waiting. */
    bool push (const DeferredLayerStart& start) noexcept;

    /** Moves the timed starts due at a tick count into due, in their order; returns how many. */
    int takeDue (int64_t tick, Batch& due) noexcept;

    /**
        The note-off of a note serial: of its starts, those that start even if
        released stay, no longer held; those that start at the note-off are
        moved into atNoteOff (their count is returned); the others are dropped.
    */
    int takeAtNoteOff (int32_t serial, Batch& atNoteOff) noexcept;

private:
    Batch starts {};
    int32_t count = 0;
};

} // namespace zarquin

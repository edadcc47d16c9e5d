/*
 * Keeps waiting layer starts in a fixed array, oldest first. Both take methods walk it once, copy
 * out what must run and close the gaps in place.
 */
#include "engine/DeferredStartQueue.h"

namespace zarquin
{

bool DeferredStartQueue::push (const DeferredLayerStart& start) noexcept
{
    if (count >= capacity)
        return false;
    starts[static_cast<std::size_t> (count++)] = start;
    return true;
}

int DeferredStartQueue::takeDue (int64_t tick, Batch& due) noexcept
{
    int dueCount = 0;
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& d = starts[static_cast<std::size_t> (i)];
        // A dueTick of -1 fails the first test, so starts waiting for a note-off are not released
        // by time.
        if (d.dueTick >= 0 && d.dueTick <= tick)
            due[static_cast<std::size_t> (dueCount++)] = d;
        else
            starts[static_cast<std::size_t> (kept++)] = d;
    }
    count = kept;
    return dueCount;
}

int DeferredStartQueue::takeAtNoteOff (int32_t serial, Batch& atNoteOff) noexcept
{
    int taken = 0;
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        // This is a copy because keyHeld may change before it is stored back.
        auto d = starts[static_cast<std::size_t> (i)];
        if (d.serial == serial && d.keyHeld != 0)
        {
            // Tested first, so this flag wins over startAtNoteOff.
            if (d.startEvenIfReleased != 0)
            {
                d.keyHeld = 0;
            }
            else
            {
                if (d.startAtNoteOff != 0)
                    atNoteOff[static_cast<std::size_t> (taken++)] = d;
                continue;
            }
        }
        starts[static_cast<std::size_t> (kept++)] = d;
    }
    count = kept;
    return taken;
}

} // namespace zarquin

#include "engine/TrackBlock.h"

namespace zarquin
{

bool TrackBlock::pushHeldNote (uint8_t key, int32_t serial) noexcept
{
    if (heldNoteCount >= maxHeldNotes)
        return false;
    for (int i = heldNoteCount; i > 0; --i)
        heldNotes[static_cast<std::size_t> (i)] = heldNotes[static_cast<std::size_t> (i - 1)];
    heldNotes[0] = { key, serial };
    ++heldNoteCount;
    return true;
}

bool TrackBlock::removeHeldNote (uint8_t key, int32_t& serial) noexcept
{
    for (int i = 0; i < heldNoteCount; ++i)
    {
        if (heldNotes[static_cast<std::size_t> (i)].key != key)
            continue;
        serial = heldNotes[static_cast<std::size_t> (i)].serial;
        for (int j = i + 1; j < heldNoteCount; ++j)
            heldNotes[static_cast<std::size_t> (j - 1)] = heldNotes[static_cast<std::size_t> (j)];
        --heldNoteCount;
        return true;
    }
    return false;
}

} // namespace zarquin

/*
 * Keeps the per-track state that notes, controllers and global settings change. Held notes form a
 * packed array with the newest at index 0, and pushing and removing shift entries to keep it so.
 * Settings and controllers are stored as plain values for others to read.
 */
#include "engine/TrackBlock.h"

namespace zarquin
{

bool TrackBlock::pushHeldNote (uint8_t key, int32_t serial) noexcept
{
    if (heldNoteCount >= maxHeldNotes)
        return false;
    // Shifts from the oldest end, so that no entry is overwritten before it is copied.
    for (int i = heldNoteCount; i > 0; --i)
        heldNotes[static_cast<std::size_t> (i)] = heldNotes[static_cast<std::size_t> (i - 1)];
    heldNotes[0] = { key, serial };
    ++heldNoteCount;
    return true;
}

bool TrackBlock::removeHeldNote (uint8_t key, int32_t& serial) noexcept
{
    // Searching from the front releases the newest note when a key is held twice. When the key is
    // absent, serial keeps the caller's value.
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

void TrackBlock::takeSettings (std::span<const uint8_t, 10> q) noexcept
{
    midiChannel = q[0];
    // For q[1] = 0x60 the status is 2, so the block plays no notes, and the pressure mode is 1.
    status = static_cast<uint8_t> ((q[1] >> 4) & 3);
    pressureMode = static_cast<uint8_t> (q[1] >> 6);
    sustainActs = q[2] != 0 ? 1 : 0;
    lowKey = q[3];
    highKey = q[4];
    transpose = static_cast<int8_t> (q[5]);
    volume = q[6];
    pan = q[7];
    outputSelect = q[8];
    layeringEnabled = q[9] != 0 ? 1 : 0;
}

void TrackBlock::setController (int controller, uint8_t value) noexcept
{
    switch (controller)
    {
        case 1:  modWheel = value; break;
        case 4:  footController = value; break;
        case 7:  volumeController = value; break;
        case 64: sustain = value; break;
        case 66: sostenuto = value; break;
        case 71: cc71 = value; break;
        // Centred on 64: values 0, 64 and 127 give -64, 0 and 63.
        case 72: releaseOffset = static_cast<int8_t> (value - 64); break;
        default: break;
    }
}

void TrackBlock::takeControllersOf (const TrackBlock& other) noexcept
{
    // CC 71, the release offset, the pressures and the held notes stay this block's own.
    pitchBend = other.pitchBend;
    modWheel = other.modWheel;
    reservedController = other.reservedController;
    footController = other.footController;
    volumeController = other.volumeController;
    sustain = other.sustain;
    sostenuto = other.sostenuto;
}

} // namespace zarquin

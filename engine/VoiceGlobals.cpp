/*
 * Decodes the settings bytes of a record into the engine's fields, replacing most bad values with
 * usable ones so that later code need not check them; baseChannel and layeringFirstTrack are taken
 * as they come.
 */
#include "engine/VoiceGlobals.h"

namespace zarquin
{

void VoiceGlobals::takeRecord (std::span<const uint8_t, globalRecord::size> r) noexcept
{
    midiMode = r[globalRecord::midiMode] <= 4 ? r[globalRecord::midiMode] : 0;
    baseChannel = r[globalRecord::baseChannel];
    controllersOn = r[globalRecord::controllersOn] != 0 ? 1 : 0;
    programChangesOn = r[globalRecord::programChangesOn] != 0 ? 1 : 0;
    layeringRespectsEnable = r[globalRecord::layeringRespectsEnable] != 0 ? 1 : 0;
    // The byte is signed: 0xF6 gives -10.
    masterFineTune = static_cast<int8_t> (r[globalRecord::masterFineTune]);
    bendRange = r[globalRecord::bendRange] > 24 ? 24 : r[globalRecord::bendRange];
    controllerCopyTrack = r[globalRecord::controllerCopyTrack] > 16 ? 1 : r[globalRecord::controllerCopyTrack];
    programChangeTrack = r[globalRecord::programChangeTrack] > 16 ? 1 : r[globalRecord::programChangeTrack];
    layeringFirstTrack = r[globalRecord::layeringFirstTrack];
    layeringGroupHigh = r[globalRecord::layeringGroupHigh] != 0 ? 1 : 0;

    selectedCount = 0;
    const int listed = r[globalRecord::selectedCount] > 16 ? 16 : r[globalRecord::selectedCount];
    for (int i = 0; i < listed; ++i)
    {
        // Kept tracks close up: 3, 20, 5 is stored as 3, 5 with a count of 2. Entries beyond the
        // count may be left from an earlier record, so readers must stop at selectedCount.
        const uint8_t t = r[globalRecord::selectedTracks + static_cast<std::size_t> (i)];
        if (t <= 16)
            selectedTracks[static_cast<std::size_t> (selectedCount++)] = t;
    }
}

} // namespace zarquin

/*
 * Flattens the unit's memory into the fixed byte layout whose offsets the header names. fromMemory
 * starts from a zeroed record, copies the settings and the selection, calls buildTrackBlock once
 * per track slot, then adds the effect program and its parameters. Nothing is kept between calls,
 * so the result depends on the memory passed in alone.
 */
#include "plugin/core/GlobalRecord.h"

#include <algorithm>

namespace zarquin
{

// Writes exactly ten bytes, so `out` needs that much room. Pressure mode 2 with state 1 gives ((2
// << 2) | 1) << 4 = 0x90 in byte 1.
void GlobalRecord::buildTrackBlock (const ui::TrackSlot& slot, uint8_t* out) noexcept
{
    using ui::TrackSlot;
    namespace field = ui::trackBlock;

    out[0] = slot[TrackSlot::blockA + field::channel];
    // Track state in bits 4-5, pressure mode in bits 6-7 (both 0..3 in a sane slot).
    out[1] = static_cast<uint8_t> ((((slot[TrackSlot::blockA + field::pressureMode] << 2) | slot[TrackSlot::blockA + field::state]) << 4) & 0xFF);
    out[2] = slot[TrackSlot::blockB + field::sustain];
    out[3] = slot[TrackSlot::blockA + field::lowKey];
    out[4] = slot[TrackSlot::blockA + field::highKey];
    out[5] = slot[TrackSlot::blockA + field::transpose];
    out[6] = slot[TrackSlot::blockB + field::volume];
    out[7] = slot[TrackSlot::blockB + field::pan];
    out[8] = slot[TrackSlot::blockA + field::output];
    out[9] = slot[TrackSlot::layering];
}

GlobalRecord GlobalRecord::fromMemory (const ui::UnitMemory& memory) noexcept
{
    namespace setting = ui::globalSetting;

    GlobalRecord record;
    auto& b = record.bytes;
    const auto& g = memory.globals;
    const auto& selected = memory.selectedTracks;

    b[midiModeOffset] = g[setting::midiMode];
    b[baseChannelOffset] = g[setting::baseChannel];
    b[controllersToTracksOffset] = g[setting::controllersToTracks];
    b[programChangesToTracksOffset] = g[setting::programChangesToTracks];
    b[layeringRespectsEnableOffset] = g[setting::layeringRespectsEnable];
    b[masterFineTuneOffset] = g[setting::masterFineTune];
    b[bendRangeOffset] = g[setting::bendRange];
    b[firstSelectedTrackOffset] = selected.empty() ? 0 : selected.front();
    b[currentTrackOffset] = static_cast<uint8_t> (memory.currentTrack & 0xFF);
    b[constantOneOffset] = 1;
    b[constantZeroOffset] = 0;

    // The cap ends the list at 12 + 16 = 28, where the track blocks start; without it a longer
    // selection would run into them.
    const auto count = std::min (selected.size(), maxSelectedTracks);
    b[selectedCountOffset] = static_cast<uint8_t> (count);
    std::copy_n (selected.begin(), count, b.begin() + selectedTracksOffset);

    // Slot 3, for example, lands at 28 + 10 * 3 = 58.
    for (std::size_t s = 0; s < memory.tracks.size(); ++s)
        buildTrackBlock (memory.tracks[s], b.data() + trackBlocksOffset + trackBlockSize * s);

    b[effectProgramOffset] = memory.effectProgram;
    std::copy (memory.effectParams.begin(), memory.effectParams.end(), b.begin() + effectParamsOffset);
    return record;
}

} // namespace zarquin

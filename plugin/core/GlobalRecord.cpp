#include "plugin/core/GlobalRecord.h"

#include <algorithm>

namespace zarquin
{

void GlobalRecord::buildTrackBlock (const uint8_t* slot, uint8_t* out) noexcept
{
    out[0] = slot[12];
    // Track state in bits 4-5, pressure mode in bits 6-7 (both 0..3 in a sane slot).
    out[1] = static_cast<uint8_t> ((((slot[11] << 2) | slot[10]) << 4) & 0xFF);
    out[2] = slot[23];
    out[3] = slot[13];
    out[4] = slot[14];
    out[5] = slot[15];
    out[6] = slot[19];
    out[7] = slot[20];
    out[8] = slot[9];
    out[9] = slot[35];
}

GlobalRecord GlobalRecord::build (const Source& source) noexcept
{
    GlobalRecord record;
    auto& b = record.bytes;
    const auto* g = source.globals;

    b[midiModeOffset] = g[1];
    b[baseChannelOffset] = g[0];
    b[controllersToTracksOffset] = g[3];
    b[programChangesToTracksOffset] = g[4];
    b[layeringRespectsEnableOffset] = g[8];
    b[masterFineTuneOffset] = g[11];
    b[bendRangeOffset] = g[12];
    b[firstSelectedTrackOffset] = source.selectedTracks.empty() ? 0 : source.selectedTracks[0];
    b[currentTrackOffset] = static_cast<uint8_t> (source.currentTrack & 0xFF);
    b[constantOneOffset] = 1;
    b[constantZeroOffset] = 0;

    const auto count = std::min (source.selectedTracks.size(), maxSelectedTracks);
    b[selectedCountOffset] = static_cast<uint8_t> (count);
    std::copy_n (source.selectedTracks.begin(), count, b.begin() + selectedTracksOffset);

    for (std::size_t s = 0; s < trackSlotCount; ++s)
        buildTrackBlock (source.trackSlots[s], b.data() + trackBlocksOffset + trackBlockSize * s);

    b[effectProgramOffset] = source.effectProgram;
    std::copy_n (source.effectParams, effectParamCount, b.begin() + effectParamsOffset);
    return record;
}

} // namespace zarquin

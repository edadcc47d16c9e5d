#pragma once

#include "engine/TrackBlock.h"
#include "engine/VoiceRecord.h"
#include "engine/VoiceRomTables.h"

#include <cstdint>

namespace zarquin
{

/**
    What a voice update works from: the sixteen modulation sources, the
    effective pressure, the filter coefficients and the volume targets of
    layer and drum voices. Reads the voice, its blocks and the ROM tables, and
    keeps one value of its own: the CC 71 value of the voice being updated,
    which the firmware holds once for all voices. Audio thread only.
*/
class VoiceModulation
{
public:
    /** Volume targets: register values x 256. */
    struct Volumes
    {
        uint16_t left = 0;
        uint16_t right = 0;
    };

    /** The tables and the blocks must outlive the modulation. */
    VoiceModulation (const VoiceRomTables& romTables, const TrackBlocks& trackBlocks) noexcept : tables (romTables), blocks (trackBlocks) {}

    /** Before a voice's update: its track's CC 71 becomes modulation source 8. */
    void takeCc71Of (const TrackBlock& track) noexcept { cc71Value = track.cc71 * 256; }

    /** Modulation source 0-15 of a voice (15: none, 0). */
    int16_t source (const VoiceRecord& vr, int source) const noexcept;

    /**
        The voice's effective pressure from its pressure mode; withHold lets a
        sustained or sostenuto-held voice keep its highest pressure and lets the
        held pressure of the others fall by 4 per update.
    */
    void updatePressure (VoiceRecord& vr, bool withHold) const noexcept;

    /** The two filter coefficient targets (x 16) of a layer voice. */
    void filterTargets (const VoiceRecord& vr, uint16_t& filter1, uint16_t& filter2) const noexcept;

    Volumes layerVolume (const VoiceRecord& vr) const noexcept;
    Volumes drumVolume (const VoiceRecord& vr) const noexcept;

private:
    const TrackBlock& block (int b) const noexcept { return blocks[static_cast<std::size_t> (b < 0 ? 0 : (b > 16 ? 16 : b))]; }
    uint16_t filterCoefficient (const VoiceRecord& vr, int depth, int source, int offset, int cutoff, int tableOffset) const noexcept;

    const VoiceRomTables& tables;
    const TrackBlocks& blocks;
    int32_t cc71Value = 0;
};

} // namespace zarquin

/*
 * Walks two unit memories in a fixed order and returns at the first mismatch, so a failing test
 * can name the place. Later differences stay unreported until the earlier one is gone. A field
 * added to UnitMemory needs its own line here, or a difference in it goes unnoticed.
 */
#include "support/UnitMemoryComparison.h"

namespace zarquin::test
{

std::string firstDifference (const ui::UnitMemory& a, const ui::UnitMemory& b, bool includeUnsaved)
{
    using ui::TrackSlot;

    if (a.globals != b.globals) return "globals";
    // The index runs to a's size and is used on b as well, so both must hold as many sounds.
    for (std::size_t i = 0; i < a.sounds.size(); ++i)
        if (a.sounds[i] != b.sounds[i]) return "sounds[" + std::to_string (i) + "]";
    if (a.editBuffer != b.editBuffer) return "editBuffer";
    if (a.soundEdited != b.soundEdited) return "soundEdited";
    // Slots are compared byte by byte to give an exact place, such as "tracks[3] byte 7". The
    // layering byte is passed over unless includeUnsaved is set, as it would differ after a save
    // and reload without being an error.
    for (std::size_t i = 0; i < a.tracks.size(); ++i)
        for (std::size_t k = 0; k < TrackSlot::size; ++k)
            if ((k != TrackSlot::layering || includeUnsaved) && a.tracks[i][k] != b.tracks[i][k])
                return "tracks[" + std::to_string (i) + "] byte " + std::to_string (k);
    if (a.currentTrack != b.currentTrack) return "currentTrack";
    for (std::size_t i = 0; i < a.presets.size(); ++i)
        if (a.presets[i] != b.presets[i]) return "presets[" + std::to_string (i) + "]";
    if (a.presetBuffer != b.presetBuffer) return "presetBuffer";
    if (a.presetBackup != b.presetBackup) return "presetBackup";
    if (a.currentPreset != b.currentPreset) return "currentPreset";
    if (a.presetEdited != b.presetEdited) return "presetEdited";
    if (a.effectProgram != b.effectProgram) return "effectProgram";
    if (a.effectParams != b.effectParams) return "effectParams";
    if (a.selectedTracks != b.selectedTracks) return "selectedTracks";
    if (a.pagePositions != b.pagePositions) return "pagePositions";
    if (a.entryPositions != b.entryPositions) return "entryPositions";
    if (a.soundSubPage != b.soundSubPage) return "soundSubPage";
    if (a.trackSubPage != b.trackSubPage) return "trackSubPage";
    if (a.wavePageTable != b.wavePageTable) return "wavePageTable";
    if (a.soundLayer != b.soundLayer) return "soundLayer";
    if (a.drumRange != b.drumRange) return "drumRange";
    if (a.drumNote != b.drumNote) return "drumNote";
    if (a.layerMemory != b.layerMemory) return "layerMemory";
    if (a.soloMask != b.soloMask) return "soloMask";
    if (a.soloSavedBits != b.soloSavedBits) return "soloSavedBits";
    if (a.namedValues != b.namedValues) return "namedValues";

    // Checked last, so a difference in saved state is reported ahead of one in these.
    if (includeUnsaved)
    {
        if (a.noteActivity != b.noteActivity) return "noteActivity";
        if (a.romBank1 != b.romBank1) return "romBank1";
        if (a.romBank2 != b.romBank2) return "romBank2";
    }
    // An empty string means that no compared field differs.
    return {};
}

} // namespace zarquin::test

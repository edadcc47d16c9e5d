/*
 * Moves preset data between the stored presets, the live preset, the track slots and the compare
 * backup. Loading fills the live preset and tracks 1..8 first, then chooses the playing tracks,
 * and sends MIDI last, because the senders read the slots and the selection. Two track lists are
 * kept apart: the live preset's own list and the memory's list of selected tracks. They are made
 * equal by applyPresetTracks, but may differ while the base mode works on a single track.
 */
#include "ui/PresetControl.h"

#include "ui/Ui.h"

#include <algorithm>
#include <climits>

namespace zarquin::ui
{

namespace
{
    constexpr std::size_t slotState = TrackSlot::blockA + trackBlock::state;

    /** Work the display does not show: loading a preset delays the next key repeat by this much. */
    constexpr int presetLoadTicks = 25;

    /** The tracks of a list that a preset can hold (1..8), in order. */
    std::vector<uint8_t> presetTracksOf (const std::vector<uint8_t>& tracks)
    {
        // Order and duplicates are kept: {0, 5, 12, 3} gives {5, 3}.
        std::vector<uint8_t> chosen;
        for (const auto t : tracks)
            if (t >= 1 && t <= presetTrackCount)
                chosen.push_back (t);
        return chosen;
    }

    std::vector<uint8_t> presetTracksOrFirst (const std::vector<uint8_t>& tracks)
    {
        auto chosen = presetTracksOf (tracks);
        // loadPreset takes the front of this list once it is applied, so the list must not be
        // empty.
        if (chosen.empty())
            chosen.push_back (1);
        return chosen;
    }

    /** Copies slot bytes 0..32 (both blocks, and whether the track plays the edit buffer) of eight slots. */
    void copyTracks (std::array<TrackSlot, trackSlotsInMemory>& tracks, std::size_t firstFrom, std::size_t firstTo)
    {
        // The source and target ranges, slots 1..8 and 9..16, do not overlap. Slot bytes after
        // playsEditBuffer are left alone.
        for (std::size_t t = 0; t < presetTrackCount; ++t)
            std::copy_n (tracks[firstFrom + t].bytes.begin(), TrackSlot::playsEditBuffer + 1, tracks[firstTo + t].bytes.begin());
    }
}

void PresetControl::takePresetSettings (const PresetRecord& preset)
{
    auto& memory = ui.memory;
    auto& live = memory.presetBuffer;
    live.selectedTracks = presetTracksOrFirst (preset.selectedTracks);
    live.effectProgram = preset.effectProgram;
    live.effectParams = preset.effectParams;
    memory.effectProgram = preset.effectProgram;
    memory.effectParams = preset.effectParams;

    // Every track may get another sound.
    ui.endSoundEdit();
    for (std::size_t t = 1; t <= presetTrackCount; ++t)
    {
        auto& slot = memory.tracks[t];
        // A preset holds one block per track, numbered from 0, so track 1 takes blocks[0]; blocks
        // A and B both start as copies of it.
        slot.setBlock (TrackSlot::blockA, preset.blocks[t - 1]);
        slot.setBlock (TrackSlot::blockB, preset.blocks[t - 1]);
    }
}

void PresetControl::loadPreset (int n)
{
    auto& memory = ui.memory;
    if (n < 0 || n >= presetCount)
        return;

    // Lowering the old delay first makes the sum saturate at INT32_MAX instead of overflowing.
    ui.extraDelay = std::min (ui.extraDelay, INT32_MAX - presetLoadTicks) + presetLoadTicks;
    memory.currentPreset = n;

    const auto& preset = memory.presets[static_cast<std::size_t> (n)];
    memory.presetBuffer.name = preset.name;
    takePresetSettings (preset);

    if (! ui.singleTrackBase())
    {
        applyPresetTracks();
        ui.setCurrentTrack (memory.selectedTracks.front());
    }
    else
    {
        // The preset's own track list stays in the live preset, although only the current track is
        // selected.
        ui.selectCurrentTrackOnly();
    }

    ui.midiOutput.sendAllTrackSettings();
}

void PresetControl::applyPresetTracks()
{
    ui.memory.selectedTracks = ui.memory.presetBuffer.selectedTracks;
    ui.memory.updateLayering();
}

void PresetControl::backupPreset()
{
    auto& memory = ui.memory;
    auto& backup = memory.presetBackup;
    backup.name = memory.presetBuffer.name;
    // Saves the tracks that play now, not the live preset's list; the two can differ in a
    // single-track base mode.
    backup.selectedTracks = memory.selectedTracks;
    backup.effectProgram = memory.presetBuffer.effectProgram;
    backup.effectParams = memory.presetBuffer.effectParams;

    copyTracks (memory.tracks, 1, 1 + presetTrackCount);
}

void PresetControl::restorePreset()
{
    auto& memory = ui.memory;
    auto& live = memory.presetBuffer;
    const auto& backup = memory.presetBackup;
    live.name = backup.name;
    live.effectProgram = backup.effectProgram;
    live.effectParams = backup.effectParams;

    // The slots come back before the sound edit resumes, since their last copied byte tells
    // whether a track plays the edit buffer.
    copyTracks (memory.tracks, 1 + presetTrackCount, 1);

    memory.effectProgram = live.effectProgram;
    memory.effectParams = live.effectParams;
    ui.resumeSoundEditAfterCompare();

    // A backup without tracks (the blank one of a reset, or one a state blob left so) would
    // leave no track to play: the tracks that play now stay.
    auto tracks = presetTracksOf (backup.selectedTracks);
    if (tracks.empty())
        tracks = ui.singleTrackBase() ? memory.selectedTracks : live.selectedTracks;

    if (! ui.singleTrackBase())
    {
        live.selectedTracks = tracks;
        applyPresetTracks();
    }
    else
    {
        // Here only the selection is restored; the live preset's list is left unchanged.
        memory.selectedTracks = tracks;
        memory.updateLayering();
    }
}

void PresetControl::toggleTrackState()
{
    auto& memory = ui.memory;
    memory.presetEdited = true;
    auto& slot = memory.currentSlot();

    if (memory.tracksHaveStates())
    {
        // States 0 and 1 become 3, and anything higher becomes 1. Both blocks get the same state.
        const auto state = static_cast<uint8_t> (slot[slotState] < 2 ? 3 : 1);
        slot[slotState] = state;
        slot[TrackSlot::blockB + trackBlock::state] = state;
        return;
    }

    if (ui.baseMode != TopLevelMode::presetMode)
        return;

    auto& selected = memory.presetBuffer.selectedTracks;
    const auto track = static_cast<uint8_t> (memory.currentTrack);
    const auto found = std::find (selected.begin(), selected.end(), track);
    if (found == selected.end())
    {
        selected.push_back (track);
        // Keeps the list ascending, so its front is the lowest track.
        std::sort (selected.begin(), selected.end());
    }
    else if (selected.size() > 1)
    {
        // The last remaining track cannot be removed: with {3}, toggling track 3 leaves {3}.
        selected.erase (found);
    }
    applyPresetTracks();
}

} // namespace zarquin::ui

/*
 * Reacts to MIDI note and program change messages on behalf of the user interface.
 * noteActivityListener keeps note counters, and programChangeListener turns a program number into
 * a sound, bank, preset or mode change, depending on the global settings. Where tracks have their
 * own channels it hands the message to trackProgramChange, which edits that track's slot. They
 * work on the shared UnitMemory and then let the current top-level mode update, unless an overlay
 * is open.
 */
#include "ui/MidiListeners.h"

#include "ui/Ui.h"

#include <algorithm>

namespace zarquin::ui
{

namespace
{
    constexpr int programPresetMode = 122;
    constexpr int programTakeEffect = 123;
    constexpr int programFirstBank = 124;

    /** The first track 1..8 on a channel; 0 for none. */
    int trackOfChannel (const UnitMemory& memory, int channel) noexcept
    {
        // Only block A's channel counts, and the lowest track wins when several share a channel.
        for (int t = 1; t <= presetTrackCount; ++t)
            if (memory.tracks[static_cast<std::size_t> (t)][TrackSlot::blockA + trackBlock::channel] == channel)
                return t;
        return 0;
    }

    void selectTracksAfterChange (Ui& ui)
    {
        if (! ui.singleTrackBase())
            ui.presetControl.applyPresetTracks();
        else
            ui.selectCurrentTrackOnly();
    }

    void notifyCurrentMode (Ui& ui)
    {
        if (ui.overlayCount() == 0)
            if (auto* mode = ui.topLevelMode (ui.currentMode))
                mode->memoryChanged (ui);
    }
}

void noteActivityListener (Ui& ui, const uint8_t* m, int n)
{
    if (m == nullptr || n < 3 || m[0] < 0x80 || m[0] > 0x9F || ui.startingUp)
        return;

    auto& memory = ui.memory;
    const int mode = memory.globals[globalSetting::midiMode];
    const int base = memory.globals[globalSetting::baseChannel];
    const int channel = m[0] & 0x0F;

    // -1 drops the message, 0 is the counter shared by modes 0, 1 and 3, and 1..8 count for a
    // single track.
    int slot = -1;
    // Mode 3 takes eight channels from the base up, wrapping at 16: with base 12, channel 2 gives
    // 6 and counts, while channel 5 gives 9 and does not. Adding 16 is needed because % keeps the
    // sign of a negative difference.
    if (mode == 0)
        slot = 0;
    else if (mode == 1)
        slot = channel == base ? 0 : -1;
    else if (mode == 3)
        slot = ((channel - base) % 16 + 16) % 16 < 8 ? 0 : -1;
    else
        slot = trackOfChannel (memory, channel) > 0 ? trackOfChannel (memory, channel) : -1;

    if (slot < 0)
        return;

    auto& count = memory.noteActivity[static_cast<std::size_t> (slot)];
    // In MIDI a note-on with velocity 0 is a note-off, so it lowers the count.
    const bool noteOn = (m[0] & 0xF0) == 0x90 && m[2] > 0;
    if (noteOn)
        count = static_cast<uint8_t> (std::min (255, count + 1));
    else
        count = static_cast<uint8_t> (std::max (0, count - 1));

    const int current = ui.currentMode;
    if (ui.overlayCount() == 0 && (current == TopLevelMode::selectSound || current == TopLevelMode::editTrack || current == TopLevelMode::presetMode))
        if (auto* screen = ui.topLevelMode (current))
            screen->refresh (ui);
}

void programChangeListener (Ui& ui, const uint8_t* m, int n)
{
    auto& memory = ui.memory;
    if (m == nullptr || n < 2 || (m[0] & 0xF0) != 0xC0 || memory.globals[globalSetting::programChangesToTracks] == 0)
        return;

    const int program = m[1];
    if (program >= 100 && program <= 121)
        return;

    const int mode = memory.globals[globalSetting::midiMode];
    const int channel = m[0] & 0x0F;

    // A track on this channel takes the message alone; without a match the message may still act
    // through the base channel below.
    if (memory.perTrackChannels())
    {
        if (const int track = trackOfChannel (memory, channel); track > 0)
        {
            trackProgramChange (ui, track, program);
            return;
        }
    }
    if (mode != 0 && channel != memory.globals[globalSetting::baseChannel])
        return;

    if (ui.singleMode)
    {
        auto& slot = memory.currentSlot();
        bool assigned = false;

        if (program == programPresetMode)
        {
            ui.selectMode (TopLevelMode::presetMode);
            return;
        }
        // Below 100 the sound number changes and the bank stays; 124 and 125 pick bank 0 or 1 and
        // keep the number.
        if (program < 100)
        {
            ui.assignSound (slot[TrackSlot::blockB + trackBlock::bank], program);
            assigned = true;
        }
        else if (program == programFirstBank || program == programFirstBank + 1)
        {
            ui.assignSound (program - programFirstBank, slot[TrackSlot::blockB + trackBlock::soundNumber]);
            assigned = true;
        }

        if (assigned)
        {
            slot[TrackSlot::blockA + trackBlock::channel] = 0;
            slot[TrackSlot::blockB + trackBlock::channel] = 0;
            selectTracksAfterChange (ui);
        }
    }
    else
    {
        if (program >= programFirstBank)
        {
            ui.selectMode (TopLevelMode::selectSound);
            return;
        }
        if (program < presetCount && memory.globals[globalSetting::programChangesLoadPresets] != 0)
        {
            ui.presetControl.loadPreset (program);
            // Cleared after loadPreset so that the flag ends up false whatever the load did to it.
            memory.presetEdited = false;
        }
    }

    notifyCurrentMode (ui);
}

void trackProgramChange (Ui& ui, int track, int program)
{
    if (track < 1 || track > presetTrackCount)
        return;

    auto& memory = ui.memory;
    auto& slot = memory.tracks[static_cast<std::size_t> (track)];

    if (program == programPresetMode)
        return;
    // Arms the next sound change on this track, which then also loads the new sound's effect and
    // uses up the flag.
    if (program == programTakeEffect)
    {
        slot[TrackSlot::programTakesEffect] = 1;
        return;
    }

    int p = program;
    if (p >= programFirstBank)
    {
        // The bank is remembered for later changes and applied at once to the current sound
        // number. Numbers from 80 up do not depend on the bank, so for them only the remembered
        // value changes.
        slot[TrackSlot::programChangeBank] = static_cast<uint8_t> (p - programFirstBank);
        p = slot[TrackSlot::blockB + trackBlock::soundNumber];
        if (p >= 80)
            return;
    }

    const bool taken = slot[TrackSlot::programTakesEffect] != 0;
    slot[TrackSlot::programTakesEffect] = 0;
    // Programs 126 and 127 store 2 and 3, which fall back to bank 0 here.
    const auto bank = static_cast<uint8_t> (slot[TrackSlot::programChangeBank] < 2 ? slot[TrackSlot::programChangeBank] : 0);

    slot[TrackSlot::blockB + trackBlock::soundNumber] = static_cast<uint8_t> (p);
    slot[TrackSlot::blockA + trackBlock::soundNumber] = static_cast<uint8_t> (p);
    slot[TrackSlot::blockB + trackBlock::bank] = bank;
    slot[TrackSlot::blockA + trackBlock::bank] = bank;
    ui.stopPlayingEditBuffer (track);
    for (auto k = trackBlock::bankSelect; k <= trackBlock::program; ++k)
        slot[TrackSlot::blockA + k] = slot[TrackSlot::blockB + k];
    memory.presetEdited = true;
    slot[TrackSlot::layering] = slot.playsNotes() ? 1 : 0;

    if (taken)
    {
        slot[TrackSlot::blockA + trackBlock::output] = 4;
        slot[TrackSlot::blockB + trackBlock::output] = 4;
        // Read only after the new bank and number are in the slot, so that the effect comes from
        // the new sound.
        ui.loadEffectSettings (memory.soundForTrack (track));
        ui.applyEffectSettings();
    }

    selectTracksAfterChange (ui);

    if (track == memory.currentTrack)
        notifyCurrentMode (ui);
}

} // namespace zarquin::ui

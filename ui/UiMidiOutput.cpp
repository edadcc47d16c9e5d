// The Ui's MIDI side: the senders, the per-track settings, the held notes and
// the forwarding of incoming channel messages, with the preset and track
// operations that go with them.
#include "ui/Ui.h"

#include <algorithm>

namespace zarquin::ui
{

namespace
{
    // Controller numbers as assigned by the MIDI standard; the ones named only by number are sent
    // and matched purely by that number.
    constexpr int controllerBankSelect = 0;
    constexpr int controllerBankSelectLow = 32;
    constexpr int controllerModulation = 1;
    constexpr int controllerFoot = 4;
    constexpr int controllerVolume = 7;
    constexpr int controllerAlternative72 = 18;
    constexpr int controllerSustain = 64;
    constexpr int controllerSostenuto = 66;
    constexpr int controller71 = 71;
    constexpr int controller72 = 72;
    constexpr int controllerAllNotesOff = 123;

    /** Slot bytes the senders read; block A from 0, block B from 16. */
    constexpr std::size_t slotState = TrackSlot::blockA + trackBlock::state;
    constexpr std::size_t slotPressureMode = TrackSlot::blockA + trackBlock::pressureMode;
    constexpr std::size_t slotChannel = TrackSlot::blockA + trackBlock::channel;
    constexpr std::size_t slotLowKey = TrackSlot::blockA + trackBlock::lowKey;
    constexpr std::size_t slotHighKey = TrackSlot::blockA + trackBlock::highKey;
    constexpr std::size_t slotTranspose = TrackSlot::blockA + trackBlock::transpose;
    constexpr std::size_t slotBankSelect = TrackSlot::blockB + trackBlock::bankSelect;
    constexpr std::size_t slotVolume = TrackSlot::blockB + trackBlock::volume;
    constexpr std::size_t slotController71 = TrackSlot::blockB + trackBlock::controller71;
    constexpr std::size_t slotController72 = TrackSlot::blockB + trackBlock::controller72;
    constexpr std::size_t slotSustain = TrackSlot::blockB + trackBlock::sustain;
    constexpr std::size_t slotProgram = TrackSlot::blockB + trackBlock::program;


    /** Anything the unit sends after a status byte is a 7-bit data byte. */
    uint8_t dataByte (int value) noexcept { return static_cast<uint8_t> (value & 0x7F); }

    /** Controller 72 travels as controller 18 offset by 64, saturating at 127. */
    uint8_t offsetController72 (int value) noexcept { return static_cast<uint8_t> (std::min (127, value + 64)); }

    /** The incoming volume scaled by the track's volume (16641 / 2^21 is about 1 / 127^2). */
    uint8_t scaledVolume (int trackVolume, int value) noexcept
    {
        // Full scale stays full scale (127 and 127 give 127), while a track volume of 64 with an
        // incoming 64 gives 32. The minimum matters for a stored track volume above 127, which
        // could otherwise leave the 7-bit range.
        return static_cast<uint8_t> (std::min<int64_t> (127, (int64_t { trackVolume } * value * 16641) >> 21));
    }

    // States 0 and 2 let a track send over MIDI. This one test gates both sendTrackSettings and
    // forwardToTracks, so a track in another state gets neither settings nor forwarded messages.
    bool sendsSettings (const TrackSlot& slot) noexcept
    {
        return slot[slotState] == 0 || slot[slotState] == 2;
    }

    // Guards the indexing of memory.tracks. It accepts slot 0 and the backup slots too, not just
    // tracks 1 to 8.
    bool isValidSlot (int track) noexcept { return track >= 0 && track < trackSlotsInMemory; }

    /** The tracks of a list that a preset can hold (1..8), in order. */
    std::vector<uint8_t> presetTracksOf (const std::vector<uint8_t>& tracks)
    {
        std::vector<uint8_t> chosen;
        for (const auto t : tracks)
            if (t >= 1 && t <= presetTrackCount)
                chosen.push_back (t);
        return chosen;
    }

    // The result is never empty, which loadPreset relies on when it takes the front of the
    // selection.
    std::vector<uint8_t> presetTracksOrFirst (const std::vector<uint8_t>& tracks)
    {
        auto chosen = presetTracksOf (tracks);
        if (chosen.empty())
            chosen.push_back (1);
        return chosen;
    }
}

//==============================================================================
void Ui::appendMidi (std::span<const uint8_t> bytes, bool keepsRunningStatus)
{
    auto& area = systemArea();
    if (midiOutput.size() + bytes.size() > midiOutputLimit)
    {
        // Pending output is dropped whole rather than cut, so no partial message remains. The
        // running status goes with it, because the status byte it refers to may have been among
        // the dropped bytes.
        midiOutput.clear();
        area.runningStatus = 0;
    }
    // A block longer than the limit does not fit even in an empty buffer, so it is not queued at
    // all.
    if (bytes.size() > midiOutputLimit)
        return;

    midiOutput.insert (midiOutput.end(), bytes.begin(), bytes.end());
    if (! keepsRunningStatus)
        area.runningStatus = 0;
}

// Queues one channel message with running status: the status byte is left out when it equals the
// last one queued. Volume 100 and then modulation 0 on the first channel go out as B0 07 64 01 00.
// The room check counts the status byte even if it is then omitted.
void Ui::appendChannelMessage (uint8_t status, std::initializer_list<uint8_t> data)
{
    auto& area = systemArea();
    if (midiOutput.size() + 1 + data.size() > midiOutputLimit)
    {
        midiOutput.clear();
        area.runningStatus = 0;
    }
    if (status != area.runningStatus)
    {
        midiOutput.push_back (status);
        area.runningStatus = status;
    }
    // Masking keeps bit 7 clear; a receiver would take a data byte with that bit set for a new
    // status byte.
    for (const auto b : data)
        midiOutput.push_back (dataByte (b));
}

MidiBytes Ui::takeMidiOutput()
{
    // The clear is needed because a moved-from vector has no guaranteed content. Running status
    // carries on across calls, so the next batch may begin with data bytes and batches must be
    // transmitted in the order they are taken.
    auto bytes = std::move (midiOutput);
    midiOutput.clear();
    return bytes;
}

void Ui::sendMidi (std::span<const uint8_t> bytes)
{
    // Arbitrary bytes may contain a status of their own, so the next channel message is made to
    // carry its status byte again.
    appendMidi (bytes, false);
}

// Sends any message with a single data byte; forwardToTracks also uses it for channel pressure
// (0xD0). Only a real program change (0xC0) is noted in the program cache.
void Ui::sendProgramChange (uint8_t status, uint8_t value)
{
    appendChannelMessage (status, { value });
    if ((status & 0xF0) == 0xC0)
        systemArea().programCache[status & 0x0F] = dataByte (value);
}

void Ui::sendController (uint8_t status, uint8_t controller, uint8_t value)
{
    // Goes out unconditionally, even if the value repeats; sendControllerIfChanged is the variant
    // that suppresses repeats.
    appendChannelMessage (status, { controller, value });
}

void Ui::sendControllerIfChanged (int channel, int controller, int value)
{
    // The masks keep both indices inside the cache of 16 channels by 128 controllers. It is held
    // by reference, so the assignment below updates the cache itself.
    auto& cached = systemArea().controllerCache[static_cast<std::size_t> (channel & 0x0F)][static_cast<std::size_t> (controller & 0x7F)];
    const auto v = dataByte (value);
    if (cached == v)
        return;
    cached = v;
    sendController (static_cast<uint8_t> (0xB0 | (channel & 0x0F)), dataByte (controller), v);
}

// Sends a 0 unless the cache already holds one. The range check has to come before the call, as
// the mask there would fold 128 to 0 and reset bank select instead.
void Ui::resetController (int channel, int controller)
{
    // A controller number outside 0..127 names no controller and cannot be sent.
    if (controller < 0 || controller > 127)
        return;
    sendControllerIfChanged (channel, controller, 0);
}

// Sends a track's stored settings on its own channel. Bank select goes before the program change
// because a MIDI receiver applies the bank with the next program change; the other controllers
// follow the new program.
void Ui::sendTrackSettings (int track)
{
    if (! isValidSlot (track))
        return;

    const auto& slot = memory.tracks[static_cast<std::size_t> (track)];
    const int c = slot[slotChannel] & 0x0F;
    const auto status = static_cast<uint8_t> (0xB0 | c);

    if (! sendsSettings (slot))
        return;

    const bool controllersOn = memory.globals[globalSetting::controllersToTracks] != 0;
    if (controllersOn)
    {
        resetController (c, controllerBankSelect);
        sendControllerIfChanged (c, controllerBankSelectLow, slot[slotBankSelect]);
    }

    if (memory.globals[globalSetting::programChangesToTracks] != 0)
        sendProgramChange (static_cast<uint8_t> (0xC0 | c), slot[slotProgram]);

    if (! controllersOn)
        return;

    // Bit 7 of the stored byte picks the form: 0x8A sends controller 18 with value 10, every time,
    // while 0x0A sends controller 72 with value 74, and only when that differs from the cache.
    if ((slot[slotController72] & 0x80) != 0)
        sendController (status, controllerAlternative72, dataByte (slot[slotController72]));
    else
        sendControllerIfChanged (c, controller72, offsetController72 (slot[slotController72]));

    sendControllerIfChanged (c, controller71, slot[slotController71]);
    resetController (c, controllerSostenuto);
    // The pedal is reset only on tracks that take sustain, the same condition under which
    // forwardToTracks passes it on.
    if (slot[slotSustain] != 0)
        resetController (c, controllerSustain);
    sendControllerIfChanged (c, controllerVolume, slot[slotVolume]);
    resetController (c, controllerFoot);
    // The controller number is a global setting; one outside 0 to 127 makes this step do nothing.
    resetController (c, memory.globals[globalSetting::resetController]);
    resetController (c, controllerModulation);
}

void Ui::sendSelectedTrackSettings()
{
    // Walking the track numbers instead of the list sends in ascending order, once per track even
    // if the list repeats one, and skips entries outside 1 to 8.
    for (int t = 1; t <= presetTrackCount; ++t)
        if (std::find (memory.selectedTracks.begin(), memory.selectedTracks.end(), t) != memory.selectedTracks.end())
            sendTrackSettings (t);
}

void Ui::sendAllTrackSettings()
{
    // Where tracks share a channel, the last one sent decides its program. Counting down leaves
    // the lowest track in force, then the second pass lets selected tracks override: with tracks 2
    // and 5 on one channel and only 5 selected, 5's program stands.
    for (int t = presetTrackCount; t >= 1; --t)
        sendTrackSettings (t);
    sendSelectedTrackSettings();
}

//==============================================================================
void Ui::handleMidiMessage (const uint8_t* message, int length)
{
    if (message == nullptr || length <= 0)
        return;

    EntryScope scope (*this);
    // The size is read again on each pass and the handler is copied before the call, so a handler
    // may add to the list while it runs.
    for (std::size_t i = 0; i < midiInputHandlers.size(); ++i)
        if (auto handler = midiInputHandlers[i])
            handler (*this, message, length);
}

void Ui::releaseHeldNotes()
{
    // The pairs stay held while their note-offs are fed back, so that the
    // forwarding sees them as held and lets the note-offs through to the tracks.
    auto& area = systemArea();
    // Iterates over a copy, because the note-offs fed back below can reach midiInput, which erases
    // from the held list.
    const auto notes = area.heldNotes;
    const int outChannel = memory.tracks[0][slotChannel] & 0x0F;

    // Releases the newest note first. Each gets a note-off on slot 0's channel, then one fed back
    // on the channel it arrived on, both with release velocity 64.
    for (auto pair = notes.rbegin(); pair != notes.rend(); ++pair)
    {
        appendChannelMessage (static_cast<uint8_t> (0x80 | outChannel), { pair->second, 64 });
        const uint8_t noteOff[] = { static_cast<uint8_t> (0x80 | (pair->first & 0x0F)), pair->second, 64 };
        handleMidiMessage (noteOff, 3);
    }
    systemArea().heldNotes.clear();
}

void Ui::midiInput (const uint8_t* m, int n)
{
    // Accepts channel messages only: a status from 0x80 to 0xEF with at least one data byte.
    // System messages and bare data bytes are ignored.
    if (m == nullptr || n < 2 || m[0] < 0x80 || m[0] > 0xEF)
        return;

    auto& area = systemArea();
    const int mode = memory.globals[globalSetting::midiMode];
    const uint8_t channel = m[0] & 0x0F;
    const bool baseChannel = channel == memory.globals[globalSetting::baseChannel];
    // MIDI mode 0 listens on every channel; the other modes listen on the base channel alone.
    const bool inChannel = mode == 0 || baseChannel;
    const std::pair<uint8_t, uint8_t> note { channel, m[1] };
    // Taken before the held list changes below, since a note-off removes its own entry and
    // forwardToTracks must know whether the note was held.
    const bool wasHeld = std::find (area.heldNotes.begin(), area.heldNotes.end(), note) != area.heldNotes.end();

    if (memory.globals[globalSetting::forwardToTracks] != 0 && inChannel)
        forwardToTracks (m, n, wasHeld);

    if (n < 3 || (mode != 0 && ! baseChannel))
        return;

    const auto kind = m[0] & 0xF0;
    if (kind == 0x80 || kind == 0x90)
    {
        auto& notes = systemArea().heldNotes;
        // Removing first means a repeated note-on moves the note to the newest place instead of
        // holding it twice. A note-on with velocity 0 is a note-off by the MIDI standard and is
        // only removed.
        notes.erase (std::remove (notes.begin(), notes.end(), note), notes.end());
        if (kind == 0x90 && m[2] > 0)
            notes.push_back (note);
    }
    else if (kind == 0xB0 && m[1] == controllerAllNotesOff && memory.globals[globalSetting::releaseOnAllNotesOff] != 0 && mode != 0)
    {
        // This feeds note-offs back in while the current message is still being handled. They are
        // status 0x80, so they cannot trigger another release.
        releaseHeldNotes();
    }
}

// Sends one incoming message to each selected track that may send, rewritten to that track's
// channel and filtered by its settings. The wasHeld flag matters for note-offs only.
void Ui::forwardToTracks (const uint8_t* m, int n, bool wasHeld)
{
    if (m == nullptr || n < 2)
        return;

    const auto kind = m[0] & 0xF0;
    const bool controllersOn = memory.globals[globalSetting::controllersToTracks] != 0;
    const auto tracks = memory.selectedTracks;     // a send never changes the selection, but stay safe

    for (const auto t : tracks)
    {
        if (! isValidSlot (t))
            continue;
        const auto& slot = memory.tracks[t];
        if (! sendsSettings (slot))
            continue;

        const int c = slot[slotChannel] & 0x0F;
        switch (kind)
        {
            case 0xB0:
            {
                if (! controllersOn || n < 3)
                    break;
                const auto controller = dataByte (m[1]);
                const auto v = dataByte (m[2]);
                const auto status = static_cast<uint8_t> (0xB0 | c);
                if (controller == controllerVolume)
                    sendController (status, controllerVolume, scaledVolume (slot[slotVolume], v));
                else if (controller == controllerSustain)
                {
                    // A track with its sustain setting off swallows the pedal instead of falling
                    // through to the general case.
                    if (slot[slotSustain] != 0)
                        sendController (status, controllerSustain, v);
                }
                else if (controller == controller72)
                    sendController (status, controllerAlternative72, offsetController72 (v));
                else
                    sendController (status, controller, v);
                break;
            }
            case 0xC0:
                if (memory.globals[globalSetting::programChangesToTracks] != 0)
                    sendProgramChange (static_cast<uint8_t> (0xC0 | c), dataByte (m[1]));
                break;
            case 0xD0:
                // Channel pressure reaches only tracks whose pressure mode is 2, whether or not
                // controllers are enabled.
                if (slot[slotPressureMode] == 2)
                    sendProgramChange (static_cast<uint8_t> (0xD0 | c), dataByte (m[1]));
                break;
            case 0xE0:
                if (controllersOn && n >= 3)
                    appendChannelMessage (static_cast<uint8_t> (0xE0 | c), { m[1], m[2] });
                break;
            case 0x80:
            case 0x90:
            {
                // The key range includes both ends and is compared with the key as played, before
                // transposition.
                if (n < 3 || m[1] < slot[slotLowKey] || m[1] > slot[slotHighKey])
                    break;
                const bool noteOn = kind == 0x90 && m[2] > 0;
                // A note-off for a note that is not held goes nowhere, so tracks get no release
                // without a matching key press.
                if (! noteOn && ! wasHeld)
                    break;
                // The transpose byte is signed: 0xF4 is -12, so note 60 becomes 48. Results beyond
                // the MIDI range stop at its ends, so note 5 becomes 0.
                const auto note = static_cast<uint8_t> (std::clamp (m[1] + static_cast<int8_t> (slot[slotTranspose]), 0, 127));
                // A note-on with velocity 0 leaves as a true note-off with velocity 64, while a
                // real note-off keeps its own velocity.
                if (noteOn)
                    appendChannelMessage (static_cast<uint8_t> (0x90 | c), { note, m[2] });
                else
                    appendChannelMessage (static_cast<uint8_t> (0x80 | c), { note, kind == 0x80 ? m[2] : uint8_t { 64 } });
                break;
            }
            default:
                break;
        }
    }
}

//==============================================================================
void Ui::takePresetSettings (const PresetRecord& preset)
{
    // The effect goes both into the live preset and into the current effect settings, so the two
    // agree after a load. The name is left to the caller.
    auto& live = memory.presetBuffer;
    live.selectedTracks = presetTracksOrFirst (preset.selectedTracks);
    live.effectProgram = preset.effectProgram;
    live.effectParams = preset.effectParams;
    memory.effectProgram = preset.effectProgram;
    memory.effectParams = preset.effectParams;

    // Every track may get another sound.
    endSoundEdit();
    for (std::size_t t = 1; t <= presetTrackCount; ++t)
    {
        // Slot 0 is no preset track, so track t takes the preset's block t - 1. That one block
        // fills both halves of the slot.
        auto& slot = memory.tracks[t];
        slot.setBlock (TrackSlot::blockA, preset.blocks[t - 1]);
        slot.setBlock (TrackSlot::blockB, preset.blocks[t - 1]);
    }
}

void Ui::loadPreset (int n)
{
    if (n < 0 || n >= presetCount)
        return;

    // Capping before adding keeps the 25 extra ticks from overflowing when loads pile up; they
    // lengthen the next repeat delay.
    extraDelay = std::min (extraDelay, INT32_MAX - 25) + 25;
    memory.currentPreset = n;

    const auto& preset = memory.presets[static_cast<std::size_t> (n)];
    memory.presetBuffer.name = preset.name;
    takePresetSettings (preset);

    if (! singleTrackBase())
    {
        // The selection must be filled from the live preset first, as the next line makes its
        // first track current. With a single-track base the current track stays instead and
        // becomes the only selected one.
        applyPresetTracks();
        setCurrentTrack (memory.selectedTracks.front());
    }
    else
    {
        selectCurrentTrackOnly();
    }

    // Comes last because it reads the slots and the selection set up above.
    sendAllTrackSettings();
}

void Ui::applyPresetTracks()
{
    memory.selectedTracks = memory.presetBuffer.selectedTracks;
    // Slots 0 to 8 get layering 1 for states 0 and 1, and 0 for higher states.
    for (std::size_t i = 0; i <= presetTrackCount; ++i)
        memory.tracks[i][TrackSlot::layering] = memory.tracks[i][slotState] < 2 ? 1 : 0;
}

void Ui::backupPreset()
{
    auto& backup = memory.presetBackup;
    backup.name = memory.presetBuffer.name;
    // The selection comes from the tracks playing now, which in a single-track base can differ
    // from the live preset's list.
    backup.selectedTracks = memory.selectedTracks;
    backup.effectProgram = memory.presetBuffer.effectProgram;
    backup.effectParams = memory.presetBuffer.effectParams;

    for (std::size_t t = 1; t <= presetTrackCount; ++t)
    {
        // Tracks 1 to 8 are kept in slots 9 to 16. The copy runs up to and including the edit
        // buffer flag, so restorePreset can tell which tracks were playing the edit; later slot
        // bytes are not copied.
        auto& copy = memory.tracks[presetTrackCount + t];
        const auto& live = memory.tracks[t];
        std::copy_n (live.bytes.begin(), TrackSlot::playsEditBuffer + 1, copy.bytes.begin());
    }
}

void Ui::restorePreset()
{
    auto& live = memory.presetBuffer;
    const auto& backup = memory.presetBackup;
    live.name = backup.name;
    live.effectProgram = backup.effectProgram;
    live.effectParams = backup.effectParams;

    for (std::size_t t = 1; t <= presetTrackCount; ++t)
        std::copy_n (memory.tracks[presetTrackCount + t].bytes.begin(), TrackSlot::playsEditBuffer + 1, memory.tracks[t].bytes.begin());

    memory.effectProgram = live.effectProgram;
    memory.effectParams = live.effectParams;

    // A track brought back playing the edit buffer plays the edit it had: nothing refilled the
    // buffer since the backup, as every refill stops the backups playing it.
    memory.soundEdited = memory.currentSlot()[TrackSlot::playsEditBuffer] != 0;
    // Ties the buffer's content to the current track again, so the edit counts as this track's
    // own.
    if (memory.soundEdited)
        editBufferTrack = memory.currentTrack;

    // A backup without tracks (the blank one of a reset, or one a state blob left so) would
    // leave no track to play: the tracks that play now stay.
    auto tracks = presetTracksOf (backup.selectedTracks);
    if (tracks.empty())
        tracks = singleTrackBase() ? memory.selectedTracks : live.selectedTracks;

    if (! singleTrackBase())
    {
        // With several tracks playing, the live preset's list is restored too, since
        // applyPresetTracks copies the selection from it. In a single-track base only the
        // selection changes and the preset's list stays as it is.
        live.selectedTracks = tracks;
        applyPresetTracks();
    }
    else
    {
        memory.selectedTracks = tracks;
        for (std::size_t i = 0; i <= presetTrackCount; ++i)
            memory.tracks[i][TrackSlot::layering] = memory.tracks[i][slotState] < 2 ? 1 : 0;
    }
}

void Ui::toggleTrackState()
{
    memory.presetEdited = true;
    auto& slot = memory.currentSlot();

    if (tracksHaveStates())
    {
        // States 0 and 1 become 3, and 2 and 3 become 1. The value is written to both blocks so
        // that they agree.
        const auto state = static_cast<uint8_t> (slot[slotState] < 2 ? 3 : 1);
        slot[slotState] = state;
        slot[TrackSlot::blockB + trackBlock::state] = state;
        return;
    }

    if (baseMode != TopLevelMode::presetMode)
        return;

    // Without track states, the key adds the current track to the live preset or takes it out.
    // Sorting keeps the list ascending, and the last remaining track cannot be removed, so the
    // list never becomes empty.
    auto& selected = memory.presetBuffer.selectedTracks;
    const auto track = static_cast<uint8_t> (memory.currentTrack);
    const auto found = std::find (selected.begin(), selected.end(), track);
    if (found == selected.end())
    {
        selected.push_back (track);
        std::sort (selected.begin(), selected.end());
    }
    else if (selected.size() > 1)
    {
        selected.erase (found);
    }
    applyPresetTracks();
}

// A single key acts on release, not on press, so that pressing both never steps the track first.
// The caller keeps bothHeld between calls.
int Ui::trackButtons (bool& bothHeld, uint8_t button, bool pressed)
{
    const auto other = static_cast<uint8_t> (button == PanelButton::trackUp ? PanelButton::trackDown : PanelButton::trackUp);

    if (pressed)
    {
        if (isHeld (other))
        {
            bothHeld = true;
            return 2;
        }
        return 0;
    }

    if (! bothHeld)
        return button == PanelButton::trackUp ? 1 : (button == PanelButton::trackDown ? -1 : 0);

    // The flag lasts until the second key is up, so neither release steps. Pressing up then down
    // gives 0 and 2, and letting both go gives 0 twice.
    if (! isHeld (other))
        bothHeld = false;
    return 0;
}

void Ui::stepCurrentTrack (int delta)
{
    // Adding 7 is the zero-based track plus a full turn of 8: track 1 stepped by -1 gives 7, thus
    // track 8, and track 8 stepped by 1 gives 0, thus track 1. The second modulo handles larger
    // negative steps, whose remainder is negative in C++.
    const auto stepped = (static_cast<int64_t> (memory.currentTrack) + delta + 7) % presetTrackCount;
    setCurrentTrack (static_cast<int> ((stepped + presetTrackCount) % presetTrackCount) + 1);
}

bool Ui::singleTrackBase() const noexcept
{
    // Asks the base mode rather than the current one, so a transient mode on top does not change
    // the answer.
    return baseMode == TopLevelMode::selectSound || baseMode == TopLevelMode::editTrack;
}

bool Ui::tracksHaveStates() const noexcept
{
    return memory.tracksHaveStates();
}

uint8_t Ui::trackDigit (int track) const noexcept
{
    const bool perTrack = memory.perTrackChannels();
    const auto digit = static_cast<uint8_t> ('0' + track);
    if (perTrack && track > presetTrackCount)
        return digit;

    // Without per-track channels every track shows the activity of slot 0. The bounds check below
    // covers negative numbers as well as ones past the activity counts.
    const int slot = perTrack ? track : 0;
    if (slot < 0 || slot >= static_cast<int> (memory.noteActivity.size()))
        return digit;
    return memory.noteActivity[static_cast<std::size_t> (slot)] != 0 ? uint8_t { 9 } : digit;
}

bool Ui::trackActive (int track) const noexcept
{
    const bool perTrack = memory.perTrackChannels();
    // With per-track channels only tracks 1 to 8 have counts of their own; this check also keeps
    // the index below in range. Otherwise the track number is not used at all.
    if (perTrack && (track < 1 || track > presetTrackCount))
        return false;
    return memory.noteActivity[static_cast<std::size_t> (perTrack ? track : 0)] != 0;
}

} // namespace zarquin::ui

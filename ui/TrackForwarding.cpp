/*
 * Turns incoming MIDI channel messages into messages on the selected tracks' channels and keeps
 * the list of notes held on the input. midiInput looks the note up in the held list, passes the
 * message to forwardToTracks, and only then updates the list. That order lets a note-off still
 * count as held when the tracks receive it. An All Notes Off can start releaseHeldNotes, which
 * feeds note-offs back through the Ui's handlers and so re-enters midiInput. The held notes live
 * in the Ui's SystemArea, not here.
 */
#include "ui/TrackForwarding.h"

#include "ui/Ui.h"

#include <algorithm>

namespace zarquin::ui
{

namespace
{
    using namespace midiController;

    // Offsets from the start of a track slot: where the block begins plus the field's place in it.
    // Volume and sustain are read from block B, the rest from block A.
    constexpr std::size_t slotPressureMode = TrackSlot::blockA + trackBlock::pressureMode;
    constexpr std::size_t slotChannel = TrackSlot::blockA + trackBlock::channel;
    constexpr std::size_t slotLowKey = TrackSlot::blockA + trackBlock::lowKey;
    constexpr std::size_t slotHighKey = TrackSlot::blockA + trackBlock::highKey;
    constexpr std::size_t slotTranspose = TrackSlot::blockA + trackBlock::transpose;
    constexpr std::size_t slotVolume = TrackSlot::blockB + trackBlock::volume;
    constexpr std::size_t slotSustain = TrackSlot::blockB + trackBlock::sustain;

    /** The incoming volume scaled by the track's volume (16641 / 2^21 is about 1 / 127^2). */
    uint8_t scaledVolume (int trackVolume, int value) noexcept
    {
        // Track volume 100 and value 64 give 6400 * 16641 >> 21 = 50; 127 and 127 give exactly
        // 127. The cap matters for a stored track volume above 127.
        return static_cast<uint8_t> (std::min<int64_t> (127, (int64_t { trackVolume } * value * 16641) >> 21));
    }
}

void TrackForwarding::releaseHeldNotes()
{
    // The pairs stay held while their note-offs are fed back, so that the
    // forwarding sees them as held and lets the note-offs through to the tracks.
    auto& heldNotes = ui.systemArea().heldNotes;
    // A copy, because each note-off fed back below makes midiInput erase its pair from the list
    // being walked.
    const auto notes = heldNotes;
    const int outChannel = ui.memory.tracks[0][slotChannel] & 0x0F;

    // Newest note first. Each goes out on track 0's channel and is then fed back on the channel it
    // came in on, so that it matches its held pair.
    for (auto pair = notes.rbegin(); pair != notes.rend(); ++pair)
    {
        ui.midiOutput.sendChannelMessage (static_cast<uint8_t> (0x80 | outChannel), { pair->second, 64 });
        const uint8_t noteOff[] = { static_cast<uint8_t> (0x80 | (pair->first & 0x0F)), pair->second, 64 };
        ui.handleMidiMessage (noteOff, 3);
    }
    heldNotes.clear();
}

void TrackForwarding::midiInput (const uint8_t* m, int n)
{
    // Data bytes without a status and system messages (0xF0 and up) end here; the rest of the code
    // can rely on a channel status and one data byte.
    if (m == nullptr || n < 2 || m[0] < 0x80 || m[0] > 0xEF)
        return;

    const auto& globals = ui.memory.globals;
    const int mode = globals[globalSetting::midiMode];
    const uint8_t channel = m[0] & 0x0F;
    const bool baseChannel = channel == globals[globalSetting::baseChannel];
    // Mode 0 takes messages on every channel, the other modes just those on the base channel.
    const bool inChannel = mode == 0 || baseChannel;
    auto& heldNotes = ui.systemArea().heldNotes;
    const std::pair<uint8_t, uint8_t> note { channel, m[1] };
    // Looked up before the list changes below; afterwards a note-off would no longer find its
    // note.
    const bool wasHeld = std::find (heldNotes.begin(), heldNotes.end(), note) != heldNotes.end();

    if (globals[globalSetting::forwardToTracks] != 0 && inChannel)
        forwardToTracks (m, n, wasHeld);

    if (n < 3 || (mode != 0 && ! baseChannel))
        return;

    const auto kind = m[0] & 0xF0;
    if (kind == 0x80 || kind == 0x90)
    {
        // Erasing first covers both cases: a release drops the pair, and a repeated note-on moves
        // it to the end without a duplicate. A note-on with velocity 0 counts as a release.
        heldNotes.erase (std::remove (heldNotes.begin(), heldNotes.end(), note), heldNotes.end());
        if (kind == 0x90 && m[2] > 0)
            heldNotes.push_back (note);
    }
    else if (kind == 0xB0 && m[1] == allNotesOff && globals[globalSetting::releaseOnAllNotesOff] != 0 && mode != 0)
    {
        releaseHeldNotes();
    }
}

void TrackForwarding::forwardToTracks (const uint8_t* m, int n, bool wasHeld)
{
    if (m == nullptr || n < 2)
        return;

    const auto& memory = ui.memory;
    auto& out = ui.midiOutput;
    const auto kind = m[0] & 0xF0;
    const bool controllersOn = memory.globals[globalSetting::controllersToTracks] != 0;
    const auto tracks = memory.selectedTracks;     // a send never changes the selection, but stay safe

    for (const auto t : tracks)
    {
        if (t >= trackSlotsInMemory)
            continue;
        const auto& slot = memory.tracks[t];
        // The slot's own setting decides whether it sends; being selected is not enough.
        if (! slot.sendsMidi())
            continue;

        const int c = slot[slotChannel] & 0x0F;
        switch (kind)
        {
            case 0xB0:
            {
                if (! controllersOn || n < 3)
                    break;
                const auto controller = MidiOutput::dataByte (m[1]);
                const auto v = MidiOutput::dataByte (m[2]);
                const auto status = static_cast<uint8_t> (0xB0 | c);
                if (controller == volume)
                    out.sendController (status, volume, scaledVolume (slot[slotVolume], v));
                else if (controller == sustain)
                {
                    // With the track's sustain setting at 0 the pedal is dropped for that track
                    // instead of being sent as 0.
                    if (slot[slotSustain] != 0)
                        out.sendController (status, sustain, v);
                }
                else if (controller == controller72)
                    out.sendController (status, alternative72, MidiOutput::offsetController72 (v));
                else
                    out.sendController (status, controller, v);
                break;
            }
            case 0xC0:
                if (memory.globals[globalSetting::programChangesToTracks] != 0)
                    out.sendProgramChange (static_cast<uint8_t> (0xC0 | c), MidiOutput::dataByte (m[1]));
                break;
            case 0xD0:
                // Channel pressure has a single data byte, as a program change has, so it takes
                // the same sending path under its own status.
                if (slot[slotPressureMode] == 2)
                    out.sendProgramChange (static_cast<uint8_t> (0xD0 | c), MidiOutput::dataByte (m[1]));
                break;
            case 0xE0:
                if (controllersOn && n >= 3)
                    out.sendChannelMessage (static_cast<uint8_t> (0xE0 | c), { m[1], m[2] });
                break;
            case 0x80:
            case 0x90:
            {
                // The key range is tested on the incoming key, before transposing.
                if (n < 3 || m[1] < slot[slotLowKey] || m[1] > slot[slotHighKey])
                    break;
                const bool noteOn = kind == 0x90 && m[2] > 0;
                // A release passes only for a note that was held, so a stray note-off does not
                // reach the tracks.
                if (! noteOn && ! wasHeld)
                    break;
                // The transpose byte is signed: 0xF4 is -12, so key 60 goes out as 48. Results
                // beyond the MIDI range stop at 0 or 127.
                const auto note = static_cast<uint8_t> (std::clamp (m[1] + static_cast<int8_t> (slot[slotTranspose]), 0, 127));
                if (noteOn)
                    out.sendChannelMessage (static_cast<uint8_t> (0x90 | c), { note, m[2] });
                else
                    out.sendChannelMessage (static_cast<uint8_t> (0x80 | c), { note, kind == 0x80 ? m[2] : uint8_t { 64 } });
                // A real note-off keeps its release velocity; a note-on with velocity 0 carries
                // none and goes out with 64.
                break;
            }
            default:
                break;
        }
    }
}

} // namespace zarquin::ui

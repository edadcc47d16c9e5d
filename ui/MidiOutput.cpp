/*
 * Builds the outgoing MIDI stream in one bounded buffer. The track senders read a slot and the
 * global settings, turn them into program changes and controllers, and pass these down to
 * sendChannelMessage, while raw and real-time bytes go through append. The running status and the
 * controller and program caches live in the Ui's system area, so they outlast the buffer's
 * contents. Whenever a full buffer is emptied, the running status is therefore set to 0, so that
 * the next channel message starts with its status byte.
 */
#include "ui/MidiOutput.h"

#include "ui/Ui.h"

#include <algorithm>

namespace zarquin::ui
{

namespace
{
    using namespace midiController;

    /** Slot bytes the senders read; block A from 0, block B from 16. */
    constexpr std::size_t slotChannel = TrackSlot::blockA + trackBlock::channel;
    constexpr std::size_t slotBankSelect = TrackSlot::blockB + trackBlock::bankSelect;
    constexpr std::size_t slotVolume = TrackSlot::blockB + trackBlock::volume;
    constexpr std::size_t slotController71 = TrackSlot::blockB + trackBlock::controller71;
    constexpr std::size_t slotController72 = TrackSlot::blockB + trackBlock::controller72;
    constexpr std::size_t slotSustain = TrackSlot::blockB + trackBlock::sustain;
    constexpr std::size_t slotProgram = TrackSlot::blockB + trackBlock::program;

    // Rejects a negative track before the cast to an unsigned index would turn it into a huge one.
    bool isValidSlot (int track) noexcept { return track >= 0 && track < trackSlotsInMemory; }
}

MidiBytes MidiOutput::take()
{
    // The running status stays as it is, so the next channel message may start without a status
    // byte: successive results form one continuous stream.
    auto bytes = std::move (buffer);
    buffer.clear();
    return bytes;
}

//==============================================================================
void MidiOutput::append (std::span<const uint8_t> bytes, bool keepsRunningStatus)
{
    auto& runningStatus = ui.systemArea().runningStatus;
    if (buffer.size() + bytes.size() > limit)
    {
        buffer.clear();
        runningStatus = 0;
    }
    // A message larger than the whole limit is dropped, after the buffer has already been emptied
    // for it.
    if (bytes.size() > limit)
        return;

    buffer.insert (buffer.end(), bytes.begin(), bytes.end());
    if (! keepsRunningStatus)
        runningStatus = 0;
}

void MidiOutput::sendMidi (std::span<const uint8_t> bytes)
{
    append (bytes, false);
}

void MidiOutput::sendRealTime (uint8_t byte)
{
    const uint8_t bytes[] = { byte };
    append (bytes, true);
}

void MidiOutput::sendChannelMessage (uint8_t status, std::initializer_list<uint8_t> data)
{
    auto& runningStatus = ui.systemArea().runningStatus;
    // The status byte is counted even if running status will omit it, so the buffer may be emptied
    // one byte early.
    if (buffer.size() + 1 + data.size() > limit)
    {
        buffer.clear();
        runningStatus = 0;
    }
    // Controllers 7 = 100 and 1 = 0 on channel 0 go out as B0 07 64 01 00, five bytes instead of
    // six.
    if (status != runningStatus)
    {
        buffer.push_back (status);
        runningStatus = status;
    }
    for (const auto b : data)
        buffer.push_back (dataByte (b));
}

void MidiOutput::sendProgramChange (uint8_t status, uint8_t value)
{
    sendChannelMessage (status, { value });
    if ((status & 0xF0) == 0xC0)
        ui.systemArea().programCache[status & 0x0F] = dataByte (value);
}

void MidiOutput::sendController (uint8_t status, uint8_t controller, uint8_t value)
{
    sendChannelMessage (status, { controller, value });
}

void MidiOutput::sendControllerIfChanged (int channel, int controller, int value)
{
    auto& cached = ui.systemArea().controllerCache[static_cast<std::size_t> (channel & 0x0F)][static_cast<std::size_t> (controller & 0x7F)];
    const auto v = dataByte (value);
    if (cached == v)
        return;
    cached = v;
    sendController (static_cast<uint8_t> (0xB0 | (channel & 0x0F)), dataByte (controller), v);
}

void MidiOutput::resetController (int channel, int controller)
{
    // Must come before the call below, which masks to seven bits: 128 would become controller 0,
    // bank select.
    if (controller < 0 || controller > 127)
        return;
    sendControllerIfChanged (channel, controller, 0);
}

//==============================================================================
void MidiOutput::sendTrackSettings (int track)
{
    if (! isValidSlot (track))
        return;

    const auto& memory = ui.memory;
    const auto& slot = memory.tracks[static_cast<std::size_t> (track)];
    const int c = slot[slotChannel] & 0x0F;
    const auto status = static_cast<uint8_t> (0xB0 | c);

    if (! slot.sendsMidi())
        return;

    const bool controllersOn = memory.globals[globalSetting::controllersToTracks] != 0;
    if (controllersOn)
    {
        // The bank goes out before the program change, because a receiver applies a bank select at
        // the next program change.
        resetController (c, bankSelect);
        sendControllerIfChanged (c, bankSelectLow, slot[slotBankSelect]);
    }

    if (memory.globals[globalSetting::programChangesToTracks] != 0)
        sendProgramChange (static_cast<uint8_t> (0xC0 | c), slot[slotProgram]);

    if (! controllersOn)
        return;

    // With bit 7 set, the low seven bits go out as controller 18 every time, uncached: 0x85 sends
    // 5. Otherwise the value travels offset on controller 72: 10 sends 74, and 100 saturates at
    // 127.
    if ((slot[slotController72] & 0x80) != 0)
        sendController (status, alternative72, dataByte (slot[slotController72]));
    else
        sendControllerIfChanged (c, controller72, offsetController72 (slot[slotController72]));

    sendControllerIfChanged (c, controller71, slot[slotController71]);
    resetController (c, sostenuto);
    if (slot[slotSustain] != 0)
        resetController (c, sustain);
    sendControllerIfChanged (c, volume, slot[slotVolume]);
    resetController (c, foot);
    resetController (c, memory.globals[globalSetting::resetController]);
    resetController (c, modulation);
}

void MidiOutput::sendSelectedTrackSettings()
{
    const auto& memory = ui.memory;
    for (int t = 1; t <= presetTrackCount; ++t)
        if (std::find (memory.selectedTracks.begin(), memory.selectedTracks.end(), t) != memory.selectedTracks.end())
            sendTrackSettings (t);
}

void MidiOutput::sendAllTrackSettings()
{
    // Tracks that share a channel overwrite each other, so the selected ones are sent again last
    // and their settings are the ones that remain. Unchanged cached controllers are not repeated;
    // program changes are.
    for (int t = presetTrackCount; t >= 1; --t)
        sendTrackSettings (t);
    sendSelectedTrackSettings();
}

} // namespace zarquin::ui

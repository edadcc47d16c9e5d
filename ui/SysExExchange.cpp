/*
 * Turns incoming SysEx bytes into changes of the unit's memory and screens, and sends the unit's
 * own sounds and presets out again. receiveSysEx checks the message header, joins the nibbles into
 * data bytes, and then answers an awaited reply, runs a command or passes the data to the handler
 * of its type. The state that outlives a message sits in the Ui's SystemArea: a position announced
 * by command 6 has to arrive before the preset transfer that uses it. requestStore leaves a
 * callback there, which an acknowledge, an earlier acknowledge value or the countdown in tick()
 * answers.
 */
#include "ui/SysExExchange.h"

#include "ui/Ui.h"
#include "ui/modes/ErrorScreen.h"
#include "ui/modes/StoreScreens.h"

#include <algorithm>
#include <array>
#include <memory>

namespace zarquin::ui
{

namespace
{
    constexpr uint8_t universalNonRealTime = 0x7E;
    constexpr uint8_t allDevices = 0x7F;
    constexpr uint8_t generalInformation = 0x06;
    constexpr uint8_t identityRequest = 0x01;
    constexpr uint8_t identityReply = 0x02;
    constexpr uint8_t midiStop = 0xFC;
    constexpr std::array<uint8_t, 8> identityReplyTemplate { 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x02 };

    constexpr int incompleteTransferTimeout = 1000;
    // Counted in calls of tick().
    constexpr int storeReplyTimeout = 1000;
    // A received sound with a higher effect number gets effect 0 instead.
    constexpr uint8_t highestEffectProgram = 12;
    // Remote key bytes below 96 are presses, the others releases of the byte minus 96: 5 presses
    // key 5 and 101 releases it.
    constexpr int remoteKeyReleaseOffset = 96;

    using Data = std::vector<uint8_t>;
    using DataHandler = void (*) (Ui&, const Data&);

    // Loads a transferred sound into the edit buffer, not into the stored sounds. Data shorter
    // than the buffer leaves the buffer's old bytes after it.
    void receiveSound (Ui& ui, const Data& data)
    {
        auto& memory = ui.memory;
        std::copy_n (data.begin(), std::min (data.size(), memory.editBuffer.size()), memory.editBuffer.begin());

        auto& flags = memory.editBuffer[soundRecord::flagsOffset];
        // The effect number shares its byte with other flags, so just its bits are cleared. The
        // parameters are replaced along with it, since those received belong to the number that
        // was refused.
        if ((flags & soundRecord::effectNumberMask) > highestEffectProgram)
        {
            flags = static_cast<uint8_t> (flags & ~soundRecord::effectNumberMask);
            // The first byte of the default effect is left out; the parameters start at the
            // second.
            const auto effect = memory.defaultEffect (0);
            std::copy (effect.begin() + 1, effect.end(), memory.editBuffer.begin() + soundRecord::effectParametersOffset);
        }

        ui.selectMode (TopLevelMode::editSound);
        ui.playEditBuffer();
        ui.loadEffectSettings (memory.editBuffer);
        ui.updateLeds();
        ui.showMessage (soundReceivedText, messageTicks);
    }

    void receiveAllSounds (Ui& ui, const Data& data)
    {
        auto& memory = ui.memory;
        const auto count = std::min (data.size(), allSoundsSize);
        // Sounds lie end to end, so byte i belongs to sound i / soundRecordSize. A short transfer
        // overwrites the leading sounds and leaves the later ones as they were.
        for (std::size_t i = 0; i < count; ++i)
            memory.sounds[i / soundRecordSize][i % soundRecordSize] = data[i];

        // Read before the mode changes, then assigned again, because the record behind this number
        // may just have been overwritten.
        const int number = memory.currentSlot()[TrackSlot::blockB + trackBlock::soundNumber];
        ui.selectMode (TopLevelMode::selectSound);
        ui.assignSound (0, number);
        ui.refreshMode();
    }

    // Applies the preset entry found at the announced position of the data. When that position is
    // zero, negative or past the data, presetData keeps its bytes and the preset is taken from
    // those.
    void receivePreset (Ui& ui, const Data& data)
    {
        auto& memory = ui.memory;
        auto& area = ui.systemArea();

        // The offset comes from four untrusted bytes: only a position inside the data counts.
        const auto offset = static_cast<int64_t> (area.presetOffset);
        // With position 48, the bytes from 48 on are copied, at most one entry. If the data stops
        // early, just the front of presetData is replaced.
        if (offset > 0 && static_cast<int64_t> (data.size()) > offset)
        {
            const auto start = static_cast<std::size_t> (offset);
            std::copy_n (data.begin() + static_cast<std::ptrdiff_t> (start), std::min (data.size() - start, presetEntrySize),
                         area.presetData.begin());
        }
        // A position serves one transfer; the next preset message needs its own command 6, or
        // expectedSize() gives -1.
        area.presetOffset = 0;

        ui.presetControl.takePresetSettings (parsePresetEntry (area.presetData));

        ui.presetControl.applyPresetTracks();
        ui.setCurrentTrack (memory.selectedTracks.front());
        // makeCurrentPresetEntry() looks at this flag and backs the preset up before it reloads
        // anything.
        memory.presetEdited = true;
        ui.midiOutput.sendAllTrackSettings();
        ui.selectMode (TopLevelMode::presetMode);
    }

    // Replaces the stored presets, then drops the backup and the edited mark before loading the
    // current preset number again, so no state of the old bank is carried into that load.
    void receiveBankImage (Ui& ui, const Data& data)
    {
        auto& memory = ui.memory;
        applyBankImagePresets (ui, data, bankImageSecondBlock);
        memory.presetBackup.selectedTracks.clear();
        memory.presetBackup.effectProgram = 0;
        memory.presetBackup.effectParams.fill (0);
        memory.presetEdited = false;
        ui.presetControl.loadPreset (memory.currentPreset);
        ui.selectMode (TopLevelMode::presetMode);
    }

    // Transfers only: receiveSysEx() refuses types above 5 and deals with acknowledges and
    // commands itself before it uses the handler.
    DataHandler handlerFor (int type) noexcept
    {
        switch (type)
        {
            case 2: return receiveSound;
            case 3: return receiveAllSounds;
            case 4: return receivePreset;
            case 5: return receiveBankImage;
            default: return nullptr;
        }
    }

    /** The size a transfer of this type must have; negative when none is expected. */
    int64_t expectedSize (int type, int32_t presetOffset) noexcept
    {
        switch (type)
        {
            case 2: return static_cast<int64_t> (soundRecordSize);
            case 3: return static_cast<int64_t> (allSoundsSize);
            // The entry follows a header whose length was announced, so position 48 expects 48 +
            // presetEntrySize bytes. The sum is made in 64 bits because an offset near the 32-bit
            // limit would overflow.
            case 4: return presetOffset != 0 ? int64_t { presetOffset } + static_cast<int64_t> (presetEntrySize) : -1;
            case 5: return static_cast<int64_t> (bankImageSize);
            default: return -1;
        }
    }
}

//==============================================================================
void SysExExchange::registerSysExHandlers()
{
    ui.midiInputHandlers.push_back ([] (Ui& unit, const uint8_t* m, int n) { unit.sysEx.receiveSysEx (m, n); });
    ui.systemEntryAction = [] (Ui& unit, unsigned entryAddress)
    {
        unit.pushMode (std::make_unique<StoreScreens> (entryAddress == StoreScreens::dumpEntryAddress));
    };
}

void SysExExchange::cancelReplyTimeout()
{
    // At zero tick() does nothing, so the waiting reply stays until an acknowledge or a new store
    // request deals with it.
    ui.systemArea().replyCountdown = 0;
}

void SysExExchange::tick()
{
    auto& replyCountdown = ui.systemArea().replyCountdown;
    // Fires on the step from 1 to 0 and then rests at 0. A countdown started at 1000 answers yes
    // on the 1000th tick.
    if (replyCountdown > 0 && replyCountdown-- == 1)
        answerAwaitedReply (true);
}

void SysExExchange::sendAcknowledge (uint8_t value)
{
    if (ui.memory.globals[globalSetting::sysExReception] == 0)
        return;
    const uint8_t data[] = { value };
    ui.midiOutput.sendMidi (makeSysExMessage (ui, SysExType::acknowledge, data));
}

// receiveSysEx() passes a callback that gives the cut or partial data to the type's handler, so a
// refused transfer can still be applied after the error screen. For a bank image the default
// presets are made first, and presets the data doesn't reach keep those defaults.
void SysExExchange::showTransferError (int type, std::function<void (Ui&)> onDismiss)
{
    sendAcknowledge (0);
    if (type == static_cast<int> (SysExType::bankImage))
        ui.memory.makeDefaultPresets();
    ui.pushMode (std::make_unique<ErrorScreen> (std::move (onDismiss)));
}

void SysExExchange::answerAwaitedReply (bool yes)
{
    auto& area = ui.systemArea();
    // Taken out and cleared before the call, because the reply may run a continuation that starts
    // another store. Clearing afterwards would wipe the new reply and its countdown.
    auto reply = std::move (area.awaitedReply);
    area.awaitedReply = nullptr;
    area.replyCountdown = 0;
    if (reply)
        reply (ui, yes);
}

void SysExExchange::receiveSysEx (const uint8_t* m, int n)
{
    if (m == nullptr || n < 2 || m[0] != sysExStart)
        return;

    auto& area = ui.systemArea();
    const auto& globals = ui.memory.globals;
    const bool receptionOn = globals[globalSetting::sysExReception] != 0;
    // With reception off, a message still gets through while a reply is awaited, so that its
    // acknowledge can arrive. Other device messages are stopped further down.
    if (! receptionOn && ! area.awaitedReply)
        return;

    const auto channel = globals[globalSetting::baseChannel];

    // Universal messages end here whether or not they are answered. A request counts when it names
    // the base channel or all devices.
    if (m[1] == universalNonRealTime)
    {
        if (n >= 6 && (m[2] == channel || m[2] == allDevices) && m[3] == generalInformation && m[4] == identityRequest && receptionOn)
        {
            MidiBytes reply { sysExStart, universalNonRealTime, static_cast<uint8_t> (channel & 0x7F), generalInformation,
                              identityReply, manufacturerId };
            reply.insert (reply.end(), identityReplyTemplate.begin(), identityReplyTemplate.end());
            reply.push_back (sysExEnd);
            ui.midiOutput.sendMidi (reply);
        }
        return;
    }

    // Byte 3 may be 0 or 1, and the channel has to match the base channel exactly. Six bytes are
    // the least that hold a type.
    if (n < 6 || m[1] != manufacturerId || m[2] != deviceFamily || m[3] > 1 || m[4] != channel || m[5] > 5)
        return;

    const int type = m[5];
    const bool endsWithEnd = m[n - 1] == sysExEnd;
    // Number of nibble bytes between the type and the end byte: 11 bytes with an end byte give 4,
    // so two data bytes. It can't be negative, since in a 6-byte message the last byte is the
    // type, at most 5, and not an end byte.
    const int k = n - 6 - (endsWithEnd ? 1 : 0);
    Data data;
    data.reserve (static_cast<std::size_t> (k / 2 + 1));
    // The high nibble comes first: 0x05, 0x0B becomes 0x5B. A last nibble without a partner is
    // left out.
    for (int i = 0; i + 1 < k; i += 2)
        data.push_back (static_cast<uint8_t> ((m[6 + i] * 16) | m[7 + i]));
    // The end byte stands in for the missing half: three nibbles give one joined byte plus this
    // one. It counts towards the size check below, and the transfer still isn't complete.
    if (endsWithEnd && k % 2 != 0)
        data.push_back (sysExEnd);
    const bool complete = endsWithEnd && k % 2 == 0;

    if (type == static_cast<int> (SysExType::acknowledge))
    {
        // An acknowledge without data counts as 0, a refusal; just 1 means yes. The value is kept
        // even when nobody waits, because requestStore() decides by it later.
        const int value = data.empty() ? 0 : data.front();
        area.lastAcknowledge = value;
        if (area.awaitedReply)
            answerAwaitedReply (value == 1);
        return;
    }

    if (! receptionOn)
        return;

    if (type == static_cast<int> (SysExType::command))
    {
        runSysExCommand (data);
        return;
    }

    area.remoteRequest = false;
    const auto handler = handlerFor (type);
    const auto size = expectedSize (type, area.presetOffset);

    // No position was announced, so receivePreset() runs on empty data and applies what presetData
    // already holds.
    if (type == static_cast<int> (SysExType::preset) && size < 0)
    {
        handler (ui, {});
        return;
    }

    // Too much data is cut to the expected size and refused. A complete transfer that is too short
    // goes straight to its handler, which copes with missing bytes.
    if (static_cast<int64_t> (data.size()) > size)
    {
        data.resize (static_cast<std::size_t> (std::max<int64_t> (size, 0)));
        showTransferError (type, [handler, cut = std::move (data)] (Ui& unit) { handler (unit, cut); });
    }
    else if (complete)
    {
        handler (ui, data);
    }
    else
    {
        // The error is put off for a while. The inner callback takes its own copy of the data,
        // because it has to outlive this scheduled call until the error screen uses it.
        ui.scheduleCall (incompleteTransferTimeout, [type, handler, partial = std::move (data)] (Ui& unit)
        {
            unit.sysEx.showTransferError (type, [handler, partial] (Ui& later) { handler (later, partial); });
        });
    }
}

void SysExExchange::runSysExCommand (std::span<const uint8_t> data)
{
    if (data.empty())
        return;

    auto& area = ui.systemArea();
    const int command = data[0];
    // Set before the switch, so it already holds while commands 1 to 5 send their answers.
    if (command >= 1 && command <= 5)
        area.remoteRequest = true;

    switch (command)
    {
        case 0:
        {
            if (data.size() < 2)
                return;
            const int b = data[1];
            const bool pressed = b < remoteKeyReleaseOffset;
            const int key = pressed ? b : b - remoteKeyReleaseOffset;

            // These keys press no button: 18 and 19 send a MIDI stop when pressed, and releases as
            // well as 16 and 17 are ignored without an acknowledge.
            if (key >= 16 && key <= 19)
            {
                if (pressed && (b == 18 || b == 19))
                    ui.midiOutput.sendRealTime (midiStop);
                return;
            }

            if (key <= 13)
            {
                for (int i = 0; i < remoteKeyTableSize; ++i)
                {
                    // The table is searched backwards: the index whose byte equals the key is the
                    // button number, and the first match wins. Keys 14, 15 and above 19, or keys
                    // not in the table, end in acknowledge 2.
                    if (ui.memory.programRom.byteAt (uint64_t { remoteKeyTableAddress } + static_cast<uint64_t> (i)) == key)
                    {
                        ui.buttonEvent (i, pressed);
                        return;
                    }
                }
            }
            sendAcknowledge (2);
            return;
        }
        case 1: ui.midiOutput.sendMidi (makeSoundMessage (ui, false)); return;
        case 2: ui.midiOutput.sendMidi (makeAllSoundsMessage (ui)); return;
        case 3: requestStore (false, {}); return;
        case 4: requestStore (true, {}); return;
        case 5:
            ui.midiOutput.sendMidi (makeAllSoundsMessage (ui));
            requestStore (true, {});
            return;
        case 6:
        {
            uint32_t offset = 0;
            // Big-endian, with missing bytes read as zero: 0, 0, 0, 0x30 gives 48. The result is
            // where the entry starts in the next preset transfer.
            for (std::size_t i = 1; i <= 4; ++i)
                offset = (offset << 8) | (i < data.size() ? data[i] : 0u);
            area.presetOffset = static_cast<int32_t> (offset);
            sendAcknowledge (1);
            return;
        }
        case 7: sendAcknowledge (1); return;
        default: return;
    }
}

void SysExExchange::loadSysEx (std::span<const uint8_t> bytes)
{
    Ui::EntryScope scope (ui);
    auto& globals = ui.memory.globals;
    const auto savedReception = globals[globalSetting::sysExReception];
    // receiveSysEx() would drop the file's transfers with reception off, so the switch is forced
    // on for the loop and put back at the end.
    globals[globalSetting::sysExReception] = 1;

    auto start = std::find (bytes.begin(), bytes.end(), sysExStart);
    while (start != bytes.end())
    {
        auto end = std::find (start, bytes.end(), sysExEnd);
        // Steps past the end byte so that the message includes it and the next search starts
        // behind it. Without an end byte the message runs to the end of the file.
        if (end != bytes.end())
            ++end;

        MidiBytes message (start, end);
        // A file may have been made on another channel, which receiveSysEx() would refuse. The
        // channel is changed in the copy, not in the caller's bytes.
        if (message.size() > 5 && message[1] == manufacturerId && message[2] == deviceFamily)
            message[4] = static_cast<uint8_t> (globals[globalSetting::baseChannel] & 0x0F);
        receiveSysEx (message.data(), static_cast<int> (std::min<std::size_t> (message.size(), INT32_MAX)));

        start = std::find (end, bytes.end(), sysExStart);
    }

    globals[globalSetting::sysExReception] = savedReception;
}

//==============================================================================
MidiBytes SysExExchange::dumpBank()
{
    // Sounds first, then the announcement directly before the image it belongs to, the order
    // command 5 also uses.
    auto bytes = makeAllSoundsMessage (ui);
    const auto announcement = makeSysExMessage (ui, SysExType::command, bankAnnouncement);
    const auto image = makeSysExMessage (ui, SysExType::bankImage, makeBankImage (ui));
    bytes.insert (bytes.end(), announcement.begin(), announcement.end());
    bytes.insert (bytes.end(), image.begin(), image.end());
    return bytes;
}

MidiBytes SysExExchange::dumpSound (std::string& name)
{
    const auto& memory = ui.memory;
    const auto& slot = memory.currentSlot();
    // Has to choose the same sound as makeSoundMessage (ui, false), or the name would not fit the
    // bytes returned.
    const auto& sound = memory.soundEdited ? memory.editBuffer
                                           : memory.soundAt (slot[TrackSlot::blockB + trackBlock::bank],
                                                             slot[TrackSlot::blockB + trackBlock::soundNumber]);
    name = UnitMemory::soundName (sound);
    return makeSoundMessage (ui, false);
}

void SysExExchange::requestStore (bool wholeBank, std::function<void (Ui&, const MidiBytes* sent)> continuation)
{
    auto payload = std::make_shared<MidiBytes>();
    MidiBytes announcement;

    // A preset message is built now, so the receiver gets the preset as it was when announced. A
    // bank image is built later, when the answer comes. Building the entry also reloads the
    // current preset.
    if (! wholeBank)
    {
        ui.midiOutput.sendTrackSettings (ui.memory.currentTrack);
        ui.midiOutput.sendSelectedTrackSettings();

        const auto preset = ui.memory.currentPreset;
        auto data = makeEntryHeader (preset);
        const auto headerSize = static_cast<uint32_t> (data.size());
        const auto entry = makeCurrentPresetEntry (ui);
        data.insert (data.end(), entry.begin(), entry.end());
        *payload = makeSysExMessage (ui, SysExType::preset, data);

        // Tells the receiver how long the header in front of the entry is: 48 for preset 5, and 54
        // with a last byte of 0xFF for preset 75.
        announcement = { 0x06, static_cast<uint8_t> (headerSize >> 24), static_cast<uint8_t> (headerSize >> 16),
                         static_cast<uint8_t> (headerSize >> 8), static_cast<uint8_t> (headerSize),
                         static_cast<uint8_t> (preset >= 70 ? 0xFF : 0x00) };
    }
    else
    {
        announcement.assign (bankAnnouncement.begin(), bankAnnouncement.end());
    }

    ui.midiOutput.sendMidi (makeSysExMessage (ui, SysExType::command, announcement));

    auto& area = ui.systemArea();
    // Stored before the decision below, because answerAwaitedReply() may call it at once. The
    // message is held by a shared pointer, so copies of the callback share it.
    area.awaitedReply = [wholeBank, payload, continuation = std::move (continuation)] (Ui& unit, bool yes)
    {
        if (! yes)
        {
            if (continuation)
                continuation (unit, nullptr);
            return;
        }

        const auto message = wholeBank ? makeSysExMessage (unit, SysExType::bankImage, makeBankImage (unit)) : *payload;
        unit.midiOutput.sendMidi (message);
        if (continuation)
            continuation (unit, &message);
    };

    // An acknowledge stores 0 to 255, so -1 can't come from one and means waiting for the
    // countdown. Otherwise the last value decides before this method returns: 1 sends, anything
    // else refuses.
    if (area.lastAcknowledge == -1)
        area.replyCountdown = storeReplyTimeout;
    else
        answerAwaitedReply (area.lastAcknowledge == 1);
}

} // namespace zarquin::ui

/*
 * Lets the panel choose the sound of the current track and shows its bank, number, track state and
 * name. button reads the location from block B of the current slot, works out a new one and passes
 * it to assignSound, then draw reads the slot again. SELECT SOUND and the track keys act on
 * release, because they also serve in combinations; selectArmed and trackComboUsed remember
 * whether a combination has used up that release. enter clears both flags.
 */
#include "ui/modes/SelectSound.h"

#include "ui/Ui.h"
#include "ui/modes/SoundStore.h"

#include <algorithm>
#include <string>

namespace zarquin::ui
{

namespace
{
    constexpr std::size_t slotBank = TrackSlot::blockB + trackBlock::bank;
    constexpr std::size_t slotNumber = TrackSlot::blockB + trackBlock::soundNumber;
    constexpr std::size_t slotState = TrackSlot::blockA + trackBlock::state;
    constexpr std::size_t slotStateB = TrackSlot::blockB + trackBlock::state;
    constexpr std::size_t slotChannel = TrackSlot::blockA + trackBlock::channel;
    constexpr int firstRomBank2Number = 80;

    std::string listElement (const Ui& ui, uint32_t descriptorAddress, int index)
    {
        const auto strings = ui.romParameters.stringList (ui.romParameters.describe (descriptorAddress));
        // An index outside the list gives an empty string, so nothing is written for it.
        return index >= 0 && static_cast<std::size_t> (index) < strings.size() ? strings[static_cast<std::size_t> (index)]
                                                                                : std::string();
    }

    void writeText (Ui& ui, const std::string& text)
    {
        for (const auto c : text)
            ui.display.putChar (static_cast<uint8_t> (c));
    }
}

void writeBankName (Ui& ui, int bank, int number)
{
    // Numbers from 80 up always take list entry 4, whatever the bank.
    writeText (ui, listElement (ui, bankNameDescriptor, number >= firstRomBank2Number ? 4 : bank));
}

void writeSoundName (Ui& ui, const uint8_t* sound)
{
    SoundRecord record {};
    // Copies a full record, so the pointer must lead to at least that many bytes.
    std::copy_n (sound, record.size(), record.begin());
    writeText (ui, UnitMemory::soundName (record));
}

//==============================================================================
bool SelectSound::ignoredUnderMessage (uint8_t button) const
{
    return button == PanelButton::trackUp || button == PanelButton::trackDown || button == PanelButton::selectSound;
}

void SelectSound::enter (Ui& ui)
{
    auto& memory = ui.memory;
    ui.endSoundEdit();

    if (! ui.previousSingleMode)
        ui.loadEffectSettings (memory.soundForTrack (memory.currentTrack));

    // The selection is narrowed to the current track before sendSelectedTrackSettings, which works
    // on the selected tracks.
    ui.selectCurrentTrackOnly();
    ui.midiOutput.sendTrackSettings (memory.currentTrack);
    ui.midiOutput.sendSelectedTrackSettings();
    ui.updateLeds();

    selectArmed = false;
    trackComboUsed = false;
    draw (ui);
}

void SelectSound::draw (Ui& ui)
{
    auto& memory = ui.memory;
    auto& display = ui.display;
    const auto& slot = ui.memory.currentSlot();
    const int bank = slot[slotBank];
    const int number = slot[slotNumber];
    const int state = slot[slotState];

    display.clear();
    writeBankName (ui, bank, number);
    ui.display.setCursor (5);
    writeText (ui, RomParameters::zeroPadded (number, 2));
    ui.display.setCursor (8);
    writeText (ui, "Trk");
    display.putChar (ui.trackDigit (memory.currentTrack));
    ui.display.setCursor (13);
    // State 3 shows list entry 0, every other state entry 1.
    writeText (ui, listElement (ui, trackStateDescriptor, state != 3 ? 1 : 0));
    ui.display.setCursor (16);
    // A track in state 2 shows its MIDI channel instead of a sound name, unless forwarding to
    // tracks is on. Channels are stored from 0, so 0 is shown as 1.
    if (state == 2 && memory.globals[globalSetting::forwardToTracks] == 0)
    {
        display.showRomText (ui.programRom, midiChannelText);
        writeText (ui, std::to_string ((slot[slotChannel] & 0xFF) + 1));
    }
    else
    {
        writeSoundName (ui, memory.soundForTrack (memory.currentTrack).data());
    }
    ui.drawnPage = -1;
}

bool SelectSound::button (Ui& ui, uint8_t b, bool pressed)
{
    auto& memory = ui.memory;
    auto& slot = ui.memory.currentSlot();
    // Bank and number are copied before assignSound is called, so the combinations below work from
    // the values at the time of the key press.
    const int bank = slot[slotBank];
    const int number = slot[slotNumber];
    const bool isTrackKey = b == PanelButton::trackUp || b == PanelButton::trackDown;

    if (pressed && b != PanelButton::selectSound && ui.isHeld (PanelButton::selectSound))
    {
        // Any other key pressed while SELECT SOUND is held disarms it, so letting go does not
        // switch the bank as well.
        selectArmed = false;
        if (isTrackKey)
        {
            ui.assignSound (0, number);
            draw (ui);
            // Marks the track key's release as used, or it would also step to the next track.
            trackComboUsed = true;
            return true;
        }
        if (b == PanelButton::system || b == PanelButton::effects)
        {
            ui.assignSound (b == PanelButton::system ? 0 : 1, number);
            draw (ui);
            return true;
        }
    }

    if (isTrackKey)
    {
        const auto other = b == PanelButton::trackUp ? PanelButton::trackDown : PanelButton::trackUp;
        if (pressed)
        {
            if (ui.isHeld (other))
            {
                trackComboUsed = true;
                memory.presetEdited = true;
                // The state changes only in MIDI mode 2: 3 becomes 1 and anything else becomes 3.
                // Both blocks get the value so that they agree.
                if (memory.globals[globalSetting::midiMode] == 2)
                {
                    const auto state = static_cast<uint8_t> (slot[slotState] == 3 ? 1 : 3);
                    slot[slotState] = state;
                    slot[slotStateB] = state;
                }
                draw (ui);
            }
            return true;
        }

        if (trackComboUsed)
        {
            // After a two-key press, the first release still finds the other key held and keeps
            // the flag; the second clears it. Neither one steps the track.
            if (! ui.isHeld (other))
                trackComboUsed = false;
            return true;
        }

        // The slot reference taken at the top still means the old track from here on; draw fetches
        // the new one itself.
        ui.stepCurrentTrack (b == PanelButton::trackUp ? 1 : -1);
        ui.selectCurrentTrackOnly();
        ui.midiOutput.sendTrackSettings (memory.currentTrack);
        ui.midiOutput.sendSelectedTrackSettings();
        ui.loadEffectSettings (memory.soundForTrack (memory.currentTrack));
        draw (ui);
        return true;
    }

    if (b == PanelButton::selectSound)
    {
        if (pressed)
        {
            selectArmed = true;
        }
        else if (selectArmed)
        {
            selectArmed = false;
            // The bank switches on release, and only for numbers below 80; higher numbers have no
            // counterpart to switch to here.
            if (number < firstRomBank2Number)
            {
                ui.assignSound (switchedBank (bank), number);
                draw (ui);
            }
        }
        return true;
    }

    if (! pressed)
        return false;

    switch (b)
    {
        case PanelButton::valueDown:
        case PanelButton::valueUp:
        {
            const auto next = steppedLocation ({ bank, number }, b == PanelButton::valueUp ? 1 : -1);
            ui.assignSound (next.bank, next.number);
            draw (ui);
            ui.startRepeat (b, keyRepeatDelay, keyRepeatRate, true);
            return true;
        }
        case PanelButton::cursorLeft:
        case PanelButton::cursorRight:
        {
            // Adding 9 modulo 10 steps the tens digit down without going negative: 05 goes left to
            // 95, and 95 goes right to 05. The ones digit and the bank stay.
            const int tens = (number / 10 + (b == PanelButton::cursorRight ? 1 : 9)) % 10;
            ui.assignSound (bank, tens * 10 + number % 10);
            draw (ui);
            return true;
        }
        case PanelButton::page:
            // The same switch as a tap of SELECT SOUND, but made on the press.
            if (number < firstRomBank2Number)
            {
                ui.assignSound (switchedBank (bank), number);
                draw (ui);
            }
            return true;
        case PanelButton::enter:
            askStoreSound (ui, true);
            return true;
        default:
            return false;
    }
}

} // namespace zarquin::ui

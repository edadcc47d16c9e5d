// The sound store flow: the question, the name screen and the location screen.
#include "ui/modes/SoundStore.h"

#include "ui/Ui.h"
#include "ui/modes/NameEntry.h"
#include "ui/modes/SelectSound.h"

#include <algorithm>
#include <array>
#include <memory>

namespace zarquin::ui
{

namespace
{
    // A track slot holds the sound location twice, in blocks A and B. Storing a sound writes both,
    // while auditioning on the location screen changes only block B.
    constexpr std::size_t slotBankA = TrackSlot::blockA + trackBlock::bank;
    constexpr std::size_t slotNumberA = TrackSlot::blockA + trackBlock::soundNumber;
    constexpr std::size_t slotBank = TrackSlot::blockB + trackBlock::bank;
    constexpr std::size_t slotNumber = TrackSlot::blockB + trackBlock::soundNumber;
    // Also the first number that cannot be stored into, since RAM sounds end at 79.
    constexpr int firstRomBank2Number = 80;

    bool isModeKey (uint8_t button) noexcept
    {
        bool isModeButton = false;
        Ui::modeForButton (button, isModeButton);
        // Only the flag matters here; the mode number that modeForButton returns is dropped.
        return isModeButton;
    }

    /** The sound location screen: chooses the RAM sound to store into, optionally auditioning it. */
    class SaveLocation : public Mode
    {
    public:
        SaveLocation (int targetBank, int targetNumber) noexcept : bank (targetBank), number (targetNumber) {}

        void enter (Ui& ui) override
        {
            auto& memory = ui.memory;
            // apply calls enter again after every change, so the setup of the selected tracks and
            // of both slot blocks is guarded to run once. Without the guard, each redraw would
            // write the location being auditioned into block A as well.
            if (! initialised)
            {
                initialised = true;
                memory.selectedTracks = memory.presetBuffer.selectedTracks;
                auto& slot = ui.memory.currentSlot();
                slot[slotBankA] = slot[slotBank] = static_cast<uint8_t> (bank);
                slot[slotNumberA] = slot[slotNumber] = static_cast<uint8_t> (number);
            }

            ui.display.cursorShown = false;
            ui.display.clear();
            ui.display.showRomText (ui.programRom, saveLocationText);
            ui.display.setCursor (8);
            writeBankName (ui, bank, number);
            // The number fills positions 14 and 15 with two digits, so 7 shows as 07, and the name
            // follows from position 16.
            ui.display.setCursor (14);
            for (const auto c : RomParameters::zeroPadded (number, 2))
                ui.display.putChar (static_cast<uint8_t> (c));
            ui.display.setCursor (16);
            // The name follows what is heard: the stored sound at the chosen location while
            // auditioning, otherwise the edit buffer waiting to be stored.
            writeSoundName (ui, audition ? memory.soundAt (bank, number).data() : memory.editBuffer.data());
            ui.drawnPage = -1;
        }

        bool button (Ui& ui, uint8_t b, bool pressed) override
        {
            if (b == PanelButton::selectSound)
            {
                if (pressed)
                {
                    // The key acts on release, and only if its press was seen here. A release left
                    // over from a press made before this screen opened does nothing.
                    selectHeld = true;
                }
                else if (selectHeld)
                {
                    selectHeld = false;
                    if (bank == 1)
                        bank = 0;
                    audition = true;
                    apply (ui);
                }
                return true;
            }

            if (! pressed)
                return true;

            switch (b)
            {
                case PanelButton::valueDown:
                case PanelButton::valueUp:
                {
                    // Stepping runs through RAM and ROM alike: up from bank 0 number 99 gives bank
                    // 1 number 0, and down from there leads back. Locations that cannot be written
                    // may therefore be chosen and heard; storeSound refuses them at ENTER.
                    const auto next = steppedLocation ({ bank, number }, b == PanelButton::valueUp ? 1 : -1);
                    bank = next.bank;
                    number = next.number;
                    audition = true;
                    ui.startRepeat (b, keyRepeatDelay, keyRepeatRate, true);
                    apply (ui);
                    return true;
                }
                case PanelButton::cursorLeft:
                case PanelButton::cursorRight:
                {
                    const bool left = b == PanelButton::cursorLeft;
                    int tens = ((number / 10) % 10 + (left ? 9 : 1)) % 10;
                    if (tens == 8 || tens == 9)
                        tens = (tens + (left ? 6 : 2)) % 8;
                    // Only the tens digit moves; the ones digit and the bank stay, so from 34 the
                    // right key gives 44 and the left key 24.
                    number = tens * 10 + number % 10;
                    audition = true;
                    apply (ui);
                    return true;
                }
                case PanelButton::page:
                    // Unlike in sound selection, this does not toggle: bank 1 becomes 0 and bank 0
                    // stays.
                    if (bank == 1)
                        bank = 0;
                    audition = true;
                    apply (ui);
                    return true;
                case PanelButton::editSound:
                    // Switches between hearing the sound that would be overwritten and the edited
                    // one, without moving the location.
                    audition = ! audition;
                    apply (ui);
                    return true;
                case PanelButton::enter:
                    // Stores the edit buffer whether or not the old sound is being auditioned;
                    // audition affects only what is played and shown.
                    storeSound (ui, bank, number);
                    return true;
                default:
                    if (isModeKey (b))
                        leaveStoreFlow (ui, b);
                    return true;
            }
        }

    private:
        // Makes the current choice audible and then redraws through enter. While auditioning, the
        // location goes into block B before the stored sound is played; otherwise the slot is left
        // as it is and the edit buffer plays.
        void apply (Ui& ui)
        {
            auto& memory = ui.memory;
            if (audition)
            {
                auto& slot = ui.memory.currentSlot();
                slot[slotBank] = static_cast<uint8_t> (bank);
                slot[slotNumber] = static_cast<uint8_t> (number);
                ui.playStoredSound();
            }
            else
            {
                ui.playEditBuffer();
            }
            // Steady light means a stored sound is heard, blinking means the edit buffer.
            ui.display.leds[2] = audition ? ledOn : ledBlinking;
            ui.display.addTraffic (2);
            ui.loadEffectSettings (memory.soundForTrack (memory.currentTrack));
            enter (ui);
        }

        int bank;
        int number;
        bool audition = false;
        bool initialised = false;
        bool selectHeld = false;
    };

    /** The sound name screen: edits the edit buffer's name, then asks where to store it. */
    class SaveName final : public NameEntry
    {
    public:
        explicit SaveName (int hold) noexcept : NameEntry (hold) {}

        void enter (Ui& ui) override
        {
            startHoldTime (ui);
            ui.display.clear();
            ui.display.showRomText (ui.programRom, saveNameText);
            ui.display.setCursor (16);
            writeSoundName (ui, ui.memory.editBuffer.data());
            // Writing the name moves the cursor, so it is set back to the character being edited
            // before it is made visible.
            ui.display.setCursor (16 + cursor);
            ui.display.cursorShown = true;
            ui.drawnPage = -1;
        }

    private:
        int nameCharacter (const Ui& ui, int position) const override
        {
            return UnitMemory::soundNameChar (ui.memory.editBuffer, position);
        }

        void setNameCharacter (Ui& ui, int position, uint8_t c) override
        {
            // Edits go straight into the edit buffer. Leaving the flow does not undo them.
            UnitMemory::setSoundNameChar (ui.memory.editBuffer, position, c);
        }

        void otherKey (Ui& ui, uint8_t b, bool withinHoldTime) override
        {
            if (b == PanelButton::enter)
            {
                const auto& slot = ui.memory.currentSlot();
                const int trackBank = slot[slotBank];
                const int trackNumber = slot[slotNumber];
                // An ENTER this early skips the location screen and stores over the location the
                // track already plays. If that is a ROM sound, storeSound shows its refusal
                // instead.
                if (withinHoldTime)
                {
                    ui.display.cursorShown = false;
                    storeSound (ui, trackBank, trackNumber);
                    return;
                }
                // Proposes a RAM counterpart for a ROM sound: bank 1 number 12 becomes bank 0
                // number 12, and bank 0 number 85 becomes 5. A RAM location such as bank 0 number
                // 40 is proposed unchanged.
                const int bank = trackBank == 1 ? 0 : trackBank;
                const int number = trackBank != 1 && trackNumber > 79 ? trackNumber - 80 : trackNumber;
                // The location screen takes the place of the name screen instead of lying on top
                // of it. What it needs was copied into locals beforehand.
                ui.popMode();
                ui.pushMode (std::make_unique<SaveLocation> (bank, number));
                return;
            }
            if (isModeKey (b))
                leaveStoreFlow (ui, b);
        }
    };
}

//==============================================================================
void askStoreSound (Ui& ui, bool ask)
{
    auto& memory = ui.memory;
    if (ask)
    {
        // Both answers go on to the name screen. Yes first replaces the edit buffer with the
        // track's sound, no keeps its contents, and the hold time differs.
        ui.askQuestion (storeSoundQuestionText, [] (Ui& later, bool yes)
        {
            if (yes)
                later.memory.editBuffer = later.memory.soundForTrack (later.memory.currentTrack);
            startSoundSave (later, yes ? 300 : 350);
        });
        return;
    }

    // Without a question, edits in progress are kept; an unedited buffer may hold some other
    // sound, so it is filled from the current track.
    if (! memory.soundEdited)
        memory.editBuffer = memory.soundForTrack (memory.currentTrack);
    startSoundSave (ui, 270);
}

void startSoundSave (Ui& ui, int holdTicks)
{
    // The edit buffer must already hold the sound to be stored, because it is played and its
    // effect settings are loaded right away.
    auto& memory = ui.memory;
    ui.playEditBuffer();
    constexpr std::array<LedState, 4> storeLeds { ledOff, ledOff, ledBlinking, ledOff };
    std::copy (storeLeds.begin(), storeLeds.end(), ui.display.leds.begin());
    ui.display.addTraffic (10);
    ui.loadEffectSettings (memory.editBuffer);
    // Set before the name screen goes up, so that whatever returns to the base mode lands in sound
    // editing.
    ui.baseMode = TopLevelMode::editSound;
    ui.pushMode (std::make_unique<SaveName> (holdTicks));
}

void storeSound (Ui& ui, int bank, int number)
{
    // This check also keeps the index into the RAM sounds within 0..79. A refusal changes neither
    // the edit buffer nor the slot, and the current screen is redrawn after the message.
    if (bank != 0 || number < 0 || number >= firstRomBank2Number)
    {
        ui.showMessage (romLocationText, messageTicks, [] (Ui& later) { later.refreshMode(); });
        return;
    }

    auto& memory = ui.memory;
    memory.sounds[static_cast<std::size_t> (number)] = memory.editBuffer;
    auto& slot = ui.memory.currentSlot();
    // Both blocks now point to the new sound, so the track plays what was just stored rather than
    // a location left from auditioning.
    slot[slotBankA] = slot[slotBank] = 0;
    slot[slotNumberA] = slot[slotNumber] = static_cast<uint8_t> (number);
    ui.endSoundEdit();
    ui.selectMode (TopLevelMode::selectSound);
    // Shown after the mode change, so that the message lies over the new screen.
    ui.showMessage (soundStoredText, messageTicks);
}

// Expects a mode key: the flag is not checked here, so callers test with isModeKey first.
void leaveStoreFlow (Ui& ui, uint8_t button)
{
    ui.display.cursorShown = false;
    ui.display.addTraffic (2);
    bool isModeButton = false;
    const int mode = Ui::modeForButton (button, isModeButton);
    ui.selectMode (mode);
    // Selecting sound editing also calls its reselect, a step the other modes do not get.
    if (mode == TopLevelMode::editSound)
        if (auto* editSound = ui.topLevelMode (TopLevelMode::editSound))
            editSound->reselect (ui);
}

} // namespace zarquin::ui

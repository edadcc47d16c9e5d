// The preset store flow: the question, the name screen and the location screen.
#include "ui/modes/PresetStore.h"

#include "ui/Ui.h"
#include "ui/modes/NameEntry.h"
#include "ui/modes/PresetMode.h"
#include "ui/modes/SelectSound.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>

namespace zarquin::ui
{

namespace
{
    constexpr std::size_t nameLength = 16;
    constexpr int storeLed = 3;
    constexpr int editLed = 2;

    // Only the flag set by modeForButton matters here; the mode number it returns is dropped.
    bool isModeKey (uint8_t button) noexcept
    {
        bool isModeButton = false;
        Ui::modeForButton (button, isModeButton);
        return isModeButton;
    }

    /** Shows or hides the LCD cursor with the display command, so it counts as traffic. */
    void showCursor (Ui& ui, bool shown)
    {
        const std::array<uint8_t, 2> command { 0x86, static_cast<uint8_t> (shown ? 2 : 0) };
        ui.display.write (command);
    }

    /** LED 3 blinks while the edited version is shown, else it is lit only in preset play. */
    void setStoreLed (Ui& ui, bool showEdited)
    {
        // The LED array is written directly, not through display.write, so the traffic is added by
        // hand on the next line.
        ui.display.leds[storeLed] = showEdited ? ledBlinking : (ui.baseMode == TopLevelMode::presetMode ? ledOn : ledOff);
        ui.display.addTraffic (2);
    }

    // Writes at most 16 characters. A shorter name leaves the remaining cells as they were, which
    // is why the callers clear the display first.
    void writeName (Ui& ui, const std::string& name)
    {
        for (std::size_t i = 0; i < std::min (name.size(), nameLength); ++i)
            ui.display.putChar (static_cast<uint8_t> (name[i]));
    }

    // The index comes from currentPresetNumber, which folds it into range, so the lookup holds
    // whatever number the memory contains. The result refers to the stored preset, not to a copy.
    const PresetRecord& currentPreset (const Ui& ui)
    {
        return ui.memory.presets[static_cast<std::size_t> (currentPresetNumber (ui))];
    }

    /** The preset location screen: chooses the number to store into, playing what is stored there. */
    class SaveLocation : public Mode
    {
    public:
        explicit SaveLocation (bool edited) noexcept : showEdited (edited) {}

        // Also serves as the redraw after a new target or a compare, so it must not reset any of
        // the screen's state.
        void enter (Ui& ui) override
        {
            auto& display = ui.display;
            showCursor (ui, false);
            display.clear();
            display.showRomText (ui.programRom, presetLocationText);
            ui.display.setCursor (8);
            const auto heading = ui.romParameters.describe (presetLocationDescriptor).name;
            display.write (std::span (reinterpret_cast<const uint8_t*> (heading.data()), heading.size()));
            for (const auto c : RomParameters::zeroPadded (currentPresetNumber (ui), 2))
                display.putChar (static_cast<uint8_t> (c));
            // The star marks the edited version and a space the stored one; the name below is
            // taken from the matching place.
            display.putChar (showEdited ? '*' : ' ');
            ui.display.setCursor (16);
            writeName (ui, showEdited ? ui.memory.presetBuffer.name : currentPreset (ui).name);
            ui.drawnPage = -1;
        }

        bool button (Ui& ui, uint8_t b, bool pressed) override
        {
            if (b == PanelButton::trackUp || b == PanelButton::trackDown)
            {
                const int result = ui.trackButtons (trackKeysTogether, b, pressed);
                // Track steps count only once a target has been chosen, and the two-key result 2
                // does nothing on this screen.
                if (tracksEnabled && (result == 1 || result == -1))
                {
                    ui.stepCurrentTrack (result);
                    if (ui.singleTrackBase())
                        ui.selectCurrentTrackOnly();
                }
                return true;
            }

            if (! pressed)
                return true;

            switch (b)
            {
                case PanelButton::valueDown:
                case PanelButton::valueUp:
                    // Stepping starts from the current preset, which chooseTarget moves along, so
                    // repeats of a held key walk on from number to number.
                    chooseTarget (ui, steppedPreset (ui.memory.currentPreset, b));
                    ui.startRepeat (b, keyRepeatDelay, keyRepeatRate, true);
                    return true;
                case PanelButton::cursorLeft:
                case PanelButton::cursorRight:
                    chooseTarget (ui, steppedPreset (ui.memory.currentPreset, b));
                    return true;
                case PanelButton::enter:
                    storePreset (ui);
                    return true;
                case PanelButton::presets:
                    // The compare flips presetEdited, so showEdited is read back after it; the LED
                    // and the redraw then follow the new value.
                    comparePreset (ui);
                    showEdited = ui.memory.presetEdited;
                    setStoreLed (ui, showEdited);
                    enter (ui);
                    return true;
                default:
                    // EDIT TRACK is ignored when the flow was opened over edit track mode; other
                    // mode keys abandon the store. Keys without a use here are still consumed, so
                    // none reaches the mode underneath.
                    if (isModeKey (b) && ! (b == PanelButton::editTrack && ui.baseMode == TopLevelMode::editTrack))
                        leaveToMode (ui, b);
                    return true;
            }
        }

        bool ignoredUnderMessage (uint8_t b) const override
        {
            return b == PanelButton::trackUp || b == PanelButton::trackDown;
        }

        bool parksButton (Ui& ui, uint8_t b) override { return parkedWhileValueKeyHeld (ui, b); }

    private:
        // Loads the preset at n so that the user hears what would be overwritten. No backup is
        // made here: the edited version has been in the backup since the flow began, and
        // storePreset fetches it from there. Stepping from 12 to 13 plays preset 13, and ENTER
        // then writes the edited preset over it.
        void chooseTarget (Ui& ui, int n)
        {
            ui.memory.presetEdited = false;
            showEdited = false;
            tracksEnabled = true;
            ui.presetControl.loadPreset (n);
            enter (ui);
        }

        bool showEdited;
        // Becomes true with the first chosen target and stays true while the screen lives.
        bool tracksEnabled = false;
        bool trackKeysTogether = false;
    };

    /** The preset name screen: edits the live preset's name, then asks where to store it. */
    class SaveName final : public NameEntry
    {
    public:
        explicit SaveName (int hold) noexcept : NameEntry (hold) {}

        void enter (Ui& ui) override
        {
            // The result limits the name swap at the end to the first opening. Later calls of
            // enter, after a compare for instance, must not overwrite the name being edited.
            const bool first = startHoldTime (ui);

            auto& live = ui.memory.presetBuffer;
            ui.display.clear();
            ui.display.showRomText (ui.programRom, presetNameText);
            ui.display.setCursor (16);
            writeName (ui, live.name);
            // Writing the name moves the display position, so the cursor is placed afterwards:
            // position 3 of the name is cell 19.
            ui.display.setCursor (16 + cursor);
            showCursor (ui, true);
            ui.drawnPage = -1;

            // The screen opens on the live name and then edits the stored one.
            if (first)
                live.name = currentPreset (ui).name;
        }

    private:
        int nameCharacter (const Ui& ui, int position) const override
        {
            const auto& name = ui.memory.presetBuffer.name;
            // Positions past the end of a short name read as spaces, matching the padding that
            // setNameCharacter adds.
            return static_cast<std::size_t> (position) < name.size() ? static_cast<uint8_t> (name[static_cast<std::size_t> (position)]) : ' ';
        }

        void setNameCharacter (Ui& ui, int position, uint8_t c) override
        {
            auto& name = ui.memory.presetBuffer.name;
            // The name is brought to exactly 16 characters first, so positions 0 to 15 can be
            // written even when the stored name was shorter.
            name.resize (nameLength, ' ');
            name[static_cast<std::size_t> (position)] = static_cast<char> (c);
        }

        void nameKeyUsed() override { untouched = false; }

        // ENTER has four outcomes: store at once within the hold time, go on with the old backup
        // when no name key was used, go on with a fresh backup when the edited version is live, or
        // ask which version to store.
        void otherKey (Ui& ui, uint8_t b, bool withinHoldTime) override
        {
            switch (b)
            {
                case PanelButton::enter:
                    if (withinHoldTime)
                    {
                        showCursor (ui, false);
                        storePreset (ui);
                    }
                    else if (untouched)
                    {
                        // The backup from startPresetSave stays in use. It was taken before enter
                        // swapped the name, so an edited preset called A over a stored B is saved
                        // as A if the name is left alone.
                        openPresetLocation (ui, false);
                    }
                    else if (ui.memory.presetEdited)
                    {
                        // The backup has to be renewed here, because storePreset restores from it
                        // and would otherwise lose the typed name.
                        openPresetLocation (ui, true);
                    }
                    else
                    {
                        // The stored version plays after a compare: ask which one to store.
                        ui.askQuestion (storePresetQuestionText, [] (Ui& later, bool yes)
                        {
                            // On no, the edits return from the backup made by the compare; on yes,
                            // the stored version stays live. Either way openPresetLocation then
                            // backs up whichever is live. The question has left the screen stack
                            // by now, so the pop in there removes the name screen.
                            if (! yes)
                                later.presetControl.restorePreset();
                            later.memory.presetEdited = true;
                            openPresetLocation (later, true);
                        });
                    }
                    return;
                case PanelButton::editTrack:
                    if (ui.baseMode == TopLevelMode::editTrack)
                    {
                        // Pressing the key of the mode underneath does not leave; it moves the
                        // cursor back to the first character and redraws.
                        cursor = 0;
                        enter (ui);
                    }
                    else
                    {
                        leaveToMode (ui, b);
                    }
                    return;
                case PanelButton::presets:
                    if (ui.baseMode == TopLevelMode::presetMode)
                    {
                        comparePreset (ui);
                        enter (ui);
                    }
                    else
                    {
                        leaveToMode (ui, b);
                    }
                    return;
                default:
                    if (isModeKey (b))
                        leaveToMode (ui, b);
                    return;
            }
        }

        // Cleared by the first name key and never set again, so ENTER can tell a typed name from
        // one merely shown.
        bool untouched = true;
    };
}

//==============================================================================
void requestPresetStore (Ui& ui, bool fromPresetMode)
{
    if (! fromPresetMode || ui.memory.presetEdited)
    {
        startPresetSave (ui, presetSaveHoldTicks);
        return;
    }

    ui.askQuestion (storePresetQuestionText, [] (Ui& later, bool yes)
    {
        if (yes)
        {
            startPresetSave (later, presetSaveHoldAfterYes);
            return;
        }
        later.presetControl.restorePreset();
        // Restoring the edits can leave the edit LED out of step, so it is set again from
        // soundEdited. The answer yes needs no restore, since the stored version is already the
        // live one.
        later.display.leds[editLed] = later.memory.soundEdited ? ledBlinking : ledOff;
        later.display.addTraffic (2);
        startPresetSave (later, presetSaveHoldAfterNo);
    });
}

// The backup must precede pushMode, because the name screen replaces the live name when it opens.
// Setting presetEdited makes the first compare on that screen go to the stored version.
void startPresetSave (Ui& ui, int holdTicks)
{
    ui.presetControl.backupPreset();
    ui.memory.presetEdited = true;
    ui.pushMode (std::make_unique<SaveName> (holdTicks));
}

// Runs from inside the name screen that it pops, so after popMode it touches only ui and
// constants, no state of that screen.
void openPresetLocation (Ui& ui, bool backupFirst)
{
    showCursor (ui, false);
    if (backupFirst)
        ui.presetControl.backupPreset();
    ui.popMode();
    ui.pushMode (std::make_unique<SaveLocation> (true));
    setStoreLed (ui, true);
}

void storePreset (Ui& ui)
{
    auto& memory = ui.memory;
    // The live preset may be the target's stored version, loaded for listening, so the version to
    // be stored is fetched from the backup before anything is copied.
    ui.presetControl.restorePreset();

    const auto& live = memory.presetBuffer;
    auto& target = memory.presets[static_cast<std::size_t> (currentPresetNumber (ui))];
    target.name = live.name;
    target.selectedTracks = live.selectedTracks;
    target.effectProgram = live.effectProgram;
    target.effectParams = live.effectParams;

    // The sound a track plays (block B) is what the preset keeps.
    for (std::size_t t = 1; t <= presetTrackCount; ++t)
    {
        auto& slot = memory.tracks[t];
        // Only the fields from bank to bankSelect are taken over from block B; the other fields of
        // block A keep their values and are stored as they stand.
        for (std::size_t k = trackBlock::bank; k <= trackBlock::bankSelect; ++k)
            slot[TrackSlot::blockA + k] = slot[TrackSlot::blockB + k];
        // Track slots count from 1 and stored blocks from 0: track 1 goes to blocks[0], track 8 to
        // blocks[7].
        target.blocks[t - 1] = slot.block (TrackSlot::blockA);
    }
    memory.presetEdited = false;

    for (int t = presetTrackCount; t >= 1; --t)
        ui.midiOutput.sendTrackSettings (t);
    ui.selectMode (TopLevelMode::presetMode);
    // The message comes after selectMode because entering preset mode clears and redraws the
    // display.
    ui.showMessage (presetStoredText, messageTicks);
}

// The button must be a mode key: the flag from modeForButton is not checked here. The cursor is
// hidden first, as the name screen leaves it showing.
void leaveToMode (Ui& ui, uint8_t button)
{
    showCursor (ui, false);
    bool isModeButton = false;
    ui.selectMode (Ui::modeForButton (button, isModeButton));
}

} // namespace zarquin::ui

/*
 * Turns panel keys into preset changes and redraws the screen after them. PresetMode::button gets
 * each key, steppedPreset works out the target number, loadChosenPreset backs up an edited preset
 * and loads the target, and draw shows the result. The shared state is memory.presetEdited: while
 * it is true the live preset carries the edits, and comparePreset flips it to swap between those
 * edits and the stored version. Edits have to go to the backup before a load, or the compare has
 * nothing to bring back.
 */
#include "ui/modes/PresetMode.h"

#include "ui/MidiListeners.h"
#include "ui/Ui.h"
#include "ui/modes/PresetStore.h"
#include "ui/modes/SelectSound.h"

#include <algorithm>
#include <span>
#include <string>

namespace zarquin::ui
{

namespace
{
    constexpr std::size_t slotState = TrackSlot::blockA + trackBlock::state;
    constexpr int banks = 8;
    constexpr uint8_t activityGlyph = 9;
    constexpr uint8_t blinkOff = 0x91;

    // Remainder that is never negative for a positive divisor, unlike plain %: -1 with divisor 80
    // gives 79, where % alone gives -1 and would index before the start of an array.
    int floorMod (int value, int divisor) noexcept
    {
        const int r = value % divisor;
        return r < 0 ? r + divisor : r;
    }

    // Sends the text through display.write, the same path that carries commands such as blinkOff,
    // while writeChars puts one character at a time.
    void writeStream (Ui& ui, const std::string& text)
    {
        ui.display.write (std::span (reinterpret_cast<const uint8_t*> (text.data()), text.size()));
    }

    void writeChars (Ui& ui, const std::string& text)
    {
        for (const auto c : text)
            ui.display.putChar (static_cast<uint8_t> (c));
    }

    /** The character of track j: "-" when it does not take part, the activity glyph while notes are held, else its digit. */
    uint8_t trackCharacter (const Ui& ui, int j)
    {
        const auto& memory = ui.memory;
        const bool states = memory.tracksHaveStates();
        const auto& selected = memory.selectedTracks;
        // With track states, state 3 means out. Without them, a track is out when its number is
        // absent from selectedTracks.
        const bool out = states ? memory.tracks[static_cast<std::size_t> (j)][slotState] == 3
                                : std::find (selected.begin(), selected.end(), j) == selected.end();

        // Held notes win over the dash only when tracks have states; without states an unselected
        // track keeps its dash even while active.
        if (ui.trackActive (j))
            return out && ! states ? uint8_t { '-' } : activityGlyph;
        return out ? uint8_t { '-' } : static_cast<uint8_t> ('0' + j);
    }

    // Only the first step away from an edited preset makes a backup. The flag is false afterwards,
    // so stepping on through other presets leaves that backup alone and PRESETS can still bring
    // the edits back.
    void loadChosenPreset (Ui& ui, int n)
    {
        if (ui.memory.presetEdited)
            ui.presetControl.backupPreset();
        ui.memory.presetEdited = false;
        ui.presetControl.loadPreset (n);
    }
}

int currentPresetNumber (const Ui& ui) noexcept
{
    return floorMod (ui.memory.currentPreset, presetCount);
}

int steppedPreset (int current, uint8_t button) noexcept
{
    const int n = floorMod (current, presetCount);
    switch (button)
    {
        case PanelButton::valueDown:   return (n + presetCount - 1) % presetCount;
        case PanelButton::valueUp:     return (n + 1) % presetCount;
        // Bank and ones digit are handled apart: from 05, cursor left gives bank -1, wrapped to 7,
        // so 75; cursor right from 75 gives bank 8, wrapped to 0, so 05.
        case PanelButton::cursorLeft:  return floorMod (n / 10 - 1, banks) * 10 + n % 10;
        case PanelButton::cursorRight: return floorMod (n / 10 + 1, banks) * 10 + n % 10;
        default:                       return n;
    }
}

void comparePreset (Ui& ui)
{
    auto& memory = ui.memory;
    if (memory.presetEdited)
    {
        memory.presetEdited = false;
        // The backup comes before the load, which replaces the live preset. The other branch takes
        // the edits back from that backup and sends the track settings again.
        ui.presetControl.backupPreset();
        ui.presetControl.loadPreset (currentPresetNumber (ui));
    }
    else
    {
        memory.presetEdited = true;
        ui.presetControl.restorePreset();
        ui.midiOutput.sendSelectedTrackSettings();
    }
}

bool parkedWhileValueKeyHeld (const Ui& ui, uint8_t button)
{
    // A value key does not park itself, so its own repeats get through. With both held, each one
    // parks the other.
    return (button != PanelButton::valueUp && ui.isHeld (PanelButton::valueUp))
        || (button != PanelButton::valueDown && ui.isHeld (PanelButton::valueDown));
}

void registerPresetMode (Ui& ui)
{
    // The store handler is a single slot and is replaced, but the listener is appended, so a
    // second call would add it twice.
    ui.storeRequestHandler = requestPresetStore;
    ui.midiInputHandlers.push_back (programChangeListener);
}

//==============================================================================
bool PresetMode::ignoredUnderMessage (uint8_t button) const
{
    return button == PanelButton::page || button == PanelButton::trackUp || button == PanelButton::trackDown;
}

bool PresetMode::parksButton (Ui& ui, uint8_t button)
{
    return parkedWhileValueKeyHeld (ui, button);
}

void PresetMode::enter (Ui& ui)
{
    auto& memory = ui.memory;
    auto& live = memory.presetBuffer;
    ui.presetControl.applyPresetTracks();

    // SELECT SOUND held on the way in keeps the sound's effect for the preset.
    if (ui.isHeld (PanelButton::selectSound))
    {
        live.effectProgram = memory.effectProgram;
        live.effectParams = memory.effectParams;
        memory.presetEdited = true;
    }
    // Normally this puts the preset's effect in place of the sound's. After the branch above both
    // sides are already equal and nothing changes.
    memory.effectProgram = live.effectProgram;
    memory.effectParams = live.effectParams;

    ui.updateLeds();
    draw (ui);
}

void PresetMode::reselect (Ui& ui)
{
    comparePreset (ui);
    draw (ui);
}

void PresetMode::draw (Ui& ui)
{
    auto& memory = ui.memory;
    auto& display = ui.display;
    const int preset = currentPresetNumber (ui);

    display.clear();
    writeStream (ui, ui.romParameters.describe (presetNumberDescriptor).name);
    writeChars (ui, RomParameters::zeroPadded (preset, 2));

    ui.display.setCursor (8);
    // Tracks count from 1, so track 1 lands in cell 8 and track 8 in cell 15. Blinking is switched
    // on and off around the current track's character alone.
    for (int j = 1; j <= presetTrackCount; ++j)
    {
        const auto c = trackCharacter (ui, j);
        if (j != memory.currentTrack)
        {
            display.putChar (c);
            continue;
        }
        display.blinkOn();
        display.putChar (c);
        display.write (std::span (&blinkOff, 1));
    }

    ui.display.setCursor (16);
    if (memory.presetEdited)
        display.showRomText (ui.programRom, presetEditedText);
    else
        writeChars (ui, memory.presets[static_cast<std::size_t> (preset)].name.substr (0, 16));
    ui.drawnPage = -1;
}

bool PresetMode::button (Ui& ui, uint8_t b, bool pressed)
{
    if (b == PanelButton::trackUp || b == PanelButton::trackDown)
    {
        // Track keys are handled before the release check because trackButtons needs releases as
        // well as presses. A result of 0 asks for nothing, 2 toggles the track's state, and other
        // results are the step for the current track.
        const int result = ui.trackButtons (trackKeysTogether, b, pressed);
        if (result == 0)
            return true;
        if (result == 2)
        {
            ui.presetControl.toggleTrackState();
        }
        else
        {
            ui.stepCurrentTrack (result);
            ui.presetControl.applyPresetTracks();
        }
        draw (ui);
        return true;
    }

    if (! pressed)
        return true;

    switch (b)
    {
        case PanelButton::valueDown:
        case PanelButton::valueUp:
            loadChosenPreset (ui, steppedPreset (ui.memory.currentPreset, b));
            draw (ui);
            ui.startRepeat (b, keyRepeatDelay, keyRepeatRate, true);
            return true;
        case PanelButton::cursorLeft:
        case PanelButton::cursorRight:
            loadChosenPreset (ui, steppedPreset (ui.memory.currentPreset, b));
            draw (ui);
            return true;
        case PanelButton::page:
            return true;
        case PanelButton::enter:
            // The true argument tells requestPresetStore that the request comes from preset mode,
            // where an unedited preset leads to a question first.
            if (auto request = ui.storeRequestHandler)
                request (ui, true);
            return true;
        default:
            return false;
    }
}

} // namespace zarquin::ui

#pragma once

#include <cstdint>

namespace zarquin::ui
{

class Ui;

/**
    The six top-level modes by their index: the slots of the Ui's modes, `Ui::currentMode` and
    `Ui::baseMode`, and the index kept in a saved state. Scoped names that convert to the index.
*/
struct TopLevelMode
{
    enum Index : int32_t
    {
        selectSound = 0,    ///< SelectSound, SELECT SOUND key
        editSound = 1,      ///< EditSound, EDIT SOUND key
        editTrack = 2,      ///< EditTrack, EDIT TRACK key
        presetMode = 3,     ///< PresetMode, PRESETS key
        systemMode = 4,     ///< SystemMode, SYSTEM key
        effectsMode = 5     ///< EffectsMode, EFFECTS key
    };

    static constexpr int count = 6;
};

/**
    A screen of the unit controller: one of the six top-level modes or an
    overlay (dialog, store or service screen) on the Ui's overlay stack.

    The Ui calls these on the active screen only (the top overlay, else the
    current mode). A screen may remove itself from inside any of them
    (Ui::popMode, Ui::dropOverlay, Ui::selectMode): the Ui keeps a removed
    overlay alive until the call that removed it has returned, but anything
    the screen still needs afterwards (a callback) must be moved out first.
*/
class Mode
{
public:
    virtual ~Mode() = default;

    /** Draws the whole screen. */
    virtual void enter (Ui& ui) = 0;

    /** The mode's own mode button was pressed while it is current. */
    virtual void reselect (Ui&) {}

    /** A button event; returns true when the screen handled it. */
    virtual bool button (Ui& ui, uint8_t button, bool pressed) = 0;

    /** Redraws after an overlay above it closed. */
    virtual void refresh (Ui& ui) { enter (ui); }

    /** The current sound changed from outside (MIDI). */
    virtual void memoryChanged (Ui& ui) { refresh (ui); }

    /** Time passed, in 1-ms ticks. */
    virtual void tick (Ui&, int /*ticks*/) {}

    /** The mode LED to light, 0..3, or -1 for none. */
    virtual int ledIndex() const { return -1; }

    /** A transient mode is not remembered as the Ui's base mode. */
    virtual bool isTransient() const { return false; }

    /** Asked of the current top-level mode while a message is shown: true drops the press. */
    virtual bool ignoredUnderMessage (uint8_t /*button*/) const { return false; }

    /** True parks this press: neither it nor its release reaches any screen. */
    virtual bool parksButton (Ui&, uint8_t /*button*/) { return false; }
};

} // namespace zarquin::ui

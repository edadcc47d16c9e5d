#pragma once

#include "engine/SoundRecord.h"
#include "ui/Display.h"
#include "ui/Mode.h"
#include "ui/PanelButton.h"
#include "ui/RomParameters.h"
#include "ui/UiTypes.h"
#include "ui/UnitMemory.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <vector>

namespace zarquin::ui
{

/** Number of top-level modes: SelectSound, EditSound, EditTrack, PresetMode, SystemMode, EffectsMode. */
constexpr int topLevelModeCount = 6;

/** Creates top-level mode i (0..5); an index without a mode gives nullptr. */
using ModeFactory = std::function<std::unique_ptr<Mode> (int index)>;

/** The unit's own top-level modes; those not built yet give nullptr, which leaves their key without effect. */
std::unique_ptr<Mode> makeTopLevelMode (int index);

/**
    The unit's control side: owns the unit memory, the display model, the ROM
    parameter model, the six top-level modes and a stack of overlay screens,
    and turns panel button events and 1-ms ticks into calls on the active
    screen (the top overlay, else the current mode).

    Single-threaded: every call runs on the unit thread, or on another thread
    while it holds the unit mutex. The program ROM image must outlive the Ui.
*/
class Ui
{
public:
    /** Builds the memory from the image and takes the top-level modes from the factory. */
    explicit Ui (std::span<const uint8_t> programRom, ModeFactory modeFactory = makeTopLevelMode);
    ~Ui();

    Ui (const Ui&) = delete;
    Ui& operator= (const Ui&) = delete;

    //==============================================================================
    /**
        Starts the unit: restores the state blob (an empty or rejected one resets
        the memory to the factory state), resets the display and the input state,
        then runs the start hook, or without one enters mode 0.
    */
    void powerOn (std::span<const uint8_t> blob);

    /** A front-panel button event; codes outside PanelButton are dropped. */
    void buttonEvent (int32_t button, bool pressed);

    /** Advances time by n ticks of 1 ms: auto-repeat, the scheduled call, the active screen's tick. */
    void tick (int n);

    //==============================================================================
    /** Makes top-level mode i current, dropping every overlay; an index without a mode does nothing. */
    void selectMode (int index);

    /** The mode index of a mode button (isModeButton set), else -1. */
    static int modeForButton (uint8_t button, bool& isModeButton) noexcept;

    /** Pushes an overlay and enters it. */
    void pushMode (std::unique_ptr<Mode> mode);

    /** Removes the top overlay, if any, and refreshes the screen that is then active. */
    void popMode();

    /** Removes the top overlay, if any, without redrawing. */
    void dropOverlay();

    /** Forces a full redraw of the active screen. */
    void refreshMode();

    /** Hands a button event to the active screen; an unhandled mode button press selects its mode. */
    void dispatchButton (uint8_t button, bool pressed);

    /** The screen that receives events: the top overlay, else the current mode (nullptr when that slot is empty). */
    Mode* activeScreen() const noexcept;

    /** The number of overlays on the stack. */
    int overlayCount() const noexcept { return static_cast<int> (overlays.size()); }

    //==============================================================================
    /**
        Arms auto-repeat of a held button: the first repeat after firstDelay
        ticks (plus the display time of the dispatch that armed it), then every
        rate ticks; accelerate shortens the rate by 13/16 per repeat down to 40.
        Nothing when the button is not held or already repeating.
    */
    void startRepeat (uint8_t button, int firstDelay, int rate, bool accelerate);

    /** Ticks the display needs for the last dispatch's traffic, plus extraDelay. */
    int displayDelay() const noexcept;

    /** True while the button is held (a parked press does not count). */
    bool isHeld (uint8_t button) const;

    /** Runs call after the given number of ticks, replacing any call scheduled before. */
    void scheduleCall (int ticks, std::function<void (Ui&)> call);

    //==============================================================================
    /** Lights the LED of the current mode and sets the edit LED. */
    void updateLeds();

    /** Sets only the edit LED (2): blinking while the sound is edited, on in EditSound. */
    void updateEditLed();

    /** Makes a sound's effect program and parameters the current effect settings. */
    void loadEffectSettings (const SoundRecord& sound);

    /** Makes the current track play a sound (bank, number) with default track settings. */
    void assignSound (int bank, int number);

    /** On the first edit: copies the current track's sound into the edit buffer and plays that. */
    void beginSoundEdit();

    /** Makes the current track the only selected one. */
    void selectCurrentTrackOnly();

    //==============================================================================
    std::span<const uint8_t> programRom;
    UnitMemory memory;
    Display display;
    RomParameters romParameters;

    bool singleMode = true;             ///< plays the current track's sound alone (else a preset)
    bool previousSingleMode = true;

    /** Called in order for every complete incoming MIDI message. */
    std::vector<std::function<void (Ui&, const uint8_t* message, int length)>> midiInputHandlers;

    /** What SYSTEM plus a button does, by button code. */
    std::map<uint8_t, std::function<void (Ui&)>> comboHandlers;

    /** When set, powerOn calls it (with whether the memory was reset) instead of entering mode 0. */
    std::function<void (Ui&, bool memoryReset)> startHook;

    bool startingUp = false;
    std::vector<uint8_t> midiOutput;    ///< outgoing MIDI bytes

    /** Raised by a panic; the processor releases all voices when it changes. */
    int32_t panicCount = 0;

    /** Reads a value of the effects processor (set by the plug-in shell). */
    std::function<int (uint8_t)> processorValueReader;

    std::vector<std::function<void (Ui&)>> powerOnListeners;

    /** The page a paged mode drew last; -1 forces a full redraw. */
    int32_t drawnPage = -1;

    int32_t currentMode = 0;            ///< 0..5
    int32_t baseMode = 0;               ///< the last top-level mode that is not transient

    /** Work the display count does not show, in ticks, added to the next repeat delay. */
    int32_t extraDelay = 0;

    /** Ticks (ms) since construction. */
    TickCount tickCount = 0;

private:
    void registerModeHandlers();
    void retire (std::unique_ptr<Mode> screen);
    void retireOverlays();
    void releaseRetired() noexcept;
    void setEditLed();
    TrackSlot& currentSlot() noexcept;

    /** Keeps removed screens alive until the outermost entry point returns. */
    struct EntryScope
    {
        explicit EntryScope (Ui& owner) noexcept : ui (owner) { ++ui.entryDepth; }
        ~EntryScope() { if (--ui.entryDepth == 0) ui.releaseRetired(); }
        Ui& ui;
    };

    std::array<std::unique_ptr<Mode>, topLevelModeCount> modes;
    std::vector<std::unique_ptr<Mode>> overlays;

    std::map<uint8_t, TickCount> held;
    std::set<uint8_t> parked;

    uint8_t repeatButton = 0;
    bool repeating = false;
    int32_t repeatCountdown = 0;
    int32_t repeatRate = 0;
    bool repeatAccelerate = false;
    bool repeatArmed = false;

    int32_t pendingCountdown = 0;
    std::function<void (Ui&)> pendingCall;

    std::vector<std::unique_ptr<Mode>> retired;
    int entryDepth = 0;
};

} // namespace zarquin::ui

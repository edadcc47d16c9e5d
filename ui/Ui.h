#pragma once

#include "engine/SoundRecord.h"
#include "ui/Display.h"
#include "ui/MidiOutput.h"
#include "ui/Mode.h"
#include "ui/PanelButton.h"
#include "ui/PresetControl.h"
#include "ui/RomParameters.h"
#include "ui/SysExExchange.h"
#include "ui/SystemArea.h"
#include "ui/TrackForwarding.h"
#include "ui/UiTypes.h"
#include "ui/UnitMemory.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace zarquin::ui
{

/** Creates top-level mode i (0..5); an index without a mode gives nullptr. */
using ModeFactory = std::function<std::unique_ptr<Mode> (int index)>;

/** The unit's own top-level modes; those not built yet give nullptr, which leaves their key without effect. */
std::unique_ptr<Mode> makeTopLevelMode (int index);

/**
    Named values of the state blob that bring a restored unit back to where it was saved rather
    than to sound selection. A blob without them starts as the unit does at power-on.
*/
namespace resumeValue
{
    inline constexpr const char* mode = "resume.mode";            ///< current mode, base mode, single-sound play (0/1)
    inline constexpr const char* soundEdit = "resume.soundEdit";  ///< the edited track (1..8, 0 none), whether its edit goes on (0/1)
    inline constexpr const char* layering = "resume.layering";    ///< slot byte 35 of slots 0..16
}

/**
    The unit's control side: owns the unit memory, the display model, the ROM
    parameter model, the six top-level modes and a stack of overlay screens,
    and turns panel button events and 1-ms ticks into calls on the active
    screen (the top overlay, else the current mode). It keeps the current
    track's sound and its edit buffer; its MIDI output, MIDI thru, SysEx
    exchange and preset control are members of their own, and the MIDI-side
    and SysEx state they work on is its SystemArea.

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
        then runs the start hook, or without one ends the power-on at once.

        A blob that says where the unit was (the resume values of saveState) keeps
        the tracks that played the edit buffer, and the power-on ends back in that
        sounding state and mode; any other blob ends it in sound selection.
    */
    void powerOn (std::span<const uint8_t> blob);

    /**
        Ends the power-on (the start hook calls it once its screens are done): enters sound
        selection with the current track's effect, as the unit does, or after a restore that says
        where the unit was, resumes that mode with the restored tracks, edit and effect sounding.
    */
    void finishPowerOn();

    /** The unit-UI state blob: the memory and, as named values, where the unit resumes from it. */
    std::vector<uint8_t> saveState() const;

    /** A front-panel button event; codes outside PanelButton are dropped. */
    void buttonEvent (int32_t button, bool pressed);

    /** Advances time by n ticks of 1 ms: auto-repeat, the scheduled call, a store's acknowledge time-out, the active screen's tick. */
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

    /** The MIDI-side and SysEx state: created by the first call, then the same one for the Ui's life. */
    SystemArea& systemArea();

    //==============================================================================
    /** Lights the LED of the current mode and sets the edit LED. */
    void updateLeds();

    /** Sets only the edit LED (2): blinking while the sound is edited, on in EditSound. */
    void updateEditLed();

    /** Makes a sound's effect program and parameters the current effect settings. */
    void loadEffectSettings (const SoundRecord& sound);

    /** Makes the current track play a sound (bank, number) with default track settings. */
    void assignSound (int bank, int number);

    //==============================================================================
    // The sound edit buffer holds an edit of one track's sound, and no other track ever plays it:
    // an edit begins on the current track from a copy of the sound it plays, and whatever changes
    // the current track or that sound ends the edit, so the next edit starts from a fresh copy.
    // Apart from power-on (which stops every track playing the buffer, or brings back the ones a
    // restored state says played it: the edited track and its backup) and the compare's backup and
    // restore of whole tracks, a track starts or stops playing the buffer only through the
    // operations below.

    /**
        Before an edit is written: unless the current track already plays the edit buffer, the
        sound it plays is copied into the buffer, which it then plays (the edit LED blinks).
    */
    void beginSoundEdit();

    /**
        Makes the current track play the edit buffer as it stands (an edit, or a sound on its way
        into the store), and no other track, backups included.
    */
    void playEditBuffer();

    /** The current track plays its stored sound again; its edit stays in the buffer for the compare. */
    void playStoredSound();

    /**
        EDIT SOUND's compare: the stored sound while the edit plays; otherwise the edit again, or a
        fresh one when the buffer holds no edit of the current track's sound.
    */
    void toggleSoundEdit();

    /**
        Ends the edit: no live track (slots 0..8) plays the edit buffer, and the next edit starts
        from a fresh copy of the sound then playing. The edit LED follows when an edit was ended.
    */
    void endSoundEdit();

    /** A track (1..8) gets another sound: it no longer plays the edit buffer, and for the current track the edit ends. */
    void stopPlayingEditBuffer (int track);

    /** Makes a track (1..8) current; a different track ends the sound edit. */
    void setCurrentTrack (int track);

    /** Steps the current track within 1..8, wrapping; the edit of the track left ends. */
    void stepCurrentTrack (int delta);

    /**
        After the compare brought whole tracks back: the edit goes on when the current track came
        back playing the edit buffer (nothing refilled the buffer since the backup, as every
        refill stops the backups playing it).
    */
    void resumeSoundEditAfterCompare();

    /**
        Writes the current effect settings into what they belong to: the edit buffer while the
        current track plays it, and the live preset in preset play.
    */
    void applyEffectSettings();

    /** Makes the current track the only selected one. */
    void selectCurrentTrackOnly();

    /** The base mode plays one track (sound selection or track editing). */
    bool singleTrackBase() const noexcept;

    /** The track keys 8 and 10: 2 when both are pressed, +1 / -1 on a single release, else 0. */
    int trackButtons (bool& bothHeld, uint8_t button, bool pressed);

    /** The character shown for a track number: the activity glyph (9) while notes are held, else the digit. */
    uint8_t trackDigit (int track) const noexcept;

    /** Whether notes are held on a track: its own count in the MIDI modes with per-track channels, else slot 0's. */
    bool trackActive (int track) const noexcept;

    /** The top-level mode in slot i (0..5), nullptr when that slot is empty. */
    Mode* topLevelMode (int index) const noexcept;

    //==============================================================================
    /** Pushes a Message showing the ROM text for the given ticks; onDismiss (may be empty) runs when it goes. */
    void showMessage (uint32_t textAddress, int ticks, std::function<void (Ui&)> onDismiss = {});

    /** Pushes a Question showing the ROM text; onAnswer gets true for yes. */
    void askQuestion (uint32_t textAddress, std::function<void (Ui&, bool yes)> onAnswer);

    /** Returns to the base mode and shows Sending for the time byteCount bytes take at MIDI speed. */
    void showSending (int64_t byteCount);

    //==============================================================================
    /** Hands one complete incoming MIDI message to every MIDI input handler in order. */
    void handleMidiMessage (const uint8_t* message, int length);

    /** The plug-in shell's SysEx file operations, done by the SysEx exchange (see SysExExchange). */
    MidiBytes dumpBank() { return sysEx.dumpBank(); }
    MidiBytes dumpSound (std::string& name) { return sysEx.dumpSound (name); }
    void loadSysEx (std::span<const uint8_t> bytes) { sysEx.loadSysEx (bytes); }

    /**
        Held by every entry point from outside the unit while it runs: screens removed meanwhile
        are kept alive until the outermost entry point returns.
    */
    struct EntryScope
    {
        explicit EntryScope (Ui& owner) noexcept : ui (owner) { ++ui.entryDepth; }
        ~EntryScope() { if (--ui.entryDepth == 0) ui.releaseRetired(); }
        Ui& ui;
    };

    //==============================================================================
    std::span<const uint8_t> programRom;
    UnitMemory memory;
    Display display;
    RomParameters romParameters;

    MidiOutput midiOutput { *this };
    TrackForwarding trackForwarding { *this };
    SysExExchange sysEx { *this };
    PresetControl presetControl { *this };

    bool singleMode = true;             ///< plays the current track's sound alone (else a preset)
    bool previousSingleMode = true;

    /** Called in order for every complete incoming MIDI message. */
    std::vector<std::function<void (Ui&, const uint8_t* message, int length)>> midiInputHandlers;

    /** What SYSTEM plus a button does, by button code. */
    std::map<uint8_t, std::function<void (Ui&)>> comboHandlers;

    /** When set, powerOn calls it (with whether the memory was reset) instead of entering mode 0. */
    std::function<void (Ui&, bool memoryReset)> startHook;

    bool startingUp = false;

    /** What a SYSTEM-mode action entry does, given the entry's address; empty until installed. */
    std::function<void (Ui&, unsigned entryAddress)> systemEntryAction;

    /** The store request of a base mode other than sound selection and editing; empty until installed. */
    std::function<void (Ui&, bool fromPresetMode)> storeRequestHandler;

    /** Raised by a panic; the processor releases all voices when it changes. */
    int32_t panicCount = 0;

    /** Reads a value of the effects processor (set by the plug-in shell). */
    std::function<int (uint8_t)> processorValueReader;

    std::vector<std::function<void (Ui&)>> powerOnListeners;

    /** The page a paged mode drew last; -1 forces a full redraw. */
    int32_t drawnPage = -1;

    int32_t currentMode = TopLevelMode::selectSound;
    int32_t baseMode = TopLevelMode::selectSound;   ///< the last top-level mode that is not transient

    /** Work the display count does not show, in ticks, added to the next repeat delay. */
    int32_t extraDelay = 0;

    /** Ticks (ms) since construction. */
    TickCount tickCount = 0;

private:
    void registerModeHandlers();
    void retire (std::unique_ptr<Mode> screen);
    void retireOverlays();
    void releaseRetired() noexcept;
    void showModeLeds (int mode);
    void setEditLed (int mode);

    /** Where a restored unit goes back to once its power-on ends. */
    struct ResumePoint
    {
        int32_t mode = 0;
        int32_t baseMode = 0;
        bool singleMode = true;
    };

    /** Takes the resume values out of the restored memory and applies its edit and layering parts. */
    std::optional<ResumePoint> takeResumeValues();

    /** The track whose sound the edit buffer holds an edit of, whether or not the edit goes on; 0 for none. */
    int32_t editedTrack() const noexcept;

    std::array<std::unique_ptr<Mode>, TopLevelMode::count> modes;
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

    /** The track whose sound the edit buffer holds an edit of; 0 when the edit has ended. */
    int32_t editBufferTrack = 0;

    /** Set from powerOn until finishPowerOn when the blob said where the unit was. */
    std::optional<ResumePoint> resumePoint;

    /** Empty until systemArea() is first called. */
    std::shared_ptr<SystemArea> sharedSystemArea;
};

} // namespace zarquin::ui

/*
 * Runs the panel: buttons, ticks and MIDI enter here and are handed to the active screen, which is
 * the topmost overlay or else the current top-level mode. Screens call back to change mode, open
 * or close overlays, repeat a button or schedule a call, and a removed screen is parked in a
 * retired list because it may still be running. The sound edit is shared state spread over the
 * slots' playsEditBuffer flags, memory.soundEdited and editBufferTrack, which the edit methods
 * change together. powerOn must precede normal use; it restores a saved state, and finishPowerOn
 * then enters the first mode.
 */
#include "ui/Ui.h"

#include "ui/modes/EffectsMode.h"
#include "ui/modes/Message.h"
#include "ui/modes/PowerOnScreens.h"
#include "ui/modes/PresetMode.h"
#include "ui/modes/Question.h"
#include "ui/modes/Sending.h"
#include "ui/modes/ServiceScreens.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace zarquin::ui
{

namespace
{
    constexpr int editLed = 2;
    constexpr int minimumRepeatRate = 40;

    // Tick sums are formed in 64 bits and narrowed here, so extreme delays stop at the limits
    // instead of wrapping.
    int32_t saturateToInt32 (int64_t value) noexcept
    {
        return static_cast<int32_t> (std::clamp<int64_t> (value, std::numeric_limits<int32_t>::min(),
                                                          std::numeric_limits<int32_t>::max()));
    }

    /**
        Ticks the unit's LCD stays busy after `traffic` bytes: a short cost up
        to 32 bytes, else a base plus 36 ticks for every whole 43 bytes past 33.
    */
    int64_t lcdBusyTicks (int32_t traffic, int64_t shortCost, int64_t longBase) noexcept
    {
        // With a long base of 40, 33 bytes cost 40 ticks, 75 still 40, and 76 bytes 36 + 40 = 76.
        return traffic > 32 ? (static_cast<int64_t> (traffic) - 33) / 43 * 36 + longBase : shortCost;
    }

    /** The accelerated repeat rate: 13/16 of the last one, truncated, never below 40. */
    int32_t acceleratedRate (int32_t rate) noexcept
    {
        // From 100 the rates run 81, 65, 52, 42 and then stay at 40.
        return saturateToInt32 (std::max<int64_t> (minimumRepeatRate, static_cast<int64_t> (rate) * 13 / 16));
    }

    /** The track block assignSound writes; bank, sound and channel are filled in, and the bank select (and block B's program) kept. */
    constexpr std::array<uint8_t, 16> assignedBlock { 0, 0, 0, 0x7F, 0x80, 0, 0, 1, 0, 4, 1, 1, 0, 21, 108, 0 };

    /** What the tracks play, as far as entering a mode can change it. */
    struct SoundingState
    {
        std::array<uint8_t, trackSlotsInMemory> playsEditBuffer {};
        std::array<uint8_t, trackSlotsInMemory> layering {};
        bool soundEdited = false;
        int32_t editBufferTrack = 0;
        std::vector<uint8_t> selectedTracks;
        uint8_t effectProgram = 0;
        std::array<uint8_t, effectParameterCount> effectParams {};

        // Takes the buffer's track separately because it belongs to the Ui, not to the memory.
        static SoundingState of (const UnitMemory& memory, int32_t bufferTrack)
        {
            SoundingState state;
            for (std::size_t i = 0; i < memory.tracks.size(); ++i)
            {
                state.playsEditBuffer[i] = memory.tracks[i][TrackSlot::playsEditBuffer];
                state.layering[i] = memory.tracks[i][TrackSlot::layering];
            }
            state.soundEdited = memory.soundEdited;
            state.editBufferTrack = bufferTrack;
            state.selectedTracks = memory.selectedTracks;
            state.effectProgram = memory.effectProgram;
            state.effectParams = memory.effectParams;
            return state;
        }

        // Must write back the same fields that the snapshot function reads; a field added to one
        // belongs in the other, or the comparison in finishPowerOn would keep finding a
        // difference.
        void putBack (UnitMemory& memory, int32_t& bufferTrack) const
        {
            for (std::size_t i = 0; i < memory.tracks.size(); ++i)
            {
                memory.tracks[i][TrackSlot::playsEditBuffer] = playsEditBuffer[i];
                memory.tracks[i][TrackSlot::layering] = layering[i];
            }
            memory.soundEdited = soundEdited;
            bufferTrack = editBufferTrack;
            memory.selectedTracks = selectedTracks;
            memory.effectProgram = effectProgram;
            memory.effectParams = effectParams;
        }

        bool operator== (const SoundingState&) const = default;
    };
}

// The lambda holds the span, not a copy of the bytes, so the image must stay valid while it can be
// called.
Ui::Ui (std::span<const uint8_t> image, ModeFactory modeFactory)
    : programRom (image),
      memory (image),
      romParameters (image, [image] (uint32_t address)
      {
          const auto text = readRomText (image, address, 0);
          return std::string (text.begin(), text.end());
      })
{
    // Without a factory, or where it returns null, the mode's place stays empty and selectMode
    // ignores that index.
    if (modeFactory)
        for (int i = 0; i < TopLevelMode::count; ++i)
            modes[static_cast<std::size_t> (i)] = modeFactory (i);

    // Comes after the modes are built, so the registration functions find them in place.
    registerModeHandlers();
}

Ui::~Ui()
{
    // The call goes first, then the overlays from the top down, and last the modes in reverse
    // order of creation. The retired list is emptied after the overlays because their destructors
    // may add to it.
    pendingCall = nullptr;
    parked.clear();
    held.clear();
    while (! overlays.empty())
        overlays.pop_back();
    retired.clear();
    for (auto i = modes.size(); i-- > 0;)
        modes[i].reset();
}

void Ui::registerModeHandlers()
{
    // The key combinations, MIDI input handlers, power-on listeners and the
    // start hook of the modes are installed here as those modes are built,
    // in the order the handlers must run.
    registerEffectsMode (*this);
    registerPowerOnScreens (*this);
    registerServiceScreens (*this);
    // Handlers run in the order they are added, so track forwarding sees a message before the
    // SysEx handlers added next.
    midiInputHandlers.push_back ([] (Ui& ui, const uint8_t* m, int n) { ui.trackForwarding.midiInput (m, n); });
    sysEx.registerSysExHandlers();
    registerPresetMode (*this);
}

//==============================================================================
void Ui::retire (std::unique_ptr<Mode> screen)
{
    // Destruction waits for releaseRetired: a screen often closes itself from its own button or
    // tick call and must outlive that call.
    if (screen != nullptr)
        retired.push_back (std::move (screen));
}

void Ui::retireOverlays()
{
    while (! overlays.empty())
    {
        auto top = std::move (overlays.back());
        overlays.pop_back();
        retire (std::move (top));
    }
}

void Ui::releaseRetired() noexcept
{
    // A destructor may retire further screens; take the list out first.
    while (! retired.empty())
    {
        // Screens retired by a destructor land in the emptied member list, not in the batch being
        // destroyed, and the loop picks them up on its next round.
        auto batch = std::move (retired);
        retired.clear();
        batch.clear();
    }
}

Mode* Ui::activeScreen() const noexcept
{
    if (! overlays.empty())
        return overlays.back().get();
    // Null when the index is out of range or no mode was built for it; callers check for that.
    if (currentMode < 0 || currentMode >= TopLevelMode::count)
        return nullptr;
    return modes[static_cast<std::size_t> (currentMode)].get();
}

//==============================================================================
void Ui::powerOn (std::span<const uint8_t> blob)
{
    EntryScope scope (*this);

    bool memoryReset = false;
    // An empty or rejected blob both lead to default memory, and the start hook is told so through
    // memoryReset.
    if (blob.empty() || ! memory.loadState (blob))
    {
        memory.resetToDefaults();
        memoryReset = true;
    }

    // Indexing and copying the listener keep the loop valid even if a listener adds another to the
    // list while it runs.
    for (std::size_t i = 0; i < powerOnListeners.size(); ++i)
        if (auto listener = powerOnListeners[i])
            listener (*this);

    resumePoint = takeResumeValues();
    if (! resumePoint)
    {
        // Without a resume point no edit is carried over: every track plays its stored sound and
        // solo is off.
        for (auto& slot : memory.tracks)
            slot[TrackSlot::playsEditBuffer] = 0;
        memory.soundEdited = false;
        editBufferTrack = 0;
        memory.soloMask = 0;
    }

    display.reset (programRom);
    retireOverlays();
    held.clear();
    repeating = false;
    pendingCountdown = 0;
    pendingCall = nullptr;
    sysEx.cancelReplyTimeout();     // the store's time-out, kept apart from the scheduled call
    drawnPage = -1;
    currentMode = TopLevelMode::selectSound;
    baseMode = TopLevelMode::selectSound;

    // With a hook installed, entering the first mode is left to the hook; finishPowerOn is not
    // called here.
    if (startHook)
    {
        auto hook = startHook;   // the hook may replace itself
        hook (*this, memoryReset);
    }
    else
    {
        finishPowerOn();
    }
}

std::optional<Ui::ResumePoint> Ui::takeResumeValues()
{
    // Taken out, so that a later restart from the memory alone starts as the unit does.
    const auto take = [this] (const char* key)
    {
        std::vector<uint8_t> value;
        if (const auto found = memory.namedValues.find (key); found != memory.namedValues.end())
        {
            value = std::move (found->second);
            memory.namedValues.erase (found);
        }
        return value;
    };
    const auto mode = take (resumeValue::mode);
    const auto soundEdit = take (resumeValue::soundEdit);
    const auto layering = take (resumeValue::layering);

    const auto resumable = [this] (int index) { return topLevelMode (index) != nullptr; };
    // The value needs three bytes: mode, base mode and single mode flag. A missing mode object
    // makes the whole point unusable.
    if (mode.size() < 3 || ! resumable (mode[0]))
        return std::nullopt;

    ResumePoint point;
    point.mode = mode[0];
    // A lasting mode is its own base, so the saved base byte counts only for a transient one, such
    // as a screen opened over another mode.
    point.baseMode = modes[mode[0]]->isTransient() ? mode[1] : mode[0];
    point.singleMode = mode[2] != 0;
    if (! resumable (point.baseMode) || modes[static_cast<std::size_t> (point.baseMode)]->isTransient())
        return std::nullopt;

    // Only the edited track, and its copy in the compare backup, may play the buffer: whatever
    // else a blob claims, no track plays an edit of another track's sound.
    const std::size_t edited = soundEdit.size() >= 2 && soundEdit[0] >= 1 && soundEdit[0] <= presetTrackCount ? soundEdit[0] : 0;
    // With edited track 3, slot 3 and slot 3 + presetTrackCount keep their flags and the rest are
    // cleared; with none edited, all are.
    for (std::size_t i = 0; i < memory.tracks.size(); ++i)
        if (edited == 0 || (i != edited && i != edited + presetTrackCount))
            memory.tracks[i][TrackSlot::playsEditBuffer] = 0;
    // Derived from what the current slot plays, so that the flag and the slot agree whatever was
    // saved.
    memory.soundEdited = memory.currentSlot()[TrackSlot::playsEditBuffer] != 0;
    // The buffer counts as belonging to a track only if the blob says so and that track is the
    // current one. It can hold even when the track plays its stored sound, which lets
    // toggleSoundEdit return to the edit.
    editBufferTrack = edited != 0 && soundEdit[1] != 0 && static_cast<int32_t> (edited) == memory.currentTrack
                          ? memory.currentTrack : 0;

    // A list of another length is ignored as a whole, leaving the layering as loaded.
    if (layering.size() == memory.tracks.size())
        for (std::size_t i = 0; i < memory.tracks.size(); ++i)
            memory.tracks[i][TrackSlot::layering] = layering[i] != 0 ? 1 : 0;

    return point;
}

void Ui::finishPowerOn()
{
    EntryScope scope (*this);

    // Taken out first, so the point is used once and saveState goes back to reporting the live
    // mode.
    const auto point = resumePoint;
    resumePoint.reset();

    if (! point)
    {
        loadEffectSettings (memory.soundForTrack (memory.currentTrack));
        selectMode (TopLevelMode::selectSound);
        return;
    }

    // A mode is entered as by its key, which may end the edit or take the preset's tracks and
    // effect; what played when the state was saved is put back after each entry.
    const auto sounding = SoundingState::of (memory, editBufferTrack);
    // Set before the entries, since selectMode changes it just for selectSound and presetMode.
    singleMode = point->singleMode;

    std::vector<int32_t> entries;
    // The base is entered before a transient mode, because selectMode does not set baseMode for a
    // transient one.
    if (point->baseMode != point->mode)
        entries.push_back (point->baseMode);
    entries.push_back (point->mode);

    for (const auto index : entries)
    {
        selectMode (index);
        // The entry has already drawn with the changed values, so putting them back needs a
        // redraw.
        if (SoundingState::of (memory, editBufferTrack) != sounding)
        {
            sounding.putBack (memory, editBufferTrack);
            refreshMode();
        }
    }

    // A transient mode shows the LEDs its base mode left.
    showModeLeds (baseMode);
}

std::vector<uint8_t> Ui::saveState() const
{
    // While the power-on screens run, the unit is still on its way back to a restored point.
    const auto point = startingUp && resumePoint ? *resumePoint : ResumePoint { currentMode, baseMode, singleMode };

    std::vector<uint8_t> layering;
    for (const auto& slot : memory.tracks)
        layering.push_back (slot[TrackSlot::layering] != 0 ? 1 : 0);

    // The byte order must match takeResumeValues. A first soundEdit byte of 0 means no edited
    // track; the second tells whether the buffer still belongs to one.
    const std::map<std::string, std::vector<uint8_t>> resume {
        { resumeValue::mode, { static_cast<uint8_t> (point.mode), static_cast<uint8_t> (point.baseMode),
                               static_cast<uint8_t> (point.singleMode ? 1 : 0) } },
        { resumeValue::soundEdit, { static_cast<uint8_t> (editedTrack()), static_cast<uint8_t> (editBufferTrack != 0 ? 1 : 0) } },
        { resumeValue::layering, layering },
    };
    return memory.saveState (resume);
}

int32_t Ui::editedTrack() const noexcept
{
    // The buffer's owner wins even when it currently plays its stored sound. Otherwise the first
    // track whose slot or compare copy plays the buffer is taken, and 0 means none.
    if (editBufferTrack != 0)
        return editBufferTrack;
    for (std::size_t t = 1; t <= presetTrackCount; ++t)
        if (memory.tracks[t][TrackSlot::playsEditBuffer] != 0 || memory.tracks[t + presetTrackCount][TrackSlot::playsEditBuffer] != 0)
            return static_cast<int32_t> (t);
    return 0;
}

void Ui::buttonEvent (int32_t code, bool pressed)
{
    if (! isValidButton (code))
        return;

    EntryScope scope (*this);
    const auto button = static_cast<uint8_t> (code);

    if (pressed)
    {
        // A parked press is not dispatched and does not count as held; its release is swallowed
        // further down, so a screen never gets half of the pair.
        if (auto* screen = activeScreen(); screen != nullptr && screen->parksButton (*this, button))
        {
            parked.insert (button);
            return;
        }
        // The held list is updated before dispatch: startRepeat needs the button in it, and
        // trackButtons needs a released one out of it.
        held[button] = tickCount;
        if (repeating && repeatButton != button)
            repeating = false;
    }
    else
    {
        held.erase (button);
        if (parked.erase (button) != 0)
            return;
        if (repeating && repeatButton == button)
            repeating = false;
    }

    // Zeroed so that the traffic measured afterwards comes from this button alone.
    display.traffic = 0;
    extraDelay = 0;
    repeatArmed = false;
    dispatchButton (button, pressed);

    // Armed only if this dispatch started a repeat. The first delay then grows by the time the LCD
    // needs for what was drawn: 4 ticks up to 32 bytes, from 40 ticks beyond that.
    if (repeatArmed)
        repeatCountdown = saturateToInt32 (static_cast<int64_t> (repeatCountdown)
                                           + lcdBusyTicks (display.traffic, 4, 40) + extraDelay);
}

void Ui::dispatchButton (uint8_t button, bool pressed)
{
    // The top overlay gets every button and nothing falls through, so mode buttons cannot leave it
    // unless it acts on them itself.
    if (! overlays.empty())
    {
        overlays.back()->button (*this, button, pressed);
        return;
    }

    auto* mode = activeScreen();
    if (mode != nullptr && mode->button (*this, button, pressed))
        return;

    bool isModeButton = false;
    const auto index = modeForButton (button, isModeButton);
    if (! pressed || ! isModeButton)
        return;

    // Pressing the button of the current mode does not enter it again but lets it react through
    // reselect.
    if (index != currentMode)
        selectMode (index);
    else if (mode != nullptr)
        mode->reselect (*this);
}

int Ui::modeForButton (uint8_t button, bool& isModeButton) noexcept
{
    // Stays -1 for any other button, which is what clears isModeButton.
    int index = -1;
    switch (button)
    {
        case PanelButton::selectSound: index = TopLevelMode::selectSound; break;
        case PanelButton::editSound:   index = TopLevelMode::editSound; break;
        case PanelButton::editTrack:   index = TopLevelMode::editTrack; break;
        case PanelButton::presets:     index = TopLevelMode::presetMode; break;
        case PanelButton::system:      index = TopLevelMode::systemMode; break;
        case PanelButton::effects:     index = TopLevelMode::effectsMode; break;
        default: break;
    }
    isModeButton = index >= 0;
    return index;
}

void Ui::tick (int n)
{
    for (int i = 0; i < n; ++i)
    {
        // Within a tick the order is button repeat, scheduled call, SysEx exchange, active screen.
        // The screen is looked up last because the earlier steps may have changed it.
        EntryScope scope (*this);
        ++tickCount;

        if (repeating && --repeatCountdown <= 0)
        {
            // Speeds up before the wait is set. From a rate of 100 the next press follows after 81
            // + 1 = 82 ticks if little is drawn and no extra delay is added.
            if (repeatAccelerate)
                repeatRate = acceleratedRate (repeatRate);
            display.traffic = 0;
            extraDelay = 0;
            dispatchButton (repeatButton, true);
            repeatCountdown = saturateToInt32 (static_cast<int64_t> (displayDelay()) + repeatRate);
        }

        // Runs on the tick that takes the countdown from 1 to 0; a countdown of 0 means nothing is
        // scheduled.
        if (pendingCountdown > 0 && pendingCountdown-- == 1)
        {
            // Moved out and cleared before it runs, so a call that schedules another does not have
            // the new one wiped.
            auto call = std::move (pendingCall);
            pendingCall = nullptr;
            if (call)
                call (*this);
        }

        sysEx.tick();

        if (auto* screen = activeScreen())
            screen->tick (*this, 1);
    }
}

//==============================================================================
void Ui::selectMode (int index)
{
    // Unknown or unbuilt modes are refused before anything changes, so overlays and flags stay
    // intact.
    if (index < 0 || index >= TopLevelMode::count)
        return;
    auto* mode = modes[static_cast<std::size_t> (index)].get();
    if (mode == nullptr)
        return;

    retireOverlays();
    display.addTraffic (2);
    display.cursorShown = false;
    // Transient modes leave baseMode alone, which gives showSending a lasting mode to return to.
    if (! mode->isTransient())
        baseMode = index;
    // Keeps the value from before this selection, even when the selection does not change it.
    previousSingleMode = singleMode;
    if (index == TopLevelMode::selectSound || index == TopLevelMode::presetMode)
        singleMode = index == TopLevelMode::selectSound;
    // Set before enter, so that the mode already counts as current while it draws or calls back.
    currentMode = index;
    mode->enter (*this);
}

void Ui::pushMode (std::unique_ptr<Mode> mode)
{
    if (mode == nullptr)
        return;
    overlays.push_back (std::move (mode));
    // Entered once it is on the stack, so activeScreen already returns it during enter.
    overlays.back()->enter (*this);
}

void Ui::popMode()
{
    if (! overlays.empty())
    {
        auto top = std::move (overlays.back());
        overlays.pop_back();
        retire (std::move (top));
    }
    // The uncovered screen has to redraw what the overlay hid. dropOverlay leaves this out, for a
    // caller that draws something else next.
    refreshMode();
}

void Ui::dropOverlay()
{
    if (overlays.empty())
        return;
    auto top = std::move (overlays.back());
    overlays.pop_back();
    retire (std::move (top));
}

void Ui::refreshMode()
{
    // No page counts as drawn any more, so the screen cannot take the display for up to date.
    drawnPage = -1;
    if (auto* screen = activeScreen())
        screen->refresh (*this);
}

Mode* Ui::topLevelMode (int index) const noexcept
{
    if (index < 0 || index >= TopLevelMode::count)
        return nullptr;
    return modes[static_cast<std::size_t> (index)].get();
}

//==============================================================================
void Ui::showMessage (uint32_t textAddress, int ticks, std::function<void (Ui&)> onDismiss)
{
    pushMode (std::make_unique<Message> (textAddress, ticks, std::move (onDismiss)));
}

void Ui::askQuestion (uint32_t textAddress, std::function<void (Ui&, bool yes)> onAnswer)
{
    pushMode (std::make_unique<Question> (textAddress, std::move (onAnswer)));
}

void Ui::showSending (int64_t byteCount)
{
    // Closes overlays and leaves a transient mode, so the progress screen lies on the base mode.
    // At 10000 / 31250 ticks per byte, 1000 bytes show for 320 ticks; the bound on the count keeps
    // the product within 64 bits.
    selectMode (baseMode);
    // Each byte takes 0.32 ms at MIDI speed.
    const auto ticks = std::clamp<int64_t> (byteCount, 0, int64_t { 1 } << 40) * 10000 / 31250;
    pushMode (std::make_unique<Sending> (saturateToInt32 (ticks)));
}

//==============================================================================
void Ui::startRepeat (uint8_t button, int firstDelay, int rate, bool accelerate)
{
    // Repeats arrive as presses of the same button; without this test each would restart the first
    // delay.
    if ((repeating && repeatButton == button) || ! isHeld (button))
        return;
    repeatAccelerate = accelerate;
    repeatButton = button;
    repeating = true;
    repeatArmed = true;
    repeatCountdown = firstDelay;
    repeatRate = rate;
}

int Ui::displayDelay() const noexcept
{
    return saturateToInt32 (static_cast<int64_t> (extraDelay) + lcdBusyTicks (display.traffic, 1, 37));
}

bool Ui::isHeld (uint8_t button) const
{
    return held.count (button) != 0;
}

void Ui::scheduleCall (int ticks, std::function<void (Ui&)> call)
{
    // There is one slot: a new call replaces a waiting one, which then never runs. With 3 ticks it
    // runs on the third; with 0 or fewer tick does not run it.
    pendingCountdown = ticks;
    pendingCall = std::move (call);
}

SystemArea& Ui::systemArea()
{
    if (sharedSystemArea == nullptr)
        sharedSystemArea = std::make_shared<SystemArea>();
    return *sharedSystemArea;
}

//==============================================================================
void Ui::setEditLed (int mode)
{
    // An edited sound blinks in any mode and takes precedence over the steady light of editSound.
    display.leds[editLed] = memory.soundEdited ? ledBlinking : (mode == TopLevelMode::editSound ? ledOn : ledOff);
    display.addTraffic (2);
}

void Ui::showModeLeds (int index)
{
    const auto* mode = topLevelMode (index);
    const int k = mode != nullptr ? mode->ledIndex() : -1;
    for (int j = 0; j < 4; ++j)
        display.leds[static_cast<std::size_t> (j)] = k == j ? ledOn : ledOff;
    display.addTraffic (8);

    // The loop has just written the edit LED too, as one of its four. Preset mode keeps that
    // result; elsewhere the edit state is laid over it.
    if (index != TopLevelMode::presetMode)
        setEditLed (index);
}

void Ui::updateLeds()
{
    if (currentMode != TopLevelMode::effectsMode)
        showModeLeds (currentMode);
}

void Ui::updateEditLed()
{
    if (currentMode != TopLevelMode::presetMode)
        setEditLed (currentMode);
}

void Ui::loadEffectSettings (const SoundRecord& sound)
{
    // The effect number shares its byte with other flags, so it is masked out here;
    // applyEffectSettings is the way back.
    memory.effectProgram = static_cast<uint8_t> (sound[soundRecord::flagsOffset] & soundRecord::effectNumberMask);
    for (std::size_t i = 0; i < memory.effectParams.size(); ++i)
        memory.effectParams[i] = sound[soundRecord::effectParametersOffset + i];
}

void Ui::assignSound (int bank, int number)
{
    auto& slot = memory.currentSlot();
    // Track 1 gets channel 0, track 2 channel 1 and so on.
    const auto channel = static_cast<uint8_t> ((memory.currentTrack - 1) & 0x0F);

    for (const auto start : { TrackSlot::blockA, TrackSlot::blockB })
    {
        for (std::size_t i = 0; i < assignedBlock.size(); ++i)
        {
            // The template's values at these places are skipped, so the slot's own bank select and
            // block B program survive.
            const bool kept = i == trackBlock::bankSelect || (start == TrackSlot::blockB && i == trackBlock::program);
            if (! kept)
                slot[start + i] = assignedBlock[i];
        }
        slot[start + trackBlock::bank] = static_cast<uint8_t> (bank);
        slot[start + trackBlock::soundNumber] = static_cast<uint8_t> (number);
        slot[start + trackBlock::channel] = channel;
    }

    // The edit belonged to the sound just replaced, so it ends before the effect settings are read
    // from the new one.
    endSoundEdit();
    slot[TrackSlot::layering] = slot.playsNotes() ? 1 : 0;
    extraDelay = saturateToInt32 (static_cast<int64_t> (extraDelay) + 3);
    memory.presetEdited = true;
    loadEffectSettings (memory.soundForTrack (memory.currentTrack));
}

//==============================================================================
void Ui::beginSoundEdit()
{
    // What plays decides: a flag left set over a track that plays its stored sound must not
    // let an edit through to that sound.
    if (memory.soundEdited && memory.currentSlot()[TrackSlot::playsEditBuffer] != 0)
        return;

    // Copied before playEditBuffer switches the track over, so the edit starts from what the track
    // plays now.
    const auto sound = memory.soundForTrack (memory.currentTrack);
    memory.editBuffer = sound;
    playEditBuffer();

    if (currentMode != TopLevelMode::presetMode)
    {
        display.leds[editLed] = ledBlinking;
        display.addTraffic (2);
    }
}

void Ui::playEditBuffer()
{
    auto& current = memory.currentSlot();
    // Sets one slot and clears all others, compare copies included, since there is a single buffer
    // and it holds the current track's sound.
    for (auto& slot : memory.tracks)
        slot[TrackSlot::playsEditBuffer] = &slot == &current ? 1 : 0;
    memory.soundEdited = true;
    editBufferTrack = memory.currentTrack;
}

void Ui::playStoredSound()
{
    // Buffer and editBufferTrack are left alone, so toggleSoundEdit can bring the edit back.
    memory.currentSlot()[TrackSlot::playsEditBuffer] = 0;
    memory.soundEdited = false;
}

void Ui::toggleSoundEdit()
{
    // Three cases: the buffer plays, so switch to the stored sound; it still belongs to this
    // track, so play it again; or it does not, so start a new edit from the stored sound.
    if (memory.currentSlot()[TrackSlot::playsEditBuffer] != 0)
        playStoredSound();
    else if (editBufferTrack == memory.currentTrack)
        playEditBuffer();
    else
        beginSoundEdit();
}

void Ui::endSoundEdit()
{
    const bool wasEdited = memory.soundEdited;
    // Covers slot 0 and the preset tracks. The compare copies above them keep their flags, which
    // is what resumeSoundEditAfterCompare can build on.
    for (std::size_t i = 0; i <= presetTrackCount; ++i)
        memory.tracks[i][TrackSlot::playsEditBuffer] = 0;
    memory.currentSlot()[TrackSlot::playsEditBuffer] = 0;
    memory.soundEdited = false;
    // Gives up the buffer for good: toggling afterwards starts a new edit.
    editBufferTrack = 0;
    if (wasEdited)
        updateEditLed();
}

void Ui::stopPlayingEditBuffer (int track)
{
    // Only on the current track does the whole edit end; another track just loses its flag, and
    // numbers out of range do nothing.
    if (track == memory.currentTrack)
        endSoundEdit();
    else if (track >= 1 && track <= presetTrackCount)
        memory.tracks[static_cast<std::size_t> (track)][TrackSlot::playsEditBuffer] = 0;
}

void Ui::setCurrentTrack (int track)
{
    const auto t = std::clamp (track, 1, presetTrackCount);
    if (t == memory.currentTrack)
        return;
    // Must come before the track changes, because it clears the flag of the slot that is current
    // at that moment.
    endSoundEdit();
    memory.currentTrack = t;
}

void Ui::stepCurrentTrack (int delta)
{
    // The 7 joins the step from 1-based to 0-based with a full turn of eight. Track 1 with delta
    // -10 gives -2; the next line lifts it to 6 and so selects track 7.
    const auto stepped = (static_cast<int64_t> (memory.currentTrack) + delta + 7) % presetTrackCount;
    setCurrentTrack (static_cast<int> ((stepped + presetTrackCount) % presetTrackCount) + 1);
}

void Ui::resumeSoundEditAfterCompare()
{
    // The slot flag, not the earlier state, decides whether the edit goes on.
    memory.soundEdited = memory.currentSlot()[TrackSlot::playsEditBuffer] != 0;
    if (memory.soundEdited)
        editBufferTrack = memory.currentTrack;
}

void Ui::applyEffectSettings()
{
    // Written to the edit buffer only while the track plays it, so a stored sound is not altered.
    // The other bits of the flags byte are kept.
    if (memory.currentSlot()[TrackSlot::playsEditBuffer] != 0)
    {
        auto& flags = memory.editBuffer[soundRecord::flagsOffset];
        flags = static_cast<uint8_t> ((flags & ~soundRecord::effectNumberMask) | (memory.effectProgram & soundRecord::effectNumberMask));
        std::copy (memory.effectParams.begin(), memory.effectParams.end(),
                   memory.editBuffer.begin() + soundRecord::effectParametersOffset);
    }
    // Outside single mode the effect belongs to the preset, so its buffer follows as well.
    if (! singleMode)
    {
        memory.presetBuffer.effectProgram = memory.effectProgram;
        memory.presetBuffer.effectParams = memory.effectParams;
    }
}

void Ui::selectCurrentTrackOnly()
{
    memory.selectedTracks = { static_cast<uint8_t> (memory.currentTrack) };
    // Layering is worked out again after the new selection is in place.
    memory.updateLayering();
}

bool Ui::singleTrackBase() const noexcept
{
    return baseMode == TopLevelMode::selectSound || baseMode == TopLevelMode::editTrack;
}

int Ui::trackButtons (bool& bothHeld, uint8_t button, bool pressed)
{
    const auto other = static_cast<uint8_t> (button == PanelButton::trackUp ? PanelButton::trackDown : PanelButton::trackUp);

    if (pressed)
    {
        // A lone press does nothing yet, because the other button may follow; the step is given on
        // release. Up held and down pressed gives 2, both releases then give 0, and a later tap of
        // up gives 1.
        if (isHeld (other))
        {
            bothHeld = true;
            return 2;
        }
        return 0;
    }

    if (! bothHeld)
        return button == PanelButton::trackUp ? 1 : (button == PanelButton::trackDown ? -1 : 0);

    // bothHeld is kept by the caller and cleared when the second button comes up, so neither
    // release counts as a step.
    if (! isHeld (other))
        bothHeld = false;
    return 0;
}

uint8_t Ui::trackDigit (int track) const noexcept
{
    const bool perTrack = memory.perTrackChannels();
    const auto digit = static_cast<uint8_t> ('0' + track);
    if (perTrack && track > presetTrackCount)
        return digit;

    // Without per-track channels all tracks show the activity of entry 0. An active track returns
    // character code 9 in place of its digit; track 3 at rest returns '3'.
    const int slot = perTrack ? track : 0;
    if (slot < 0 || slot >= static_cast<int> (memory.noteActivity.size()))
        return digit;
    return memory.noteActivity[static_cast<std::size_t> (slot)] != 0 ? uint8_t { 9 } : digit;
}

bool Ui::trackActive (int track) const noexcept
{
    const bool perTrack = memory.perTrackChannels();
    // The range matters only here, as entry 0 is used for any track otherwise.
    if (perTrack && (track < 1 || track > presetTrackCount))
        return false;
    return memory.noteActivity[static_cast<std::size_t> (perTrack ? track : 0)] != 0;
}

//==============================================================================
void Ui::handleMidiMessage (const uint8_t* message, int length)
{
    if (message == nullptr || length <= 0)
        return;

    EntryScope scope (*this);
    // A handler may send a message back in, as releaseHeldNotes does, so this can nest. The
    // handler is copied so that it stays valid if the list changes while it runs.
    for (std::size_t i = 0; i < midiInputHandlers.size(); ++i)
        if (auto handler = midiInputHandlers[i])
            handler (*this, message, length);
}

} // namespace zarquin::ui

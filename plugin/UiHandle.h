#pragma once

#include "engine/SoundRecord.h"
#include "plugin/core/GlobalRecord.h"
#include "ui/Display.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zarquin
{

namespace ui
{
class Ui;
}

/**
    The processor's only way into the unit controller: owns the `Ui` and a copy of its display
    state, and forwards to the `Ui` or reads its memory.

    Every method must be called with the processor's unit mutex held; the handle has no lock of
    its own. The program ROM image given to `create` must outlive the handle.
*/
class UiHandle
{
public:
    /** Builds the unit controller over the image; the display cache starts cleared (cursor -1). */
    static std::unique_ptr<UiHandle> create (const std::vector<uint8_t>& programRom);

    ~UiHandle();

    UiHandle (const UiHandle&) = delete;
    UiHandle& operator= (const UiHandle&) = delete;

    /** Starts the unit with a unit-UI state; an empty or rejected one gives the factory memory. */
    void powerOn (std::vector<uint8_t> state);

    /** A panel key; codes the unit does not know are ignored by it. */
    void buttonEvent (uint8_t button, bool pressed);

    /** One complete MIDI message, handed to every MIDI input handler of the unit in order. */
    void receiveMidi (const uint8_t* data, int length);

    /** Advances the unit by this many 1-ms ticks. */
    void tick (int milliseconds);

    /** The display as it is now; the reference stays valid until the next call. */
    const ui::DisplayState& getDisplayState();

    /** The display's LED states (0 off, 1 on, 2 blink); the first four are the mode LEDs. */
    const uint8_t* getLedStates() const noexcept;

    /** The unit-wide settings record for the sound engine, built fresh from the unit's memory. */
    GlobalRecord getGlobalRecord() const noexcept;

    /** The sound track 1..16 plays (the edit buffer while it plays that); nullptr for other tracks. */
    const SoundRecord* soundForTrack (int track) const noexcept;

    /** Where track 1..16 takes its sound from (other tracks read as track 1); 0 for the edit buffer. */
    int32_t getTrackLocation (int track) const noexcept;

    /** Grows by one with every panic of the unit. */
    int32_t getPanicCount() const noexcept;

    /** The SysEx bytes of the whole sound bank. */
    std::vector<uint8_t> dumpBank();

    /** The SysEx bytes of the current sound; its name goes into `name`. */
    std::vector<uint8_t> dumpSound (std::string& name);

    /** Hands the bytes of a `.syx` file to the unit; a file it cannot use changes nothing. */
    void loadSysEx (std::vector<uint8_t> bytes);

    /** The unit's memory as a unit-UI state blob, with where the unit resumes when powered on with it. */
    std::vector<uint8_t> saveState() const;

    /** Moves the unit's outgoing MIDI out, leaving it empty. */
    std::vector<uint8_t> takeMidiOutput();

    /** Installs the reader the service screen uses for the sound processor's values. */
    void setProcessorValueReader (std::function<int (uint8_t)> reader);

    /** The unit controller itself, for tests and diagnostics. */
    ui::Ui& getUi() noexcept;

private:
    struct Block;

    explicit UiHandle (std::unique_ptr<Block> block) noexcept;

    std::unique_ptr<Block> block;
};

} // namespace zarquin

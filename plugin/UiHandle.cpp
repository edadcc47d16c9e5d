/*
 * Wraps a ui::Ui behind a handle whose methods mostly forward to it. The Ui and a cached display
 * state live in one heap block that the handle owns. Button, MIDI and tick calls feed the Ui, and
 * the getters, dumps and MIDI output fetch what came of them. Nothing in this layer takes a lock.
 */
#include "plugin/UiHandle.h"

#include "plugin/core/TrackRecord.h"
#include "ui/Ui.h"

#include <algorithm>

namespace zarquin
{

struct UiHandle::Block
{
    explicit Block (const std::vector<uint8_t>& programRom) : ui (programRom) {}

    ui::Ui ui;
    ui::DisplayState displayCache {};
};

std::unique_ptr<UiHandle> UiHandle::create (const std::vector<uint8_t>& programRom)
{
    return std::unique_ptr<UiHandle> (new UiHandle (std::make_unique<Block> (programRom)));
}

UiHandle::UiHandle (std::unique_ptr<Block> b) noexcept : block (std::move (b)) {}

// Defined here, where Block is a complete type, because unique_ptr needs that to delete it.
UiHandle::~UiHandle() = default;

void UiHandle::powerOn (std::vector<uint8_t> state)
{
    block->ui.powerOn (state);
}

void UiHandle::buttonEvent (uint8_t button, bool pressed)
{
    block->ui.buttonEvent (button, pressed);
}

void UiHandle::receiveMidi (const uint8_t* data, int length)
{
    block->ui.handleMidiMessage (data, length);
}

void UiHandle::tick (int milliseconds)
{
    block->ui.tick (milliseconds);
}

const ui::DisplayState& UiHandle::getDisplayState()
{
    // Storing the state in the block keeps the returned reference valid after this call; the next
    // call overwrites what it refers to.
    block->displayCache = block->ui.display.getState();
    return block->displayCache;
}

const uint8_t* UiHandle::getLedStates() const noexcept
{
    // Points at the display's own LED data, not at a cached copy as getDisplayState() does.
    return block->ui.display.leds.data();
}

GlobalRecord UiHandle::getGlobalRecord() const noexcept
{
    return GlobalRecord::fromMemory (block->ui.memory);
}

const SoundRecord* UiHandle::soundForTrack (int track) const noexcept
{
    // Tracks count from 1, so both 0 and 17 give a null pointer.
    if (track < 1 || track > 16)
        return nullptr;

    return &block->ui.memory.soundForTrack (track);
}

int32_t UiHandle::getTrackLocation (int track) const noexcept
{
    // Unlike soundForTrack(), a number out of range falls back to track 1. The number then indexes
    // the tracks directly, without a shift to base 0.
    if (track < 1 || track > 16)
        track = 1;

    return TrackRecord::locationOfSlot (block->ui.memory.tracks[static_cast<std::size_t> (track)]);
}

int32_t UiHandle::getPanicCount() const noexcept
{
    return block->ui.panicCount;
}

std::vector<uint8_t> UiHandle::dumpBank()
{
    return block->ui.dumpBank();
}

std::vector<uint8_t> UiHandle::dumpSound (std::string& name)
{
    return block->ui.dumpSound (name);
}

void UiHandle::loadSysEx (std::vector<uint8_t> bytes)
{
    block->ui.loadSysEx (bytes);
}

std::vector<uint8_t> UiHandle::saveState() const
{
    return block->ui.saveState();
}

std::vector<uint8_t> UiHandle::takeMidiOutput()
{
    return block->ui.midiOutput.take();
}

void UiHandle::setProcessorValueReader (std::function<int (uint8_t)> reader)
{
    // The reader stays with the Ui after this call, so anything it captures by reference must live
    // as long as it can be called.
    block->ui.processorValueReader = std::move (reader);
}

ui::Ui& UiHandle::getUi() noexcept
{
    return block->ui;
}

} // namespace zarquin

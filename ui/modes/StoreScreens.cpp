/*
 * Runs a two-step dialog that picks a storage target and then an operation, and carries the
 * operation out. Both choices live in the unit's named values, not in the screen, so they are
 * still there the next time it opens. The current step and the dump or store entry decide which
 * ROM descriptor applies, and drawing and key handling both work through that descriptor. ENTER
 * moves from the first step to the second and then executes; only the MIDI target exchanges data,
 * the others just show a text.
 */
#include "ui/modes/StoreScreens.h"

#include "ui/SysExMessages.h"
#include "ui/Ui.h"
#include "ui/modes/PagedMode.h"
#include "ui/modes/Sending.h"

#include <algorithm>
#include <memory>

namespace zarquin::ui
{

namespace
{
    constexpr uint32_t storageDescriptor = 0xC06EFA;
    constexpr uint32_t dumpOperationToMidiDescriptor = 0xC06F0A;
    constexpr uint32_t storeOperationToMidiDescriptor = 0xC06F1A;
    constexpr uint32_t dumpOperationDescriptor = 0xC06F02;
    constexpr uint32_t storeOperationDescriptor = 0xC06F12;

    constexpr uint32_t dumpAllText = 0xC05747;
    constexpr uint32_t singleText = 0xC05750;
    constexpr uint32_t storeBankText = 0xC0575A;

    constexpr const char* storageName = "system.storage";
    constexpr const char* operationName = "system.operation";

    /** Storage 1 is MIDI: the only target that sends anything. */
    constexpr uint8_t storageMidi = 1;

    // Creates the value as a single 0 byte on first use, so callers always get something to read
    // and write. The reference points into the stored vector and holds only as long as that is not
    // resized.
    uint8_t& namedByte (Ui& ui, const char* name)
    {
        auto& value = ui.memory.namedValues[name];
        if (value.empty())
            value.push_back (0);
        return value.front();
    }

    int valueOf (const ParameterDescriptor& d, uint8_t byte) noexcept
    {
        // A descriptor with a negative low end stores signed bytes: 255 then reads as -1,
        // otherwise as 255.
        return d.low < 0 ? static_cast<int8_t> (byte) : static_cast<int> (byte);
    }
}

uint32_t StoreScreens::descriptorAddress (const Ui& ui) const
{
    if (! secondStep)
        return storageDescriptor;

    // Looks the value up without creating it, as the Ui is const here; a missing or empty value
    // counts as not MIDI.
    const auto found = ui.memory.namedValues.find (storageName);
    const bool toMidi = found != ui.memory.namedValues.end() && ! found->second.empty() && found->second.front() == storageMidi;
    if (toMidi)
        return dumpEntry ? dumpOperationToMidiDescriptor : storeOperationToMidiDescriptor;
    return dumpEntry ? dumpOperationDescriptor : storeOperationDescriptor;
}

uint8_t& StoreScreens::stepByte (Ui& ui) const
{
    return namedByte (ui, secondStep ? operationName : storageName);
}

void StoreScreens::draw (Ui& ui)
{
    auto& display = ui.display;
    const auto descriptor = ui.romParameters.describe (descriptorAddress (ui));
    auto& byte = stepByte (ui);
    // The operation lists may differ in range, so a byte left from another list is pulled into the
    // current one and written back: with a range of 0..1, a stored 3 becomes 1. The inner max
    // keeps the upper bound from falling below the lower one, which std::clamp does not allow.
    const int value = std::clamp (valueOf (descriptor, byte), descriptor.low, std::max (descriptor.low, descriptor.high));
    byte = static_cast<uint8_t> (value);

    display.clear();
    PagedMode::writeEntryLabel (display, descriptor);
    display.blinkOn();
    for (const auto c : ui.romParameters.valueText (descriptor, value))
        display.putChar (static_cast<uint8_t> (c));
    // Only the value blinks; the attribute is cleared so that text written later does not.
    display.blinkAttribute = false;
    display.addTraffic (1);
    ui.drawnPage = -1;
}

void StoreScreens::enter (Ui& ui)
{
    draw (ui);
}

bool StoreScreens::button (Ui& ui, uint8_t button, bool pressed)
{
    if (! pressed)
        return true;

    const auto descriptor = ui.romParameters.describe (descriptorAddress (ui));
    auto& byte = stepByte (ui);
    // Taken once per key press. The change helper compares against it and neither writes nor
    // redraws when the value stays the same, as at the end of a range.
    const int before = valueOf (descriptor, byte);
    const auto change = [&] (int value)
    {
        if (value != before)
        {
            byte = static_cast<uint8_t> (value);
            draw (ui);
        }
    };

    switch (button)
    {
        case PanelButton::valueDown:
        case PanelButton::valueUp:
        {
            const auto other = button == PanelButton::valueDown ? PanelButton::valueUp : PanelButton::valueDown;
            // Pressing one value key while the other is held jumps to a default instead of
            // stepping, and starts no key repeat.
            if (ui.isHeld (other))
            {
                change (RomParameters::defaultValue (descriptor, 0));
            }
            else
            {
                change (ui.romParameters.stepValue (descriptor, before, button == PanelButton::valueDown ? -1 : 1));
                ui.startRepeat (button, keyRepeatDelay, keyRepeatRate, true);
            }
            return true;
        }
        case PanelButton::cursorLeft:
        case PanelButton::cursorRight:
            // A cursor key acts only together with a held value key, which picks default 1 or 2;
            // value up wins if both are held.
            if (ui.isHeld (PanelButton::valueUp))
                change (RomParameters::defaultValue (descriptor, 1));
            else if (ui.isHeld (PanelButton::valueDown))
                change (RomParameters::defaultValue (descriptor, 2));
            return true;
        case PanelButton::page:
            if (! systemPressed)
                ui.selectMode (ui.baseMode);
            return true;
        case PanelButton::system:
            systemPressed = true;
            return true;
        case PanelButton::enter:
            if (systemPressed)
            {
                // The screen is dropped first, so whatever the handler opens does not land on top
                // of it. The handler is copied out of the table, so it stays intact even if the
                // table changes while it runs.
                ui.dropOverlay();
                if (const auto combo = ui.comboHandlers.find (PanelButton::enter); combo != ui.comboHandlers.end() && combo->second)
                {
                    auto handler = combo->second;
                    handler (ui);
                }
            }
            else if (! secondStep)
            {
                secondStep = true;
                draw (ui);
            }
            else
            {
                execute (ui);
            }
            return true;
        default:
        {
            bool isModeButton = false;
            const int mode = Ui::modeForButton (button, isModeButton);
            if (isModeButton)
                ui.selectMode (mode);
            return true;
        }
    }
}

void StoreScreens::execute (Ui& ui)
{
    const auto storage = namedByte (ui, storageName);
    const auto operation = namedByte (ui, operationName);

    if (storage != storageMidi)
    {
        // The dump list counts 0 and 1 as single and 2 upwards as all, while the store list has
        // single at 0 only. Nothing is transferred on this path.
        const auto text = dumpEntry ? (operation < 2 ? singleText : dumpAllText)
                                    : (operation != 0 ? storeBankText : singleText);
        ui.selectMode (ui.baseMode);
        ui.showMessage (text, messageTicks);
        return;
    }

    if (dumpEntry)
    {
        // For MIDI, 0 sends one sound and any other value sends all.
        const auto message = operation != 0 ? makeAllSoundsMessage (ui) : makeSoundMessage (ui, true);
        ui.midiOutput.sendMidi (message);
        // A remote request goes straight back to the base mode; otherwise the message size is
        // handed to the sending display.
        if (ui.systemArea().remoteRequest)
            ui.selectMode (ui.baseMode);
        else
            ui.showSending (static_cast<int64_t> (message.size()));
        return;
    }

    // Read now and captured, because the callback may run later, when the flag could have changed.
    const bool remote = ui.systemArea().remoteRequest;
    if (! remote)
    {
        ui.dropOverlay();
        // Created with 0 ticks, so it swallows keys until the store request is answered. This
        // screen has been dropped by then, and the rest uses only locals and the Ui.
        ui.pushMode (std::make_unique<Sending> (0));
    }
    ui.sysEx.requestStore (operation != 0, [remote] (Ui& later, const MidiBytes* sent)
    {
        // A null pointer means nothing was sent, so there is no size to show and the base mode
        // returns.
        if (sent == nullptr || remote)
            later.selectMode (later.baseMode);
        else
            later.showSending (static_cast<int64_t> (sent->size()));
    });
}

} // namespace zarquin::ui

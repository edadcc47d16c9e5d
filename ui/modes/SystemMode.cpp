/*
 * Sorts key events for the global settings: SYSTEM itself first, then combos while it is held, and
 * the rest go on to PagedMode. Descriptor addresses are turned into bytes of the globals by
 * arithmetic. ENTER either runs the entry's action or asks to store what the base mode holds.
 */
#include "ui/modes/SystemMode.h"

#include "ui/Ui.h"
#include "ui/modes/SoundStore.h"

namespace zarquin::ui
{

namespace
{
    constexpr uint32_t globalDescriptorSize = 8;
}

void requestBaseModeStore (Ui& ui)
{
    switch (ui.baseMode)
    {
        case TopLevelMode::selectSound: askStoreSound (ui, ! ui.memory.soundEdited); break;
        case TopLevelMode::editSound: askStoreSound (ui, false); break;
        default:
            if (auto request = ui.storeRequestHandler)
                request (ui, ui.baseMode == TopLevelMode::presetMode);
            break;
    }
}

void SystemMode::enter (Ui& ui)
{
    ui.updateLeds();
    ui.drawnPage = -1;
    drawPage (ui);
}

bool SystemMode::button (Ui& ui, uint8_t b, bool pressed)
{
    if (b == PanelButton::system)
    {
        auto& lastSystemRelease = ui.systemArea().lastSystemRelease;
        if (! pressed)
        {
            lastSystemRelease = ui.tickCount;
            return false;
        }
        // Measured from release to press, limit included: a release at tick 1000 makes a press at
        // 1120 a panic, but not one at 1121.
        if (ui.tickCount - lastSystemRelease <= panicDoublePressTicks)
        {
            ui.trackForwarding.releaseHeldNotes();
            ++ui.panicCount;
            return true;
        }
        return false;
    }

    // Releases, and keys with no combo handler, fall through to normal page handling.
    if (pressed && ui.isHeld (PanelButton::system))
    {
        if (const auto combo = ui.comboHandlers.find (b); combo != ui.comboHandlers.end() && combo->second)
        {
            auto action = combo->second;   // the action may replace the handlers
            action (ui);
            return true;
        }
    }

    return PagedMode::button (ui, b, pressed);
}

uint8_t* SystemMode::dataPointer (Ui& ui, const ParameterDescriptor& entry)
{
    // Must come before the unsigned subtraction, which would wrap for lower addresses.
    if (entry.address < globalDescriptorsAddress)
        return nullptr;
    const uint32_t distance = entry.address - globalDescriptorsAddress;
    // Offset 24 gives index 3, while 12 falls inside a descriptor and is refused.
    if (distance % globalDescriptorSize != 0 || distance / globalDescriptorSize >= globalCount)
        return nullptr;
    return &ui.memory.globals[distance / globalDescriptorSize];
}

void SystemMode::enterOnEntry (Ui& ui, const ParameterDescriptor* entry)
{
    // A name-only entry never falls back to storing, even with no action set.
    if (entry != nullptr && entry->nameOnly)
    {
        if (auto action = ui.systemEntryAction)
            action (ui, entry->address);
        return;
    }
    requestBaseModeStore (ui);
}

} // namespace zarquin::ui

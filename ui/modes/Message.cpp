/*
 * Shows a ROM text until its ticks run out or a key ends it. Both ways meet in dismiss, which
 * either hands the screen to the callback or pops back to the mode below.
 */
#include "ui/modes/Message.h"

#include "ui/Ui.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace zarquin::ui
{

Message::Message (uint32_t address, int ticks, std::function<void (Ui&)> dismissed)
    : textAddress (address), ticksLeft (ticks), onDismiss (std::move (dismissed))
{
}

void Message::enter (Ui& ui)
{
    ui.display.clear();
    ui.display.showRomText (ui.programRom, textAddress);
    ui.drawnPage = -1;
}

bool Message::button (Ui& ui, uint8_t button, bool pressed)
{
    if (! pressed)
        return true;

    if (const auto* mode = ui.topLevelMode (ui.currentMode); mode != nullptr && mode->ignoredUnderMessage (button))
        return true;

    dismiss (ui);
    ui.dispatchButton (button, true);
    return true;
}

void Message::tick (Ui& ui, int ticks)
{
    // Subtracted in 64 bits and clamped, so a huge tick count cannot wrap to a positive remainder.
    ticksLeft = static_cast<int32_t> (std::max<int64_t> (INT32_MIN, int64_t { ticksLeft } - ticks));
    if (ticksLeft <= 0)
        dismiss (ui);
}

void Message::dismiss (Ui& ui)
{
    // Emptied before the overlay goes, so the callback runs at most once.
    auto callback = std::move (onDismiss);
    onDismiss = nullptr;
    if (callback)
    {
        ui.dropOverlay();
        callback (ui);
    }
    else
    {
        ui.popMode();
    }
}

} // namespace zarquin::ui

/*
 * Shows a text and counts down, closing itself at zero.
 */
#include "ui/modes/Sending.h"

#include "ui/Ui.h"

#include <algorithm>

namespace zarquin::ui
{

void Sending::enter (Ui& ui)
{
    ui.display.showRomText (ui.programRom, textAddress);
    ui.drawnPage = -1;
}

bool Sending::button (Ui& ui, uint8_t button, bool pressed)
{
    if (ticksLeft <= 0 || ! pressed)
        return true;

    // Removed first, so the dispatched press reaches the mode underneath instead of coming back to
    // this screen.
    ui.dropOverlay();
    ui.dispatchButton (button, true);
    return true;
}

void Sending::tick (Ui& ui, int ticks)
{
    if (ticksLeft <= 0)
        return;
    ticksLeft -= std::min (ticks, ticksLeft);
    if (ticksLeft <= 0)
        ui.popMode();
}

} // namespace zarquin::ui

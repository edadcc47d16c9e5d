/*
 * Shows a ROM text until a key is pressed; the overlay is then dropped, the key dispatched and the
 * callback run, in that order.
 */
#include "ui/modes/ErrorScreen.h"

#include "ui/Ui.h"

#include <utility>

namespace zarquin::ui
{

ErrorScreen::ErrorScreen (std::function<void (Ui&)> dismissed) : onDismiss (std::move (dismissed))
{
}

void ErrorScreen::enter (Ui& ui)
{
    ui.display.clear();
    ui.display.showRomText (ui.programRom, textAddress);
    ui.drawnPage = -1;
}

bool ErrorScreen::button (Ui& ui, uint8_t button, bool pressed)
{
    if (! pressed)
        return true;

    // Moved to a local, so no member is needed once the overlay is dropped.
    auto callback = std::move (onDismiss);
    onDismiss = nullptr;
    ui.dropOverlay();
    ui.dispatchButton (button, true);
    if (callback)
        callback (ui);
    return true;
}

} // namespace zarquin::ui

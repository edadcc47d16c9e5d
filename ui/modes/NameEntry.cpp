/*
 * Turns key presses into edits of a name that the derived screen stores. button filters releases
 * and the hold time, then sends value and cursor keys to editName and the rest to otherKey. After
 * an edit it calls enter to redraw, which is why startHoldTime must start the clock just once.
 */
#include "ui/modes/NameEntry.h"

#include "ui/Ui.h"

#include <algorithm>

namespace zarquin::ui
{

namespace
{
    constexpr int nameLength = 16;
    constexpr int lowestCharacter = 32;
    constexpr int highestCharacter = 127;
}

bool NameEntry::startHoldTime (const Ui& ui) noexcept
{
    if (started)
        return false;
    started = true;
    startTick = ui.tickCount;
    return true;
}

bool NameEntry::button (Ui& ui, uint8_t b, bool pressed)
{
    if (! pressed)
        return true;

    const bool withinHoldTime = ui.tickCount - startTick < holdTicks;
    if (withinHoldTime && b != PanelButton::enter)
        return true;

    switch (b)
    {
        case PanelButton::valueDown:
        case PanelButton::valueUp:
        case PanelButton::cursorLeft:
        case PanelButton::cursorRight:
            nameKeyUsed();
            editName (ui, b);
            enter (ui);
            return true;
        default:
            // May close this screen: nothing of it is used afterwards.
            otherKey (ui, b, withinHoldTime);
            return true;
    }
}

void NameEntry::editName (Ui& ui, uint8_t b)
{
    const auto setCharacter = [&] (int c)
    {
        // The clamp makes stepping stop at the ends: 127 + 1 stays 127.
        setNameCharacter (ui, cursor, static_cast<uint8_t> (std::clamp (c, lowestCharacter, highestCharacter)));
    };

    if (b == PanelButton::valueDown || b == PanelButton::valueUp)
    {
        const auto other = b == PanelButton::valueDown ? PanelButton::valueUp : PanelButton::valueDown;
        if (ui.isHeld (other))
        {
            setCharacter (RomParameters::defaultValue (lowestCharacter, highestCharacter, 0));
            return;
        }
        setCharacter (nameCharacter (ui, cursor) + (b == PanelButton::valueUp ? 1 : -1));
        ui.startRepeat (b, keyRepeatDelay, keyRepeatRate, true);
        return;
    }

    // With a value key held, a cursor key changes the character and leaves the cursor where it is.
    if (ui.isHeld (PanelButton::valueUp))
        setCharacter (highestCharacter);
    else if (ui.isHeld (PanelButton::valueDown))
        setCharacter (lowestCharacter);
    else if (b == PanelButton::cursorLeft)
        cursor = std::max (0, cursor - 1);
    else
        cursor = (cursor + 1) % nameLength;
}

} // namespace zarquin::ui

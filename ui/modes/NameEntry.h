#pragma once

#include "ui/Mode.h"
#include "ui/UiTypes.h"

#include <cstdint>

namespace zarquin::ui
{

/**
    The key handling the name screens of the sound and preset store flows share.
    Presses only: the value keys step the character at the cursor (both value keys:
    the middle character, "P"), the cursor keys move the cursor (left stops at 0,
    right wraps 15 to 0) or, with a value key held, set the highest or lowest
    character; characters stay within 32..127. Until the hold time has passed since
    the screen first showed, only ENTER acts. Where the name lives and what ENTER and
    the mode keys do is each screen's own.
*/
class NameEntry : public Mode
{
public:
    bool button (Ui& ui, uint8_t button, bool pressed) final;

protected:
    explicit NameEntry (int hold) noexcept : holdTicks (hold) {}

    /** Starts the hold time on the screen's first showing; true that first time. Call from enter. */
    bool startHoldTime (const Ui& ui) noexcept;

    /** The character at a position of the name (0..15), and its replacement (within 32..127). */
    virtual int nameCharacter (const Ui& ui, int position) const = 0;
    virtual void setNameCharacter (Ui& ui, int position, uint8_t c) = 0;

    /** A value or cursor key acted on the name or the cursor; the screen is redrawn after it. */
    virtual void nameKeyUsed() {}

    /** ENTER and every key but the value and cursor keys; withinHoldTime: the hold time has not passed. */
    virtual void otherKey (Ui& ui, uint8_t button, bool withinHoldTime) = 0;

    int cursor = 0;     ///< 0..15

private:
    void editName (Ui& ui, uint8_t button);

    TickCount startTick = 0;
    bool started = false;
    int holdTicks;
};

} // namespace zarquin::ui

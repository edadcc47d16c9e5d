/*
 * Shows a text and hands the answer to a callback once, while other keys are counted until a hint
 * replaces the text, which comes back on the next key event or when tick runs the hint time down.
 */
#include "ui/modes/Question.h"

#include "ui/Ui.h"

#include <utility>

namespace zarquin::ui
{

namespace
{
    constexpr int straysBeforeHint = 3;
}

Question::Question (uint32_t address, std::function<void (Ui&, bool yes)> answer)
    : textAddress (address), onAnswer (std::move (answer))
{
}

void Question::enter (Ui& ui)
{
    ui.display.clear();
    ui.display.showRomText (ui.programRom, textAddress);
    ui.drawnPage = -1;
    hintTicks = 0;
}

bool Question::button (Ui& ui, uint8_t button, bool pressed)
{
    if (hintTicks > 0)
    {
        hintTicks = 0;
        enter (ui);
    }

    if (! pressed)
        return true;

    if (button == PanelButton::valueDown || button == PanelButton::valueUp || button == PanelButton::enter)
    {
        // The callback is moved into a local because popMode can end this object's life;
        // afterwards only locals and ui are used.
        auto answer = std::move (onAnswer);
        onAnswer = nullptr;
        ui.popMode();
        if (answer)
            answer (ui, button != PanelButton::valueDown);
        return true;
    }

    // The count stops at 3 and is not reset, so each later stray press brings the hint back at
    // once.
    if (strayPresses < straysBeforeHint)
        ++strayPresses;
    if (strayPresses >= straysBeforeHint)
    {
        ui.display.clear();
        ui.display.showRomText (ui.programRom, hintTextAddress);
        hintTicks = messageTicks;
    }
    return true;
}

void Question::tick (Ui& ui, int ticks)
{
    if (hintTicks <= 0)
        return;
    hintTicks -= std::min (ticks, hintTicks);
    if (hintTicks <= 0)
        enter (ui);
}

} // namespace zarquin::ui

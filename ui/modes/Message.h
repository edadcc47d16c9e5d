#pragma once

#include "ui/Mode.h"

#include <cstdint>
#include <functional>

namespace zarquin::ui
{

/**
    A ROM text shown for a number of ticks. A key press dismisses it early and
    then acts as usual, unless the top-level mode ignores that key under
    messages. With onDismiss the screen below is not redrawn: onDismiss draws.
*/
class Message : public Mode
{
public:
    Message (uint32_t textAddress, int ticks, std::function<void (Ui&)> onDismiss);

    void enter (Ui& ui) override;
    bool button (Ui& ui, uint8_t button, bool pressed) override;
    void tick (Ui& ui, int ticks) override;

private:
    void dismiss (Ui& ui);

    uint32_t textAddress;
    int32_t ticksLeft;
    std::function<void (Ui&)> onDismiss;
};

} // namespace zarquin::ui

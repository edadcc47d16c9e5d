#pragma once

#include "ui/Mode.h"

#include <cstdint>
#include <functional>

namespace zarquin::ui
{

/**
    A yes-or-no question: value down answers no, value up or ENTER yes. The
    screen is gone before onAnswer runs. From the third other key on, a hint
    text shows for messageTicks.
*/
class Question : public Mode
{
public:
    Question (uint32_t textAddress, std::function<void (Ui&, bool yes)> onAnswer);

    void enter (Ui& ui) override;
    bool button (Ui& ui, uint8_t button, bool pressed) override;
    void tick (Ui& ui, int ticks) override;

    /** Unit address of the hint text. */
    static constexpr uint32_t hintTextAddress = 0xC05835;

private:
    uint32_t textAddress;
    std::function<void (Ui&, bool yes)> onAnswer;
    int32_t strayPresses = 0;
    int32_t hintTicks = 0;
};

} // namespace zarquin::ui

#pragma once

#include "ui/Mode.h"

#include <cstdint>
#include <functional>

namespace zarquin::ui
{

/**
    A failed or oversized SysEx transfer. The next key press removes it, acts,
    and then runs onDismiss (which applies what arrived).
*/
class ErrorScreen : public Mode
{
public:
    explicit ErrorScreen (std::function<void (Ui&)> onDismiss);

    void enter (Ui& ui) override;
    bool button (Ui& ui, uint8_t button, bool pressed) override;

    static constexpr uint32_t textAddress = 0xC056DB;

private:
    std::function<void (Ui&)> onDismiss;
};

} // namespace zarquin::ui

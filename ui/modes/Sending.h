#pragma once

#include "ui/Mode.h"

#include <cstdint>

namespace zarquin::ui
{

/**
    Shown while SysEx goes out, over what the display holds. With time left, a
    key press removes it and acts; created with 0 ticks it swallows every key
    and stays until something else removes it.
*/
class Sending : public Mode
{
public:
    explicit Sending (int ticks) noexcept : ticksLeft (ticks) {}

    void enter (Ui& ui) override;
    void refresh (Ui& ui) override { enter (ui); }
    bool button (Ui& ui, uint8_t button, bool pressed) override;
    void tick (Ui& ui, int ticks) override;

    static constexpr uint32_t textAddress = 0xC056CA;

private:
    int32_t ticksLeft;
};

} // namespace zarquin::ui

/*
 * Turns test steps into direct calls on a Ui and reads its display back as text. Each step returns
 * the script itself so that steps chain, and time moves on only through wait, which powerOn also
 * uses. Every read takes the display's present state, so a test must wait first for effects that
 * need ticks.
 */
#include "support/PanelScript.h"

namespace zarquin::test
{

PanelScript& PanelScript::powerOn (std::span<const uint8_t> blob)
{
    ui.powerOn (blob);
    return wait (startUpTicks);
}

PanelScript& PanelScript::press (int button)
{
    ui.buttonEvent (button, true);
    return *this;
}

PanelScript& PanelScript::release (int button)
{
    ui.buttonEvent (button, false);
    return *this;
}

PanelScript& PanelScript::tap (int button)
{
    return press (button).release (button);
}

PanelScript& PanelScript::midiIn (std::span<const uint8_t> message)
{
    ui.handleMidiMessage (message.data(), static_cast<int> (message.size()));
    return *this;
}

PanelScript& PanelScript::midiIn (std::initializer_list<uint8_t> message)
{
    // The list's array outlives this call, so the span stays valid while the message is handled.
    return midiIn (std::span<const uint8_t> (message.begin(), message.size()));
}

PanelScript& PanelScript::wait (int ms)
{
    ui.tick (ms);
    return *this;
}

std::string PanelScript::row (int r) const
{
    const auto state = ui.display.getState();
    // The text holds both rows end to end; any r other than 1 reads row 0.
    const auto start = state.text.begin() + (r == 1 ? ui::displayColumns : 0);
    return std::string (start, start + ui::displayColumns);
}

std::string PanelScript::blinkRow (int r) const
{
    const auto state = ui.display.getState();
    std::string flags;
    for (int i = 0; i < ui::displayColumns; ++i)
        flags += state.blink[static_cast<std::size_t> ((r == 1 ? ui::displayColumns : 0) + i)] != 0 ? '1' : '0';
    return flags;
}

int PanelScript::cursor() const
{
    return ui.display.getState().cursor;
}

std::string PanelScript::leds() const
{
    std::string states;
    for (int i = 0; i < 4; ++i)
        states += static_cast<char> ('0' + ui.display.leds[static_cast<std::size_t> (i)]);
    return states;
}

} // namespace zarquin::test

#pragma once

#include "ui/Ui.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace zarquin::test
{

/**
    Drives a Ui the way the panel and the unit thread do, for screen tests:
    presses, releases and waits chain, then the LCD rows, blink flags, cursor
    and LEDs are read back as plain values.

        PanelScript panel (ui);
        panel.press (ui::PanelButton::valueUp).wait (404).release (ui::PanelButton::valueUp);
        EXPECT_EQ (panel.row (0), "...");
*/
class PanelScript
{
public:
    explicit PanelScript (ui::Ui& target) noexcept : ui (target) {}

    /** What the unit thread gives a Ui before its first cycle: the power-on, then this many ticks. */
    static constexpr int startUpTicks = 7000;

    /** Powers the Ui on with a state blob (empty: factory memory) and lets startUpTicks pass. */
    PanelScript& powerOn (std::span<const uint8_t> blob = {});

    PanelScript& press (int button);
    PanelScript& release (int button);

    /** Press and release with no time between. */
    PanelScript& tap (int button);

    /** One complete incoming MIDI message, handed to the Ui's MIDI input handlers. */
    PanelScript& midiIn (std::span<const uint8_t> message);
    PanelScript& midiIn (std::initializer_list<uint8_t> message);

    /** Lets ms ticks of 1 ms pass. */
    PanelScript& wait (int ms);

    /** Row 0 or 1 of the LCD as 16 characters (bytes as they are, 0x80-0xFF included). */
    std::string row (int r) const;

    /** Row 0 or 1 of the blink flags as 16 characters '0' or '1'. */
    std::string blinkRow (int r) const;

    /** The cursor cell 0..31, or -1 while hidden. */
    int cursor() const;

    /** The four mode LEDs as characters '0' off, '1' on, '2' blinking. */
    std::string leds() const;

    ui::Ui& ui;
};

} // namespace zarquin::test

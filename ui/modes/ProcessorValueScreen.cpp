/*
 * Shows a selector byte and three value bytes in hex, and on ENTER reads the value for the
 * selector. Keys change byte 0 of the shared memory, the reader's result fills bytes 1 to 3, and
 * draw lays everything out from a page record in the program ROM. The memory outlives the screen
 * object, so reopening with the same memory shows the last selector and value. After SYSTEM is
 * pressed, systemMode turns ENTER into a key combination that closes the screen. redrawSelector
 * depends on the cursor position that draw saved.
 */
#include "ui/modes/ProcessorValueScreen.h"

#include "ui/Ui.h"
#include "ui/modes/PagedMode.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

namespace zarquin::ui
{

namespace
{
    using namespace processorValues;

    constexpr uint32_t descriptorSize = 8;
    constexpr int valueByteCount = 4;
    constexpr uint8_t blinkOffCommand = 0x91;

    void writeHexByte (Display& display, uint8_t value)
    {
        // Room for two digits and the terminating zero; 10 becomes 0A, so the width never changes.
        char text[3] {};
        std::snprintf (text, sizeof (text), "%02X", value);
        display.putChar (static_cast<uint8_t> (text[0]));
        display.putChar (static_cast<uint8_t> (text[1]));
    }

    void blinkOff (Display& display)
    {
        const uint8_t command[] = { blinkOffCommand };
        display.write (command);
    }

    // A combination's action may replace the handlers, so it is copied out before it runs.
    std::function<void (Ui&)> comboFor (const Ui& ui, uint8_t b)
    {
        const auto combo = ui.comboHandlers.find (b);
        // With no combination for the key the result is an empty function, which tests false at
        // the callers.
        return combo != ui.comboHandlers.end() ? combo->second : std::function<void (Ui&)> {};
    }
}

ProcessorValueScreen::ProcessorValueScreen (std::shared_ptr<ProcessorValueMemory> m)
    : memory (m != nullptr ? std::move (m) : std::make_shared<ProcessorValueMemory>())
{
}

void ProcessorValueScreen::enter (Ui& ui)
{
    draw (ui);
}

void ProcessorValueScreen::draw (Ui& ui)
{
    auto& display = ui.display;
    display.clear();

    const RomReader rom (ui.programRom);
    for (const auto& item : PagedMode::flattenPage (rom, pageOffset))
    {
        if (item.kind == PageItem::text)
        {
            display.showRomText (ui.programRom, item.address);
            continue;
        }
        if (item.kind != PageItem::entry)
            continue;

        const auto entry = ui.romParameters.describe (item.address);
        PagedMode::writeEntryLabel (display, entry);

        // Only the four memory bytes have a value; other descriptors show their name alone.
        if (item.address < descriptorsAddress)
            continue;
        // The test above keeps this unsigned subtraction from wrapping. Distance 16 is byte 2; 12
        // is no multiple of 8 and 32 would be byte 4, so both show the label alone.
        const uint32_t distance = item.address - descriptorsAddress;
        if (distance % descriptorSize != 0 || distance / descriptorSize >= valueByteCount)
            continue;
        const auto i = distance / descriptorSize;
        if (i == 0)
        {
            // The position is saved just before the digits, so that redrawSelector can overwrite
            // those two cells without redrawing the page.
            display.savedCursors[0] = display.cursor;
            display.blinkOn();
            writeHexByte (display, memory->bytes[0]);
            blinkOff (display);
        }
        else
        {
            writeHexByte (display, memory->bytes[i]);
        }
    }
    ui.drawnPage = -1;
}

void ProcessorValueScreen::redrawSelector (Ui& ui)
{
    auto& display = ui.display;
    // The saved position is clamped to a real cell. Setting the cursor directly bypasses
    // display.write, so its traffic is added by hand.
    display.cursor = std::clamp (display.savedCursors[0], 0, displayCells - 1);
    display.addTraffic (2);
    display.blinkOn();
    writeHexByte (display, memory->bytes[0]);
    blinkOff (display);
}

bool ProcessorValueScreen::button (Ui& ui, uint8_t b, bool pressed)
{
    if (! pressed)
        return true;

    // While SYSTEM is held, EFFECTS returns to normal operation, a key with a combination closes
    // the screen and runs it, and other keys are swallowed.
    if (ui.isHeld (PanelButton::system) && b != PanelButton::system)
    {
        if (b == PanelButton::effects)
        {
            systemMode = false;
            draw (ui);
        }
        else if (auto action = comboFor (ui, b))
        {
            ui.dropOverlay();   // retires this screen; only the Ui is used from here on
            action (ui);
        }
        return true;
    }

    const auto limits = ui.romParameters.describe (descriptorsAddress);
    const int low = std::clamp (limits.low, 0, 255);
    // Using low as the lower bound keeps the range valid for std::clamp: limits 10 and 5 become 10
    // and 10, and 0 and 300 become 0 and 255.
    const int high = std::clamp (limits.high, low, 255);
    auto& selector = memory->bytes[0];
    const uint8_t before = selector;

    switch (b)
    {
        case PanelButton::valueDown:
        case PanelButton::valueUp:
        {
            const uint8_t other = b == PanelButton::valueUp ? PanelButton::valueDown : PanelButton::valueUp;
            // Both value keys together set the default, and no repeat is started for that.
            if (ui.isHeld (other))
            {
                selector = static_cast<uint8_t> (RomParameters::defaultValue (low, high, 0));
            }
            else
            {
                // The sum is an int, so stepping down from 0 gives -1 and is clamped to low
                // instead of wrapping to 255.
                selector = static_cast<uint8_t> (std::clamp (selector + (b == PanelButton::valueUp ? 1 : -1), low, high));
                ui.startRepeat (b, keyRepeatDelay, keyRepeatRate, true);
            }
            break;
        }
        case PanelButton::cursorLeft:
        case PanelButton::cursorRight:
            // Cursor keys act only with a value key held: up jumps to the highest value, down to
            // the lowest.
            if (ui.isHeld (PanelButton::valueUp))
                selector = static_cast<uint8_t> (high);
            else if (ui.isHeld (PanelButton::valueDown))
                selector = static_cast<uint8_t> (low);
            break;
        case PanelButton::page:
            // PAGE does nothing until a value has been read in this opening; values left from an
            // earlier one do not count.
            if (valueRead)
                ui.selectMode (ui.baseMode);
            return true;
        case PanelButton::enter:
            if (systemMode)
            {
                // Needs systemMode but not a held SYSTEM key. The overlay closes even when ENTER
                // has no combination.
                auto action = comboFor (ui, PanelButton::enter);
                ui.dropOverlay();   // retires this screen; only the Ui is used from here on
                if (action)
                    action (ui);
                return true;
            }
            else
            {
                const int value = ui.processorValueReader ? ui.processorValueReader (selector) : 0;
                // Going through an unsigned type keeps the shifts well defined for negative
                // results. 0x123456 is split into 12, 34 and 56; the top eight bits are dropped.
                const auto bits = static_cast<uint32_t> (value);
                memory->bytes[1] = static_cast<uint8_t> (bits >> 16);
                memory->bytes[2] = static_cast<uint8_t> (bits >> 8);
                memory->bytes[3] = static_cast<uint8_t> (bits);
                valueRead = true;
                draw (ui);
            }
            return true;
        case PanelButton::effects:
            ui.selectMode (TopLevelMode::effectsMode);
            return true;
        case PanelButton::system:
            // Stays set after SYSTEM is released; SYSTEM held with EFFECTS clears it.
            systemMode = true;
            return true;
        default:
        {
            bool isModeButton = false;
            if (const int mode = Ui::modeForButton (b, isModeButton); isModeButton)
                ui.selectMode (mode);
            return true;
        }
    }

    // A selector already at its limit causes no display traffic. Bytes 1 to 3 still show the
    // previous reading until ENTER is pressed.
    if (selector != before)
        redrawSelector (ui);
    return true;
}

} // namespace zarquin::ui

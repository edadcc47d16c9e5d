/*
 * Draws the service screens and hooks the service functions into the Ui. Registration fills the
 * combo handler table and wraps the start hook; the handlers later open a question, a message, a
 * restart or one of the two screens. The test display reads its page from ROM and takes its values
 * from valueFor, so parameter memory plays no part in it. The preset reset works by time alone:
 * its tick handler does the work once the countdown has run out.
 */
#include "ui/modes/ServiceScreens.h"

#include "ui/Ui.h"
#include "ui/modes/PagedMode.h"
#include "ui/modes/SystemMode.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace zarquin::ui
{

namespace
{
    constexpr int testValue = 127;
    constexpr int specialTestValue = 85;

    void putText (Display& display, const std::string& text)
    {
        for (const auto c : text)
            display.putChar (static_cast<uint8_t> (c));
    }
}

//==============================================================================
void DiagnosticScreen::drawTestPage (Ui& ui, int pageOffset)
{
    auto& display = ui.display;
    display.clear();

    // A negative offset means there is no page to show, and the display stays cleared.
    if (pageOffset >= 0)
    {
        const RomReader rom (ui.programRom);
        for (const auto& item : PagedMode::flattenPage (rom, pageOffset))
        {
            if (item.kind == PageItem::text)
            {
                display.showRomText (ui.programRom, item.address);
            }
            else if (item.kind == PageItem::entry)
            {
                const auto entry = ui.romParameters.describe (item.address);
                PagedMode::writeEntryLabel (display, entry);
                putText (display, ui.romParameters.valueText (entry, valueFor (item.address)));
            }
        }
    }
    ui.drawnPage = -1;
}

//==============================================================================
void AnalogTests::enter (Ui& ui)
{
    const RomReader rom (ui.programRom);
    const auto pages = PagedMode::readPageList (rom, analogTestPageTable);
    // The modulo keeps the index inside a short table: with a single page, index 1 gives 1 % 1 =
    // 0, so both positions show that page. An empty table gives -1.
    const int page = pages.empty() ? -1 : pages[static_cast<std::size_t> ((pageIndex & 1) % static_cast<int> (pages.size()))];
    drawTestPage (ui, page);
}

bool AnalogTests::button (Ui& ui, uint8_t b, bool pressed)
{
    if (! pressed)
        return true;

    bool isModeButton = false;
    const int mode = Ui::modeForButton (b, isModeButton);
    if (isModeButton)
    {
        // SYSTEM closes just this screen, while the other mode keys switch to their own mode.
        if (b == PanelButton::system)
            ui.popMode();
        else
            ui.selectMode (mode);
        return true;
    }

    if (b == PanelButton::enter)
    {
        ui.dropOverlay();   // retires this screen; only the Ui is used from here on
        requestBaseModeStore (ui);
        return true;
    }

    return advance (ui, b, pressed);
}

bool AnalogTests::advance (Ui& ui, uint8_t b, bool)
{
    if (b == PanelButton::cursorLeft || b == PanelButton::cursorRight || b == PanelButton::page)
    {
        // With two positions, left and right come to the same thing: 0 becomes 1 and 1 becomes 0.
        // Calling enter again redraws the page.
        pageIndex ^= 1;
        enter (ui);
    }
    return true;
}

int AnalogTests::valueFor (uint32_t descriptorAddress) const
{
    return descriptorAddress == analogTestSpecialDescriptor ? specialTestValue : testValue;
}

//==============================================================================
void ResettingPresets::enter (Ui& ui)
{
    ui.display.showRomText (ui.programRom, resettingPresetsText);
    ui.drawnPage = -1;
}

void ResettingPresets::tick (Ui& ui, int ticks)
{
    // A negative tick count is taken as 0, so the countdown can never grow.
    ticksLeft -= std::max (ticks, 0);
    if (ticksLeft > 0)
        return;
    // The defaults are written before preset mode is selected, so that mode opens on the new
    // presets.
    ui.memory.makeDefaultPresets();
    ui.selectMode (TopLevelMode::presetMode);   // retires this screen; the Ui keeps it alive until the tick returns
}

//==============================================================================
void registerServiceScreens (Ui& ui)
{
    auto& combos = ui.comboHandlers;

    combos[PanelButton::valueDown] = [] (Ui& unit)
    {
        unit.askQuestion (factoryResetQuestionText, [] (Ui& u, bool yes)
        {
            // Restarts with an empty argument, where the value up combination passes the saved
            // memory back in.
            if (yes)
                u.powerOn ({});
        });
    };

    combos[PanelButton::presets] = [] (Ui& unit)
    {
        unit.askQuestion (presetResetQuestionText, [] (Ui& u, bool yes)
        {
            if (yes)
                u.pushMode (std::make_unique<ResettingPresets>());
        });
    };

    combos[PanelButton::page] = [] (Ui& unit) { unit.showMessage (serviceInfoText, messageTicks); };

    combos[PanelButton::valueUp] = [] (Ui& unit)
    {
        // The memory alone: the restart ends in sound selection, as a power-on of the unit does.
        const auto blob = unit.memory.saveState();
        unit.powerOn (blob);
    };

    combos[PanelButton::enter] = [] (Ui& unit) { unit.pushMode (std::make_unique<AnalogTests>()); };

    // The earlier hook is moved into the new one before the assignment replaces it, so it still
    // runs, after the reset. Without an earlier hook this one has to finish the power-on itself.
    ui.startHook = [previous = std::move (ui.startHook)] (Ui& unit, bool loadFailed)
    {
        // Whatever the exchange sent or waited for before is forgotten.
        unit.systemArea().resetAtPowerOn();
        if (previous)
        {
            previous (unit, loadFailed);
        }
        else
        {
            unit.finishPowerOn();
        }
    };
}

} // namespace zarquin::ui

/*
 * Drives system mode through the panel keys and reads the outcome from the display, the LEDs, the
 * memory and the handlers a test installs. The SYSTEM key has several meanings here: the first
 * press enters the mode, a later one turns the page, a quick second one is the panic, and while it
 * is held some other keys open an overlay instead of editing. The waits between taps choose among
 * these, so changing one changes what a test exercises.
 */
#include "ui/modes/SystemMode.h"
#include "ui/Ui.h"
#include "support/SystemRomFixture.h"
#include "support/UiOnRom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using B = PanelButton;
    using Rom = test::SystemRomFixture;

    struct SystemFixture : test::UiOnRom<Rom>
    {
        // The globals are set after the power-on because a power-on without a saved state resets
        // the memory. The three numbers differ, so the text on the display tells which global it
        // shows: 5, 0 and 7 appear as CH=005, MD=000 and CC=007.
        SystemFixture()
        {
            panel.powerOn();
            ui.memory.globals[globalSetting::baseChannel] = 5;
            ui.memory.globals[globalSetting::midiMode] = 0;   // MIDI mode 0: notes on every channel count as held
            ui.memory.globals[globalSetting::resetController] = 7;
        }

        std::string shown() const { return panel.row (0) + panel.row (1); }
    };
}

TEST (SystemMode, ShowsAndEditsTheGlobalsWithoutChangingTheBaseMode)
{
    SystemFixture f;
    f.panel.tap (B::presets).tap (B::system);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::systemMode);
    EXPECT_EQ (f.ui.baseMode, TopLevelMode::presetMode);
    EXPECT_EQ (f.panel.row (0), "CH=005  MD=000  ");
    // Columns 3 to 5 blink, the three digits after "CH=", which marks the entry the value keys
    // will change.
    EXPECT_EQ (f.panel.blinkRow (0), "0001110000000000");
    EXPECT_EQ (f.panel.leds(), "0000");

    // One step up takes the base channel from 5 to 6; after the cursor moves to the second entry,
    // two steps take the MIDI mode from 0 to 2.
    f.panel.tap (B::valueUp).tap (B::cursorRight).tap (B::valueUp).tap (B::valueUp);
    EXPECT_EQ (f.ui.memory.globals[globalSetting::baseChannel], 6);
    EXPECT_EQ (f.ui.memory.globals[globalSetting::midiMode], 2);
    EXPECT_EQ (f.panel.row (0), "CH=006  MD=002  ");

    // A later SYSTEM press steps the pages, wrapping after the last.
    f.panel.wait (200).tap (B::system);
    EXPECT_EQ (f.panel.row (0), "CC=007          ");
    // 200 ticks are well past the 120 within which a second press would be the panic instead of a
    // page step.
    f.panel.wait (200).tap (B::system);
    EXPECT_EQ (f.panel.row (0).substr (0, 3), "ACT");
    f.panel.wait (200).tap (B::system);
    EXPECT_EQ (f.panel.row (0), "CH=006  MD=002  ");
}

TEST (SystemMode, QuickSecondSystemPressIsThePanic)
{
    struct Case { int gap; bool panic; };
    // The limit is inclusive: 120 ticks is still the panic, 121 is a page step.
    const Case cases[] = { { 0, true }, { 120, true }, { 121, false }, { 500, false } };

    for (const auto& c : cases)
    {
        SystemFixture f;
        // Two note-ons, on channels 2 and 3. Neither is the base channel 5, so they count as held
        // only because the MIDI mode is 0.
        f.panel.midiIn ({ 0x92, 60, 100 }).midiIn ({ 0x93, 64, 90 });
        ASSERT_EQ (f.ui.systemArea().heldNotes.size(), 2u);

        f.panel.tap (B::system).wait (c.gap).press (B::system);
        EXPECT_EQ (f.ui.panicCount, c.panic ? 1 : 0) << c.gap;
        EXPECT_EQ (f.ui.systemArea().heldNotes.empty(), c.panic) << c.gap;
        // The panic leaves the first page showing, while a plain second press has already turned
        // to the next one.
        EXPECT_EQ (f.panel.row (0), c.panic ? "CH=005  MD=000  " : "CC=007          ") << c.gap;
    }
}

TEST (SystemMode, SystemHeldRunsTheKeyCombinations)
{
    struct Case { uint8_t key; std::string expectedRow; };
    const std::vector<Case> cases = {
        { B::valueDown, std::string (Rom::factoryResetQuestion) },
        { B::presets, std::string (Rom::presetResetQuestion) },
        { B::page, std::string (Rom::serviceInfo) },
        { B::enter, "TST     A=127   " },
    };

    for (const auto& c : cases)
    {
        SystemFixture f;
        f.panel.press (B::system).tap (c.key);
        // Only as many columns as the expected text has are compared, so a text shorter than the
        // row says nothing about the rest.
        EXPECT_EQ (f.panel.row (0).substr (0, c.expectedRow.size()), c.expectedRow) << int (c.key);
        EXPECT_EQ (f.ui.overlayCount(), 1) << int (c.key);
        // VALUE DOWN would have made this 4 if the key had also reached the page underneath.
        EXPECT_EQ (f.ui.memory.globals[globalSetting::baseChannel], 5) << int (c.key);
        EXPECT_EQ (f.ui.currentMode, TopLevelMode::systemMode) << int (c.key);
    }

    // A key without a combination does what it does in system mode.
    SystemFixture f;
    f.panel.press (B::system).tap (B::cursorRight);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_EQ (f.panel.blinkRow (0), "0000000000011100");

    // Without SYSTEM held the combination keys are the value keys.
    f.panel.release (B::system).tap (B::valueUp);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    // The cursor is still on the second entry from the step above, so the MIDI mode rises from 0
    // to 1 and not the base channel.
    EXPECT_EQ (f.ui.memory.globals[globalSetting::midiMode], 1);
}

TEST (SystemMode, EnterStoresWhatTheBaseModeEdits)
{
    // From sound selection the question comes only for a sound that was not edited.
    for (const bool edited : { false, true })
    {
        SystemFixture f;
        f.ui.memory.soundEdited = edited;
        f.panel.tap (B::system).tap (B::enter);
        const auto expected = std::string (edited ? Rom::saveName : Rom::storeQuestion);
        EXPECT_EQ (f.panel.row (0).substr (0, expected.size()), expected) << edited;
    }

    // From sound editing the edit buffer is saved at once.
    {
        SystemFixture f;
        f.panel.tap (B::editSound).tap (B::system).tap (B::enter);
        EXPECT_EQ (f.panel.row (0).substr (0, Rom::saveName.size()), Rom::saveName);
    }

    // Other base modes hand it to the installed store request.
    SystemFixture f;
    std::vector<bool> requests;
    f.ui.storeRequestHandler = [&requests] (Ui&, bool fromPresetMode) { requests.push_back (fromPresetMode); };
    f.panel.tap (B::presets).tap (B::system).tap (B::enter);
    // The list holds one entry per call, so this also fails when the request comes twice.
    EXPECT_EQ (requests, std::vector<bool> { true });
}

TEST (SystemMode, EnterOnAnActionEntryRunsItsAction)
{
    SystemFixture f;
    std::vector<unsigned> actions;
    f.ui.systemEntryAction = [&actions] (Ui&, unsigned address) { actions.push_back (address); };
    f.ui.storeRequestHandler = [] (Ui&, bool) { FAIL() << "an action entry stores nothing"; };

    // The first SYSTEM tap enters the mode and the other two step to the third page, the one with
    // the action entry. Without the waits the second tap would be the panic.
    f.panel.tap (B::presets).tap (B::system).wait (200).tap (B::system).wait (200).tap (B::system).tap (B::enter);
    EXPECT_EQ (actions, std::vector<unsigned> { Rom::actionEntry });
}

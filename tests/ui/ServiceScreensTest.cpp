/*
 * Drives the screens opened by tapping a key while SYSTEM is held: factory reset, restart,
 * information, preset reset and the test display. Keys and waiting time go in through the scripted
 * panel, and the results are read from the display rows, the overlay count, the current mode and
 * the unit's memory. Most tests start from a fixture that plants marked values first, so memory
 * that was reset can be told from memory that was left alone.
 */
#include "ui/modes/ServiceScreens.h"
#include "ui/Ui.h"
#include "support/StateBlobRanges.h"
#include "support/SystemRomFixture.h"
#include "support/UiOnRom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using B = PanelButton;
    using Rom = test::SystemRomFixture;

    // A powered-on unit with system mode open and marks in the globals, sound 0 and preset 4, so
    // each part of the memory can be checked separately.
    struct ServiceFixture : test::UiOnRom<Rom>
    {
        ServiceFixture()
        {
            panel.powerOn();
            ui.memory.globals[globalSetting::baseChannel] = 9;
            ui.memory.sounds[0][5] = 77;
            ui.memory.presets[4].name = "CHANGED PRESET  ";
            ui.memory.presets[4].effectProgram = 6;
            panel.tap (B::system);
        }

        /** SYSTEM held, the key tapped, SYSTEM let go. */
        void combination (uint8_t key) { panel.press (B::system).tap (key).release (B::system); }

        /** The memory as a factory reset leaves it. */
        UnitMemory factory() const
        {
            // A second memory is built from the same ROM image and reset, so the comparison does
            // not touch the unit under test.
            UnitMemory m (rom.rom.image());
            m.resetToDefaults();
            return m;
        }
    };
}

// While the question is up, VALUE down declines and VALUE up accepts. Each answer gets a fresh
// unit, so nothing left by the first can affect the second.
TEST (ServiceScreens, FactoryResetOnlyWhenAnsweredYes)
{
    ServiceFixture no;
    no.combination (B::valueDown);
    no.panel.tap (B::valueDown);
    EXPECT_EQ (no.ui.overlayCount(), 0);
    EXPECT_EQ (no.ui.currentMode, TopLevelMode::systemMode);
    EXPECT_EQ (no.ui.memory.globals[globalSetting::baseChannel], 9);
    EXPECT_EQ (no.ui.memory.sounds[0][5], 77);

    ServiceFixture yes;
    yes.combination (B::valueDown);
    yes.panel.tap (B::valueUp);
    EXPECT_TRUE (yes.ui.startingUp);
    yes.panel.wait (test::PanelScript::startUpTicks);
    const auto factory = yes.factory();
    EXPECT_EQ (yes.ui.currentMode, TopLevelMode::selectSound);
    EXPECT_EQ (yes.ui.memory.globals, factory.globals);
    EXPECT_EQ (yes.ui.memory.sounds, factory.sounds);
    EXPECT_EQ (yes.ui.memory.tracks, factory.tracks);
    EXPECT_EQ (yes.ui.memory.presets, factory.presets);
}

TEST (ServiceScreens, RestartKeepsTheMemoryAndResetsTheMidiState)
{
    ServiceFixture f;
    f.ui.memory.globals[globalSetting::midiMode] = 0;
    f.panel.midiIn ({ 0x90, 60, 100 });
    f.ui.systemArea().lastAcknowledge = 1;
    // Note 60 arrives with channel nibble 0 while the base channel is 9. The ASSERT makes sure it
    // really was held; otherwise the empty check after the restart would prove nothing.
    ASSERT_EQ (f.ui.systemArea().heldNotes.size(), 1u);

    f.combination (B::valueUp);
    // Checked before any waiting: the MIDI state is cleared as the start-up begins, not when it
    // ends.
    EXPECT_TRUE (f.ui.startingUp);
    EXPECT_TRUE (f.ui.systemArea().heldNotes.empty());
    EXPECT_EQ (f.ui.systemArea().lastAcknowledge, -1);

    f.panel.wait (test::PanelScript::startUpTicks);
    EXPECT_FALSE (f.ui.startingUp);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::selectSound);
    EXPECT_EQ (f.ui.memory.globals[globalSetting::baseChannel], 9);
    EXPECT_EQ (f.ui.memory.sounds[0][5], 77);
    EXPECT_EQ (f.ui.memory.presets[4].name, "CHANGED PRESET  ");
}

TEST (ServiceScreens, InformationMessageGoesAfterItsTime)
{
    ServiceFixture f;
    f.combination (B::page);
    EXPECT_EQ (f.panel.row (0).substr (0, Rom::serviceInfo.size()), Rom::serviceInfo);
    f.panel.wait (1500);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_EQ (f.panel.row (0), "CH=009  MD=000  ");
}

TEST (ServiceScreens, PresetResetSwallowsKeysThenOpensPresetMode)
{
    ServiceFixture no;
    no.combination (B::presets);
    no.panel.tap (B::valueDown);
    EXPECT_EQ (no.ui.overlayCount(), 0);
    EXPECT_EQ (no.ui.memory.presets[4].name, "CHANGED PRESET  ");

    ServiceFixture f;
    f.combination (B::presets);
    f.panel.tap (B::enter);
    EXPECT_EQ (f.panel.row (1).substr (0, Rom::resettingPresets.size()), Rom::resettingPresets);
    EXPECT_EQ (f.panel.row (0), "CH=009  MD=000  ");

    // None of these keys may get through: select sound would change the mode, VALUE up could move
    // the base channel from 9, and SYSTEM with VALUE down would ask for a factory reset. The old
    // presets are still there after a wait of 1219; one more tick resets them and opens preset
    // mode.
    f.panel.tap (B::selectSound).tap (B::valueUp).press (B::system).tap (B::valueDown).release (B::system).wait (1219);
    EXPECT_EQ (f.ui.overlayCount(), 1);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::systemMode);
    EXPECT_EQ (f.ui.memory.globals[globalSetting::baseChannel], 9);
    EXPECT_EQ (f.ui.memory.presets[4].name, "CHANGED PRESET  ");

    f.panel.wait (1);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::presetMode);
    EXPECT_EQ (f.ui.memory.presets, f.factory().presets);
    EXPECT_EQ (f.ui.memory.sounds[0][5], 77);   // only the presets go back
}

TEST (ServiceScreens, TestDisplayTogglesBetweenTheFirstTwoPages)
{
    ServiceFixture f;
    f.combination (B::enter);

    struct Step { uint8_t key; std::string row; };
    // The steps share one unit, so their order matters. Cursor right, page and cursor left each
    // switch to the other page: B, then TST, then B again. The ignored keys leave B in place for
    // the last step to switch away from.
    const Step steps[] = {
        { B::cursorRight, "B=085   A=127   " },
        { B::page, "TST     A=127   " },
        { B::cursorLeft, "B=085   A=127   " },
        { B::valueUp, "B=085   A=127   " },    // other keys are ignored
        { B::trackUp, "B=085   A=127   " },
        { B::cursorRight, "TST     A=127   " },
    };
    for (const auto& s : steps)
    {
        f.panel.tap (s.key);
        EXPECT_EQ (f.panel.row (0), s.row) << int (s.key);
        EXPECT_EQ (f.ui.overlayCount(), 1) << int (s.key);
    }
    EXPECT_EQ (f.ui.memory.globals[globalSetting::baseChannel], 9);

    // SYSTEM closes it; another mode key leaves for its mode.
    f.panel.tap (B::system);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_EQ (f.panel.row (0), "CH=009  MD=000  ");

    f.combination (B::enter);
    f.panel.tap (B::presets);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::presetMode);
}

TEST (ServiceScreens, TestDisplayNamesAreDisplayByteStreams)
{
    // The name of the descriptor at 0xC06EDA moved to a text that blinks its "B" with display commands.
    Rom rom;
    auto image = rom.rom.image();
    constexpr uint32_t nameOffset = 0xB000;
    const std::vector<uint8_t> name { 0x90, 'B', 0x91, 0x9F };
    ASSERT_TRUE (std::all_of (image.begin() + nameOffset, image.begin() + nameOffset + 4, [] (uint8_t b) { return b == 0; }));
    std::copy (name.begin(), name.end(), image.begin() + nameOffset);
    // Only the low 16 bits of the name's address are replaced, high byte first: 0xB000 becomes
    // 0xB0, 0x00.
    image[0x6EDA + 6] = static_cast<uint8_t> (nameOffset >> 8);
    image[0x6EDA + 7] = static_cast<uint8_t> (nameOffset & 0xFF);

    test::UiOnRom<Rom> unit (image);
    auto& ui = unit.ui;
    auto& panel = unit.panel;
    panel.powerOn().tap (B::system);
    // Taken once system mode is open, so the mode change does not count as a difference made by
    // the test display.
    const auto blobBefore = ui.memory.saveState();
    panel.press (B::system).tap (B::enter).release (B::system).tap (B::cursorRight);
    EXPECT_EQ (panel.row (0), "B=085   A=127   ");
    EXPECT_EQ (panel.blinkRow (0), "1000000000000000");
    EXPECT_EQ (test::changedRanges (blobBefore, ui.memory.saveState()), std::set<std::string> {});
}

TEST (ServiceScreens, EnterOnTheTestDisplayAsksToStoreTheBaseModesSound)
{
    ServiceFixture f;
    f.combination (B::enter);
    f.panel.tap (B::enter);
    EXPECT_EQ (f.panel.row (0).substr (0, Rom::storeQuestion.size()), Rom::storeQuestion);
    EXPECT_EQ (f.ui.overlayCount(), 1);
}

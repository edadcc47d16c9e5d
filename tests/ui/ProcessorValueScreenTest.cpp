/*
 * Drives the processor value screen through simulated panel keys and checks the two display rows:
 * a selector in hex on the upper one, the last value read as three hex bytes on the lower. ENTER
 * passes the selector to a replaceable reader callback, so the tests supply the values themselves.
 * Selector and value outlive the closed screen and return to zero at the next power-on, which
 * makes the order of steps in the first test matter. The other tests patch the selector's limits
 * in the ROM image and check the keys that lead to other screens.
 */
#include "ui/modes/ProcessorValueScreen.h"
#include "ui/modes/ServiceScreens.h"
#include "ui/Ui.h"
#include "support/EffectsModeRomFixture.h"
#include "support/UiOnRom.h"

#include <gtest/gtest.h>

#include <string>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using B = PanelButton;

    struct EffectsFixture : test::UiOnRom<test::EffectsModeRomFixture>
    {
        EffectsFixture() { panel.powerOn(); }

        // Opens the screen from SYSTEM + EFFECTS.
        void openValues() { panel.press (B::system).tap (B::effects).release (B::system); }
    };
}

TEST (ProcessorValueScreen, SelectsReadsAndKeepsValuesUntilPowerOn)
{
    EffectsFixture f;
    int asked = -1;
    // The top byte 0x7F has no place on the screen: only the low 24 bits appear, as H=12 M=AB
    // L=3C.
    f.ui.processorValueReader = [&asked] (uint8_t selector)
    {
        asked = selector;
        return 0x7F12AB3C;
    };

    f.openValues();
    ASSERT_EQ (f.ui.overlayCount(), 1);
    EXPECT_EQ (f.panel.row (0), "S=00            ");
    EXPECT_EQ (f.panel.blinkRow (0), "0011000000000000");
    EXPECT_EQ (f.panel.row (1), "H=00 M=00 L=00  ");

    f.panel.tap (B::page);   // nothing read yet
    EXPECT_EQ (f.ui.overlayCount(), 1);

    // Value down at 00 must stay there, so the two steps up reach 2; a wrap to the top, 20, would
    // end at 1.
    f.panel.tap (B::valueDown).tap (B::valueUp).tap (B::valueUp).tap (B::enter);
    EXPECT_EQ (asked, 2);
    EXPECT_EQ (f.panel.row (0), "S=02            ");
    EXPECT_EQ (f.panel.row (1), "H=12 M=AB L=3C  ");

    struct Case { int held; int key; std::string shown; };
    const Case cases[] = {
        { B::valueDown, B::valueUp, "S=0A" },      // both value keys: the middle of 0..20
        { B::valueUp, B::cursorRight, "S=14" },    // value up and a cursor key: the top
        { B::valueDown, B::cursorLeft, "S=00" },
    };
    // The cases share one screen, so the selector runs 02, 0A, 14, 00. The last case has to end at
    // 00, because the next value up is expected to give 01.
    for (const auto& c : cases)
    {
        f.panel.press (c.held).tap (c.key).release (c.held);
        EXPECT_EQ (f.panel.row (0).substr (0, 4), c.shown) << c.key;
        EXPECT_EQ (f.panel.blinkRow (0).substr (0, 4), "0011") << c.key;
    }

    f.panel.tap (B::valueUp).tap (B::page);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::selectSound);

    f.openValues();
    EXPECT_EQ (f.panel.row (0), "S=01            ");
    EXPECT_EQ (f.panel.row (1), "H=12 M=AB L=3C  ");

    // Without a reader ENTER still works and replaces the kept value with zero.
    f.ui.processorValueReader = nullptr;
    f.panel.tap (B::enter);
    EXPECT_EQ (f.panel.row (1), "H=00 M=00 L=00  ");

    f.panel.tap (B::valueUp).tap (B::enter);
    // A nonzero value is read just before the power-on, so the zeros expected afterwards can come
    // only from the reset.
    f.ui.processorValueReader = [] (uint8_t) { return 0x010203; };
    f.panel.tap (B::enter);
    f.panel.powerOn();
    f.openValues();
    EXPECT_EQ (f.panel.row (0), "S=00            ");
    EXPECT_EQ (f.panel.row (1), "H=00 M=00 L=00  ");
}

TEST (ProcessorValueScreen, BothValueKeysGiveTheMiddleOfTheSelectorsLimits)
{
    // The middle of low..high is low + (high - low + 1) / 2: the upper of the two for an even count.
    struct Case { int8_t low; uint8_t high; std::string shown; };
    const Case cases[] = {
        { 0, 20, "S=0A" },      // 21 values: 10
        { 1, 20, "S=0B" },      // 20 values: 1 + 10
        { 0, 19, "S=0A" },      // 20 values: 0 + 10
        { 6, 7, "S=07" },
        { 5, 5, "S=05" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        test::EffectsModeRomFixture rom;
        auto image = rom.rom.image();
        // The limits are two adjacent bytes, low then high, patched before the unit is built from
        // the image.
        image[0x6F22 + 2] = static_cast<uint8_t> (c.low);
        image[0x6F22 + 3] = c.high;
        test::UiOnRom<test::EffectsModeRomFixture> unit (image);
        auto& panel = unit.panel;
        panel.powerOn().press (B::system).tap (B::effects).release (B::system);
        panel.press (B::valueDown).tap (B::valueUp).release (B::valueDown);
        EXPECT_EQ (panel.row (0).substr (0, 4), c.shown);
    }
}

TEST (ProcessorValueScreen, SystemThenEnterRunsTheEnterCombinationAndEffectsLeaves)
{
    {
        EffectsFixture f;
        f.openValues();
        // SYSTEM is already released when ENTER arrives, and the combination still runs. The count
        // of one overlay shows that the new screen replaces this one instead of stacking on it.
        f.panel.tap (B::system).tap (B::enter);
        ASSERT_EQ (f.ui.overlayCount(), 1);
        EXPECT_NE (dynamic_cast<AnalogTests*> (f.ui.activeScreen()), nullptr);
    }
    {
        EffectsFixture f;
        f.openValues();
        f.panel.tap (B::effects);
        EXPECT_EQ (f.ui.overlayCount(), 0);
        EXPECT_EQ (f.ui.currentMode, TopLevelMode::effectsMode);
    }
}

#include "ui/modes/EffectsMode.h"
#include "ui/Ui.h"
#include "support/EffectsRomFixture.h"
#include "support/PanelScript.h"

#include <gtest/gtest.h>

#include <string>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using B = PanelButton;
    using Rom = test::EffectsRomFixture;

    struct EffectsFixture
    {
        EffectsFixture() { panel.powerOn(); }

        SoundRecord& sound() { return ui.memory.soundForTrack (ui.memory.currentTrack); }

        // Gives the current track's sound an effect program, with layer bits that must survive.
        void playProgram (uint8_t program)
        {
            sound()[203] = static_cast<uint8_t> (0xA0 | program);
            for (std::size_t i = 193; i < 203; ++i)
                sound()[i] = 0;
            ui.loadEffectSettings (sound());
        }

        Rom rom;
        Ui ui { rom.rom.image() };
        test::PanelScript panel { ui };
    };
}

TEST (EffectsMode, StepsParametersIntoTheSoundEditBufferWithoutItsOwnLed)
{
    EffectsFixture f;
    f.playProgram (0);
    const auto ledsBefore = f.panel.leds();

    f.panel.tap (B::effects);
    EXPECT_EQ (f.ui.currentMode, 5);
    EXPECT_EQ (f.ui.baseMode, 0);
    EXPECT_EQ (f.panel.row (0), "FX=DRY  P0=00   ");
    EXPECT_EQ (f.panel.leds(), ledsBefore);

    f.panel.tap (B::trackUp);
    EXPECT_EQ (f.ui.memory.currentTrack, 1);

    f.panel.tap (B::cursorRight).tap (B::valueUp).tap (B::valueUp);
    EXPECT_EQ (f.panel.row (0), "FX=DRY  P0=02   ");
    EXPECT_TRUE (f.ui.memory.soundEdited);
    EXPECT_EQ (f.ui.memory.effectParams[0], 2);
    EXPECT_EQ (f.ui.memory.editBuffer[193], 2);
    EXPECT_EQ (f.ui.memory.editBuffer[203], 0xA0);

    f.panel.tap (B::page).tap (B::cursorRight).tap (B::valueUp);
    EXPECT_EQ (f.panel.row (0), "FX=DRY  P1=01   ");
    EXPECT_EQ (f.ui.memory.editBuffer[194], 1);
}

TEST (EffectsMode, ProgramChangeHoldsKeysBackUntilTheDefaultsAreIn)
{
    EffectsFixture f;
    f.playProgram (0);
    f.panel.tap (B::effects).tap (B::valueUp);
    EXPECT_EQ (f.panel.row (0), "FX=REV  P0=00   ");
    EXPECT_EQ (f.ui.memory.editBuffer[203], 0xA1);

    // Keys still act while the processor waits; they are held back once it works.
    f.panel.wait (380).tap (B::cursorRight).tap (B::valueUp);
    EXPECT_EQ (f.ui.memory.effectParams[0], 0);

    f.panel.wait (19);
    EXPECT_EQ (f.ui.memory.effectParams[0], 0);
    f.panel.wait (1);
    EXPECT_EQ (f.ui.memory.effectParams[0], 11);
    EXPECT_EQ (f.ui.memory.effectParams[9], 20);
    EXPECT_EQ (f.ui.memory.editBuffer[202], 20);

    f.panel.wait (79);
    EXPECT_EQ (f.ui.memory.effectParams[0], 11);
    f.panel.wait (1);
    EXPECT_EQ (f.ui.memory.effectParams[0], 12);   // cursor move first, then the step
    EXPECT_EQ (f.panel.row (0), "FX=REV  P0=12   ");
}

TEST (EffectsMode, NewPageGroupKeepsThePageOnlyWhenItExists)
{
    EffectsFixture f;
    f.playProgram (1);
    f.panel.tap (B::effects).tap (B::page);
    EXPECT_EQ (f.panel.row (0), "FX=REV  P1=00   ");

    f.panel.tap (B::valueUp).wait (480);
    EXPECT_EQ (f.ui.memory.effectProgram, 2);
    EXPECT_EQ (f.panel.row (0), "FX=DLY  P9=30   ");

    // Back to group 0: its page 0 is the only index table 145 had.
    f.panel.tap (B::valueDown).wait (480);
    EXPECT_EQ (f.panel.row (0), "FX=REV  P0=11   ");
}

TEST (EffectsMode, EditSoundKeyReturnsToSoundEditingAsAReselect)
{
    struct Case { int base; int mode; bool edited; };
    const Case cases[] = { { B::editSound, 1, true }, { B::selectSound, 1, false } };
    for (const auto& c : cases)
    {
        EffectsFixture f;
        f.panel.tap (c.base).tap (B::effects).tap (B::editSound);
        EXPECT_EQ (f.ui.currentMode, c.mode) << c.base;
        // Only from sound editing does the key also switch between the edited and the original sound.
        EXPECT_EQ (f.ui.memory.soundEdited, c.edited) << c.base;
    }
}

TEST (EffectsMode, PresetPlayEditsTheLivePresetNotTheSound)
{
    EffectsFixture f;
    f.panel.tap (B::presets);
    f.ui.memory.presetEdited = false;
    f.ui.memory.effectParams[0] = 4;
    const auto editBuffer = f.ui.memory.editBuffer;

    f.panel.tap (B::effects).tap (B::cursorRight).tap (B::valueUp);
    EXPECT_TRUE (f.ui.memory.presetEdited);
    EXPECT_EQ (f.ui.memory.presetBuffer.effectParams[0], 5);
    EXPECT_FALSE (f.ui.memory.soundEdited);
    EXPECT_EQ (f.ui.memory.editBuffer, editBuffer);
}

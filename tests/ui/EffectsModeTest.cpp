/*
 * Drives the effects screen through panel keys and MIDI input and checks where a stepped program
 * or parameter is stored, and when. Each case starts from a new EffectsFixture, which powers the
 * panel on; several then call playProgram() to give the sound known settings before the screen
 * opens. Time moves through panel.wait(): 400 ticks after a program step the default parameters
 * arrive, and at 480 the held-back keys act. From sound selection the edits land in editBuffer,
 * from preset play in presetBuffer. Where other memory must stay untouched, saveState() blobs from
 * before and after are compared.
 */
#include "ui/modes/EffectsMode.h"
#include "ui/Ui.h"
#include "support/EffectsModeRomFixture.h"
#include "support/UiOnRom.h"
#include "support/StateBlobRanges.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using B = PanelButton;
    using Rom = test::EffectsModeRomFixture;

    struct EffectsFixture : test::UiOnRom<Rom>
    {
        EffectsFixture() { panel.powerOn(); }

        SoundRecord& sound() { return ui.memory.soundForTrack (ui.memory.currentTrack); }

        // Gives the current track's sound an effect program, with layer bits that must survive.
        void playProgram (uint8_t program)
        {
            // The low five bits hold the program and 0xA0 fills the bits above, so program 1 is
            // stored as 0xA1. A program above 31 would spill into the upper bits and spoil the
            // checks of byte 203.
            sound()[203] = static_cast<uint8_t> (0xA0 | program);
            // Bytes 193 to 202 are the ten parameters; zeroing them makes the first value on the
            // screen a known P0=00.
            for (std::size_t i = 193; i < 203; ++i)
                sound()[i] = 0;
            // The live effect settings are loaded from the record, so this must follow the writes
            // above, or the screen would open on the earlier values.
            ui.loadEffectSettings (sound());
        }
    };
}

TEST (EffectsMode, StepsParametersIntoTheSoundEditBufferWithoutItsOwnLed)
{
    EffectsFixture f;
    f.playProgram (0);
    const auto ledsBefore = f.panel.leds();

    f.panel.tap (B::effects);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::effectsMode);
    EXPECT_EQ (f.ui.baseMode, TopLevelMode::selectSound);
    EXPECT_EQ (f.panel.row (0), "FX=DRY  P0=00   ");
    EXPECT_EQ (f.panel.leds(), ledsBefore);

    // Track 1 is current after power-on, and this key leaves it so while the effects screen is
    // open.
    f.panel.tap (B::trackUp);
    EXPECT_EQ (f.ui.memory.currentTrack, 1);

    // The cursor opens on FX, so one step right is needed before the value keys reach P0.
    // Parameter n is stored at byte 193 + n of the edit buffer, which puts P0 at 193 and P1 at
    // 194.
    f.panel.tap (B::cursorRight).tap (B::valueUp).tap (B::valueUp);
    EXPECT_EQ (f.panel.row (0), "FX=DRY  P0=02   ");
    EXPECT_TRUE (f.ui.memory.soundEdited);
    EXPECT_EQ (f.ui.memory.effectParams[0], 2);
    EXPECT_EQ (f.ui.memory.editBuffer[193], 2);
    EXPECT_EQ (f.ui.memory.editBuffer[203], 0xA0);

    // The new page starts with the cursor on FX again; without the second cursorRight, valueUp
    // would step the program instead of P1.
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

    // Keys pressed while the processor works wait for it too.
    f.panel.wait (380).tap (B::cursorRight).tap (B::valueUp);
    EXPECT_EQ (f.ui.memory.effectParams[0], 0);

    // With the 380 ticks above this makes 399, the last tick that still shows the old zeros. One
    // more brings the defaults, 11 for P0 up to 20 for P9.
    f.panel.wait (19);
    EXPECT_EQ (f.ui.memory.effectParams[0], 0);
    f.panel.wait (1);
    EXPECT_EQ (f.ui.memory.effectParams[0], 11);
    EXPECT_EQ (f.ui.memory.effectParams[9], 20);
    EXPECT_EQ (f.ui.memory.editBuffer[202], 20);

    // Tick 479: the defaults are in, but the two keys are still held back. They act on the next
    // tick and take P0 from 11 to 12.
    f.panel.wait (79);
    EXPECT_EQ (f.ui.memory.effectParams[0], 11);
    f.panel.wait (1);
    EXPECT_EQ (f.ui.memory.effectParams[0], 12);   // cursor move first, then the step
    EXPECT_EQ (f.panel.row (0), "FX=REV  P0=12   ");
}

TEST (EffectsMode, AParameterEditedWhileTheProcessorWaitsSurvivesTheDefaults)
{
    EffectsFixture f;
    f.playProgram (0);
    const auto blobBefore = f.ui.memory.saveState();

    // 100 ticks into the 380-tick wait after the program change the user steps P0 twice.
    f.panel.tap (B::effects).tap (B::valueUp);
    f.panel.wait (100).tap (B::cursorRight).tap (B::valueUp).tap (B::valueUp);
    EXPECT_EQ (f.ui.memory.effectParams[0], 0);
    EXPECT_EQ (f.panel.row (0), "FX=REV  P0=00   ");

    // The defaults arrive at 400 and the keys act at 480, on top of them (P0's default is 11).
    f.panel.wait (379);
    EXPECT_EQ (f.ui.memory.effectParams[0], 11);
    f.panel.wait (1);
    EXPECT_EQ (f.ui.memory.effectParams[0], 13);
    EXPECT_EQ (f.ui.memory.editBuffer[193], 13);
    EXPECT_EQ (f.ui.memory.editBuffer[194], 12);
    EXPECT_EQ (f.ui.memory.editBuffer[203], 0xA1);
    EXPECT_EQ (f.panel.row (0), "FX=REV  P0=13   ");

    // The set has to match exactly, so a stray write to another saved field fails here too.
    // presetEdited is absent because this edit belongs to the sound.
    EXPECT_EQ (test::changedRanges (blobBefore, f.ui.memory.saveState()),
               (std::set<std::string> { "editBuffer", "soundEdited", "tracks[1].playsEditBuffer", "effectProgram",
                                        "effectParams", "pagePositions", "entryPositions" }));
}

TEST (EffectsMode, ASettlingLeftUnfinishedNeverChangesParametersLater)
{
    // Each value differs from program 1's default in the same place (1 against 11, 10 against 20),
    // so defaults that arrived late would be noticed.
    const std::array<uint8_t, 10> presetParams { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    auto withP0 = [presetParams] (uint8_t p0) { auto p = presetParams; p[0] = p0; return p; };

    // A program change left within the wait: a MIDI program change (124) sends the unit to sound
    // selection. Later preset 1 is loaded, EFFECTS entered again and its P0 stepped.
    {
        EffectsFixture f;
        f.ui.memory.presets[1].effectParams = presetParams;
        f.panel.tap (B::presets).tap (B::effects).tap (B::valueUp);
        f.panel.wait (100).midiIn ({ 0xC3, 124 });
        EXPECT_EQ (f.ui.currentMode, TopLevelMode::selectSound);

        f.panel.wait (2000).tap (B::presets).tap (B::valueUp);
        // Taken after preset 1 is loaded, so that the load itself does not count as a change.
        const auto blobBefore = f.ui.memory.saveState();
        f.panel.tap (B::effects).tap (B::cursorRight).tap (B::valueUp).wait (1000);
        EXPECT_EQ (f.ui.memory.effectParams, withP0 (2));
        EXPECT_EQ (f.ui.memory.presetBuffer.effectParams, withP0 (2));
        EXPECT_EQ (f.panel.row (0), "FX=DRY  P0=02   ");
        EXPECT_EQ (test::changedRanges (blobBefore, f.ui.memory.saveState()),
                   (std::set<std::string> { "effectParams", "presetBuffer.effect", "presetEdited", "entryPositions" }));
    }

    // A MIDI program change loads preset 5 while the processor waits: its effect stays as stored.
    {
        EffectsFixture f;
        f.ui.memory.presets[5].effectParams = presetParams;
        f.panel.tap (B::presets).tap (B::effects).tap (B::valueUp);
        f.panel.wait (100).midiIn ({ 0xC3, 5 });
        EXPECT_FALSE (f.ui.memory.presetEdited);
        const auto blobBefore = f.ui.memory.saveState();

        // Runs to tick 1100 after the program step, well past 400 and 480, so defaults still
        // pending from before the load would have landed on preset 5.
        f.panel.wait (1000);
        EXPECT_EQ (f.ui.memory.effectProgram, 0);
        EXPECT_EQ (f.ui.memory.effectParams, presetParams);
        EXPECT_EQ (f.ui.memory.presetBuffer.effectParams, presetParams);
        EXPECT_FALSE (f.ui.memory.presetEdited);
        EXPECT_EQ (f.panel.row (0), "FX=DRY  P0=01   ");
        EXPECT_EQ (test::changedRanges (blobBefore, f.ui.memory.saveState()), std::set<std::string> {});
    }
}

TEST (EffectsMode, NewPageGroupKeepsThePageOnlyWhenItExists)
{
    EffectsFixture f;
    f.playProgram (1);
    f.panel.tap (B::effects).tap (B::page);
    EXPECT_EQ (f.panel.row (0), "FX=REV  P1=00   ");

    // 480 ticks cover the whole hold, so the row shows settled values and the next key acts at
    // once.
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
        // A fresh unit per case keeps the first case's soundEdited from leaking into the second.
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
    // Cleared by hand so that the flag checked below can come only from the step on the effects
    // screen.
    f.ui.memory.presetEdited = false;
    f.ui.memory.effectParams[0] = 4;
    const auto editBuffer = f.ui.memory.editBuffer;

    f.panel.tap (B::effects).tap (B::cursorRight).tap (B::valueUp);
    EXPECT_TRUE (f.ui.memory.presetEdited);
    EXPECT_EQ (f.ui.memory.presetBuffer.effectParams[0], 5);
    EXPECT_FALSE (f.ui.memory.soundEdited);
    EXPECT_EQ (f.ui.memory.editBuffer, editBuffer);
}

#include "ui/modes/EditSound.h"
#include "ui/Ui.h"
#include "support/PageRomFixture.h"
#include "support/PanelScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using B = PanelButton;
    using Rom = test::PageRomFixture;

    // Layered sound, all three layers on: glide 42, level 100 / 50 / 7, pan 11 / 22 / 33, wave 5 (group 0).
    SoundRecord layeredSound()
    {
        SoundRecord s {};
        s[191] = 42;
        s[10] = 100;
        s[10 + 59] = 50;
        s[10 + 118] = 7;
        s[11] = 11;
        s[11 + 59] = 22;
        s[11 + 118] = 33;
        s[54] = 5;
        s[203] = 0xE3;
        return s;
    }

    struct EditFixture
    {
        explicit EditFixture (std::vector<uint8_t> image = Rom().rom.image()) : rom (std::move (image))
        {
            ui.powerOn ({});
            ui.memory.sounds[0] = layeredSound();
            auto& slot = track();
            slot[TrackSlot::blockB + trackBlock::bank] = 0;
            slot[TrackSlot::blockB + trackBlock::soundNumber] = 0;
        }

        TrackSlot& track() { return ui.memory.tracks[static_cast<std::size_t> (ui.memory.currentTrack)]; }
        const SoundRecord& stored() const { return ui.memory.sounds[0]; }
        const SoundRecord& edited() const { return ui.memory.editBuffer; }

        std::vector<uint8_t> rom;
        Ui ui { rom };
        test::PanelScript panel { ui };
    };
}

TEST (EditSound, ModeKeyShowsTheWaveGroupPageAndLightsItsLed)
{
    EditFixture f;
    f.panel.tap (B::editSound);
    EXPECT_EQ (f.ui.currentMode, 1);
    EXPECT_EQ (f.panel.row (0), "GLD=42  LEV=100 ");
    EXPECT_EQ (f.panel.blinkRow (0), "0000110000000000");
    EXPECT_EQ (f.panel.leds(), "0010");

    // A wave of group 1 shows that group's page table instead.
    EditFixture other;
    other.ui.memory.sounds[0][54] = 15;
    other.panel.tap (B::editSound);
    EXPECT_EQ (other.panel.row (0), "G1  WAV=015     ");
    EXPECT_EQ (other.ui.memory.wavePageTable, Rom::secondGroupTable);
}

TEST (EditSound, FirstEditCopiesTheSoundIntoTheEditBufferAndPlaysIt)
{
    EditFixture f;
    f.panel.tap (B::editSound).tap (B::valueUp);

    EXPECT_TRUE (f.ui.memory.soundEdited);
    EXPECT_EQ (f.track()[TrackSlot::playsEditBuffer], 1);
    EXPECT_EQ (f.edited()[191], 43);
    EXPECT_EQ (f.stored()[191], 42);
    EXPECT_EQ (f.edited()[10], 100);          // the rest of the sound came along
    EXPECT_EQ (&f.ui.memory.soundForTrack (f.ui.memory.currentTrack), &f.ui.memory.editBuffer);
    EXPECT_EQ (f.panel.row (0), "GLD=43  LEV=100 ");
    EXPECT_EQ (f.panel.leds(), "0020");

    // Later edits keep working on the edit buffer; the stored sound is not copied again.
    f.ui.memory.sounds[0][191] = 0;
    f.panel.tap (B::valueUp);
    EXPECT_EQ (f.edited()[191], 44);
}

TEST (EditSound, ModeKeyAgainSwitchesBetweenTheEditedAndTheStoredSound)
{
    EditFixture f;
    f.panel.tap (B::editSound).tap (B::valueUp).tap (B::editSound);
    EXPECT_EQ (f.track()[TrackSlot::playsEditBuffer], 0);
    EXPECT_FALSE (f.ui.memory.soundEdited);
    EXPECT_EQ (f.panel.row (0), "GLD=42  LEV=100 ");
    EXPECT_EQ (f.panel.leds(), "0010");

    f.panel.tap (B::editSound);
    EXPECT_EQ (f.panel.row (0), "GLD=43  LEV=100 ");
    EXPECT_EQ (f.panel.leds(), "0020");
}

TEST (EditSound, LayerParametersLandInTheSelectedLayers)
{
    struct Case
    {
        uint8_t layer;
        uint8_t layerBits;
        int level0, level1, level2;
    };
    const Case cases[] = {
        { 0, 0xE0, 101, 50, 7 },
        { 1, 0xE0, 100, 51, 7 },
        { 2, 0xE0, 100, 50, 8 },
        { 3, 0xA0, 101, 50, 8 },    // all layers: every layer switched on, each from its own value
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.layer);
        EditFixture f;
        f.ui.memory.soundLayer = c.layer;
        f.ui.memory.sounds[0][203] = static_cast<uint8_t> (c.layerBits | 3);
        f.panel.tap (B::editSound).tap (B::cursorRight).tap (B::valueUp);
        EXPECT_EQ (f.edited()[10], c.level0);
        EXPECT_EQ (f.edited()[10 + 59], c.level1);
        EXPECT_EQ (f.edited()[10 + 118], c.level2);
        EXPECT_EQ (f.edited()[191], 42);
    }
}

TEST (EditSound, ChangingALayerThatIsOffIsRefused)
{
    EditFixture f;
    f.ui.memory.soundLayer = 1;
    f.ui.memory.sounds[0][203] = 0xA3;     // layer 1 off
    f.panel.tap (B::editSound).tap (B::cursorRight).tap (B::cursorRight);
    EXPECT_EQ (f.panel.row (1), "PAN=22          ");

    f.panel.tap (B::valueUp);
    EXPECT_EQ (f.ui.overlayCount(), 1);
    EXPECT_FALSE (f.ui.memory.soundEdited);
    EXPECT_EQ (f.stored()[11 + 59], 22);

    // Dismissed: back to sub-page 0, page 0, where the level entry was left selected.
    f.panel.wait (1500);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_EQ (f.ui.memory.soundSubPage, 0);
    EXPECT_EQ (f.ui.memory.pagePositions[Rom::waveGroupTable], 0);
    EXPECT_EQ (f.panel.row (0), "GLD=42  LEV=050 ");
    EXPECT_EQ (f.panel.blinkRow (0), "0000000000001110");
}

TEST (EditSound, PageHeldChoosesTheSubPageAndTheLayerIsNoSoundEdit)
{
    EditFixture f;
    f.panel.tap (B::editSound).press (B::page).tap (B::valueUp);
    EXPECT_EQ (f.ui.memory.soundSubPage, 1);
    f.panel.release (B::page);
    EXPECT_EQ (f.panel.row (0), "LAY=0           ");

    f.panel.tap (B::valueUp);
    EXPECT_EQ (f.ui.memory.soundLayer, 1);
    EXPECT_EQ (f.panel.row (0), "LAY=1           ");
    EXPECT_FALSE (f.ui.memory.soundEdited);
    EXPECT_EQ (f.panel.leds(), "0010");

    // Sub-pages cycle: down from 0 is the last one.
    f.panel.press (B::page).tap (B::valueUp);
    EXPECT_EQ (f.ui.memory.soundSubPage, 0);
    f.panel.tap (B::valueDown).release (B::page);
    EXPECT_EQ (f.ui.memory.soundSubPage, 1);
}

TEST (EditSound, TrackKeysDoNothing)
{
    EditFixture f;
    f.panel.tap (B::editSound).tap (B::trackUp).tap (B::trackDown);
    EXPECT_EQ (f.ui.memory.currentTrack, 1);
    EXPECT_EQ (f.ui.currentMode, 1);
    EXPECT_EQ (f.panel.row (0), "GLD=42  LEV=100 ");
}

TEST (EditSound, HostileRomsStayBounded)
{
    // A drum sound whose sub-page record claims 65536 sub-pages with items and names past any data.
    Rom drums;
    drums.rom.write16 (0xC07CBE, 0xFFFF);
    drums.rom.write16 (0xC07CC0, 0xFFFF);
    {
        EditFixture f (drums.rom.image());
        f.ui.memory.sounds[0][203] = 0x03;
        f.panel.tap (B::editSound).press (B::page).tap (B::valueDown);
        EXPECT_EQ (f.ui.memory.soundSubPage, 255);
        f.panel.release (B::page).tap (B::valueUp).tap (B::cursorRight).tap (B::enter);
        EXPECT_EQ (f.ui.currentMode, 1);
    }

    // An image far too short for any table: every key still lands somewhere harmless.
    EditFixture tiny (std::vector<uint8_t> (64, 0xFF));
    tiny.panel.tap (B::editSound).tap (B::valueUp).tap (B::cursorRight).tap (B::cursorLeft).tap (B::editSound);
    tiny.panel.press (B::page).tap (B::valueUp).release (B::page).wait (2000);
    EXPECT_EQ (tiny.ui.currentMode, 1);
}

/*
 * Drives the sound edit mode through key presses on a fixture ROM and checks the display rows,
 * blinking columns, LEDs and unit memory that result. The fixture points the current track at
 * sound 0, and the pages shown depend on that sound's bytes, so a test puts them in place before
 * pressing the mode key. The first change copies the sound into the edit buffer and makes the
 * track play the buffer, while the stored sound stays as it was. Where a key press may leave the
 * sound unedited, the checks read it through the track instead of the buffer.
 */
#include "ui/modes/EditSound.h"
#include "ui/Ui.h"
#include "support/PageRomFixture.h"
#include "support/UiOnRom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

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
        // The three layers repeat one layout 59 bytes apart, so the level sits at 10, 69 and 128
        // and the pan at 11, 70 and 129. Bytes 191 and 203 exist once for the whole sound.
        SoundRecord s {};
        s[191] = 42;
        s[10] = 100;
        s[10 + 59] = 50;
        s[10 + 118] = 7;
        s[11] = 11;
        s[11 + 59] = 22;
        s[11 + 118] = 33;
        s[54] = 5;
        // Bits 5, 6 and 7 switch layers 0, 1 and 2 on, so 0xE3 has all three on. The two low bits
        // stay set through the layer edits tested below.
        s[203] = 0xE3;
        return s;
    }

    // Layer 0 on the wave-group-2 page: wave 25, tuning byte 55.
    SoundRecord tuningSound (int tuning)
    {
        auto s = layeredSound();
        s[54] = 25;
        // The byte holds a signed number: -50 is stored as 206 and has to be read back through
        // int8_t.
        s[55] = static_cast<uint8_t> (static_cast<int8_t> (tuning));
        return s;
    }

    // A drum sound: range 1 keys 36..60, range 2 keys 61..70, the other ranges empty (high below low).
    SoundRecord drumSound()
    {
        SoundRecord s {};
        // Range r keeps its low key at 10r - 5 and its high key at 10r - 4: bytes 5 and 6 for
        // range 1, 165 and 166 for range 17. They all start with low 1 above high 0, because a
        // zeroed record would read as key 0 in every range.
        for (int r = 1; r <= 17; ++r)
        {
            s[static_cast<std::size_t> (10 * r - 5)] = 1;
            s[static_cast<std::size_t> (10 * r - 4)] = 0;
        }
        s[5] = 36;
        s[6] = 60;
        s[15] = 61;
        s[16] = 70;
        // With no layer bit set the record counts as a drum sound, and the mode shows the drum
        // pages.
        s[203] = 0x03;
        return s;
    }

    // A powered-on unit whose current track plays sound 0. The second constructor takes another
    // ROM image but runs the same preparation, so both kinds of test start from the same memory.
    struct EditFixture : test::UiOnRom<Rom>
    {
        EditFixture() { prepare(); }
        explicit EditFixture (std::vector<uint8_t> otherImage) : UiOnRom (std::move (otherImage)) { prepare(); }

        void prepare()
        {
            ui.powerOn ({});
            ui.tick (test::PanelScript::startUpTicks);  // past the power-on screens, as the unit thread does
            // Written after power-on, so that start-up cannot replace the sound or the track's
            // assignment to it.
            ui.memory.sounds[0] = layeredSound();
            auto& slot = track();
            slot[TrackSlot::blockB + trackBlock::bank] = 0;
            slot[TrackSlot::blockB + trackBlock::soundNumber] = 0;
        }

        TrackSlot& track() { return ui.memory.tracks[static_cast<std::size_t> (ui.memory.currentTrack)]; }
        const SoundRecord& stored() const { return ui.memory.sounds[0]; }
        const SoundRecord& edited() const { return ui.memory.editBuffer; }
    };
}

TEST (EditSound, ModeKeyShowsTheWaveGroupPageAndLightsItsLed)
{
    EditFixture f;
    f.panel.tap (B::editSound);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::editSound);
    EXPECT_EQ (f.panel.row (0), "GLD=42  LEV=100 ");
    EXPECT_EQ (f.panel.blinkRow (0), "0000110000000000");
    EXPECT_EQ (f.panel.leds(), "0010");

    // A wave of group 1 shows that group's page table instead.
    EditFixture other;
    // Waves come ten to a group, so 15 is in group 1. It is in place before the mode key, which
    // picks the page table from it.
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
    EXPECT_EQ (f.edited()[soundRecord::glideTimeOffset], 42 + 1);  // the stored glide, one step up
    EXPECT_EQ (f.stored()[soundRecord::glideTimeOffset], 42);
    EXPECT_EQ (f.edited()[10], 100);          // the rest of the sound came along
    // Compares addresses, not contents: the track must resolve to the buffer itself, since an
    // equal copy would miss later edits.
    EXPECT_EQ (&f.ui.memory.soundForTrack (f.ui.memory.currentTrack), &f.ui.memory.editBuffer);
    EXPECT_EQ (f.panel.row (0), "GLD=43  LEV=100 ");
    EXPECT_EQ (f.panel.leds(), "0020");

    // Later edits keep working on the edit buffer; the stored sound is not copied again.
    f.ui.memory.sounds[0][soundRecord::glideTimeOffset] = 0;
    f.panel.tap (B::valueUp);
    EXPECT_EQ (f.edited()[soundRecord::glideTimeOffset], 42 + 2);
}

TEST (EditSound, ModeKeyAgainSwitchesBetweenTheEditedAndTheStoredSound)
{
    EditFixture f;
    // The second press of the mode key returns to the stored sound but keeps the buffer's
    // contents, which is why the third press can bring 43 back.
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
    // 0xA0 leaves layer 1 off. In that last case layers 0 and 2 go from 100 to 101 and from 7 to 8
    // while layer 1 keeps 50, so the step is added layer by layer and no single value is written
    // to them all.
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
        // The glide belongs to the whole sound, so a step on a layer entry must not reach it.
        EXPECT_EQ (f.edited()[191], 42);
    }
}

TEST (EditSound, ChangingALayerThatIsOffIsRefused)
{
    EditFixture f;
    // With layer 1 selected the pages show its bytes, pan 22 and level 50, even though the layer
    // is off.
    f.ui.memory.soundLayer = 1;
    f.ui.memory.sounds[0][203] = 0xA3;     // layer 1 off
    f.panel.tap (B::editSound).tap (B::cursorRight).tap (B::cursorRight);
    EXPECT_EQ (f.panel.row (1), "PAN=22          ");

    f.panel.tap (B::valueUp);
    // The refusal appears as an overlay message, and it must come before any copying: no edit is
    // begun and the stored pan keeps its value.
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
    // While the page key is held the value keys step the sub-page; it has to be released before
    // they act on the selected entry again.
    f.panel.tap (B::editSound).press (B::page).tap (B::valueUp);
    EXPECT_EQ (f.ui.memory.soundSubPage, 1);
    f.panel.release (B::page);
    EXPECT_EQ (f.panel.row (0), "LAY=0           ");

    f.panel.tap (B::valueUp);
    EXPECT_EQ (f.ui.memory.soundLayer, 1);
    EXPECT_EQ (f.panel.row (0), "LAY=1           ");
    // The chosen layer is kept outside the sound record, so changing it must neither start an edit
    // nor switch the LED.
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
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::editSound);
    EXPECT_EQ (f.panel.row (0), "GLD=42  LEV=100 ");
}

TEST (EditSound, HostileRomsStayBounded)
{
    // A drum sound whose sub-page record claims 65536 sub-pages with items and names past any data.
    auto drums = Rom().rom.image();
    for (const uint32_t offset : { 0x7CBEu, 0x7CBFu, 0x7CC0u, 0x7CC1u })
        drums[offset] = 0xFF;
    {
        EditFixture f (drums);
        // Clearing the layer bits makes the seeded sound a drum sound, so that the mode reads the
        // altered record.
        f.ui.memory.sounds[0][203] = 0x03;
        f.panel.tap (B::editSound).press (B::page).tap (B::valueDown);
        // Down from 0 wraps to the last sub-page. The claimed count would make that 65535, yet the
        // position must come out as 255.
        EXPECT_EQ (f.ui.memory.soundSubPage, 255);
        f.panel.release (B::page).tap (B::valueUp).tap (B::cursorRight).tap (B::enter);
        EXPECT_EQ (f.ui.currentMode, TopLevelMode::editSound);
    }

    // An image far too short for any table: every key still lands somewhere harmless.
    EditFixture tiny (std::vector<uint8_t> (64, 0xFF));
    tiny.panel.tap (B::editSound).tap (B::valueUp).tap (B::cursorRight).tap (B::cursorLeft).tap (B::editSound);
    tiny.panel.press (B::page).tap (B::valueUp).release (B::page).wait (2000);
    EXPECT_EQ (tiny.ui.currentMode, TopLevelMode::editSound);
}

TEST (EditSound, TuningEntriesChangeOctaveOrSemitoneOfOneByte)
{
    struct Case
    {
        int tuning;
        int rightSteps;     // 1 octave, 2 semitone
        bool up;
        bool setDefault;    // the other value key pressed while this one is held
        int expected;
    };
    // Octave and semitone come from dividing by 12 towards zero, so both carry the sign of the
    // byte: -50 is octave -4 and semitone -2, and one octave up gives -3 * 12 - 2 = -38.
    const Case cases[] = {
        { 59, 2, true, false, 59 },       // 4 octaves 11 semitones + 1 = 60, clamped
        { -50, 1, true, false, -38 },     // octave -4 -> -3, semitone -2
        { -50, 1, false, false, -50 },    // octave already -4
        { -50, 2, false, false, -51 },
        { 0, 2, false, false, -1 },
        { 29, 2, false, true, 30 },       // 28 after the step, then the middle of 0..11
        { -13, 2, false, true, -17 },     // -14 after the step, then the middle of -11..0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tuning);
        EditFixture f;
        f.ui.memory.sounds[0] = tuningSound (c.tuning);
        f.panel.tap (B::editSound);
        for (int i = 0; i < c.rightSteps; ++i)
            f.panel.tap (B::cursorRight);
        const int key = c.up ? B::valueUp : B::valueDown;
        // The order matters: this press makes the ordinary step, and tapping the opposite key
        // while it is still down then sets the default. 29 goes to 28, which is octave 2, and
        // semitone 6 makes it 24 + 6 = 30. -13 goes to -14, octave -1, and semitone -5 makes it
        // -17.
        f.panel.press (key);
        if (c.setDefault)
            f.panel.tap (c.up ? B::valueDown : B::valueUp);
        f.panel.release (key);
        // A step stopped at a limit need not have opened the edit buffer, so the byte is read from
        // whichever record the track plays.
        EXPECT_EQ (static_cast<int8_t> (f.ui.memory.soundForTrack (1)[55]), c.expected);
    }

    EditFixture f;
    f.ui.memory.sounds[0] = tuningSound (-50);
    f.panel.tap (B::editSound);
    EXPECT_EQ (f.panel.row (0), "W=    O=-4 S=-02");
    f.panel.tap (B::cursorRight).tap (B::valueUp);
    EXPECT_EQ (f.panel.row (0), "W=    O=-3 S=-02");
}

TEST (EditSound, WaveAcrossAGroupBoundaryFollowsThePageTableAndRestoresTheGroupsBytes)
{
    struct Case
    {
        uint8_t rememberedGroup;
        uint8_t waveByte, byte55, byte56, byte57;
    };
    // The step takes wave 29 to 30, the first of group 3. 0x1E is 30 alone, and 0x9E is 30 with
    // the remembered bit 7 added.
    const Case cases[] = {
        { 3, 0x9E, 7, 8, 9 },    // the layer was in group 3 before: its bit 7 and bytes come back
        { 5, 0x1E, 0, 0, 0 },    // never in group 3: cleared
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.rememberedGroup));
        EditFixture f;
        auto s = tuningSound (1);
        s[54] = 29;
        s[56] = 2;
        s[57] = 3;
        f.ui.memory.sounds[0] = s;
        // The five bytes are a group number, bit 7 of the wave byte and bytes 55 to 57. They are
        // used only if that group is the one being entered.
        f.ui.memory.layerMemory[0] = { c.rememberedGroup, 0x80, 7, 8, 9 };

        f.panel.tap (B::editSound).tap (B::valueUp);
        const auto& e = f.ui.memory.editBuffer;
        EXPECT_EQ (e[54], c.waveByte);
        EXPECT_EQ (e[55], c.byte55);
        EXPECT_EQ (e[56], c.byte56);
        EXPECT_EQ (e[57], c.byte57);
        // The group just left replaces the old memory: group 2, bit 7 clear, bytes 1, 2 and 3. It
        // has to be saved before the new group's values overwrite the layer.
        EXPECT_EQ (f.ui.memory.layerMemory[0], (std::array<uint8_t, 5> { 2, 0, 1, 2, 3 }));
        // Group 3 uses the same page table as group 0, so glide and level appear in place of the
        // tuning page.
        EXPECT_EQ (f.ui.memory.wavePageTable, Rom::waveGroupTable);
        EXPECT_EQ (f.panel.row (0), "GLD=42  LEV=100 ");
    }
}

TEST (EditSound, LayerStatesSwitchSoloAndNeverLeaveTheSoundSilent)
{
    EditFixture f;
    f.ui.memory.sounds[0] = tuningSound (0);
    // Three steps right pass the octave and the semitone and reach the state of layer 0.
    f.panel.tap (B::editSound).tap (B::cursorRight).tap (B::cursorRight).tap (B::cursorRight);
    EXPECT_EQ (f.panel.row (1), "L=ON ON ON      ");
    EXPECT_EQ (f.panel.blinkRow (1), "0011100000000000");

    f.panel.tap (B::valueDown);
    EXPECT_EQ (f.ui.memory.editBuffer[203], 0xC3);
    EXPECT_TRUE (f.ui.memory.soundEdited);
    EXPECT_EQ (f.panel.row (1), "L=OFFON ON      ");

    // Up goes from OFF to ON and then to solo, which leaves only bit 5 of the layer bits set and
    // notes it in soloMask. Each state is drawn in three columns, so the row reads SOL, OFF, OFF
    // without gaps.
    f.panel.tap (B::valueUp).tap (B::valueUp);
    EXPECT_EQ (f.ui.memory.editBuffer[203], 0x23);
    EXPECT_EQ (f.ui.memory.soloMask, 0x20);
    EXPECT_EQ (f.panel.row (1), "L=SOLOFFOFF     ");

    // Leaving the solo brings back the layers it hid.
    f.panel.tap (B::valueDown);
    EXPECT_EQ (f.ui.memory.editBuffer[203], 0xE3);
    EXPECT_EQ (f.ui.memory.soloMask, 0);

    // The last layer that is on cannot be switched off.
    EditFixture last;
    auto s = tuningSound (0);
    s[203] = 0x23;
    last.ui.memory.sounds[0] = s;
    last.panel.tap (B::editSound).tap (B::cursorRight).tap (B::cursorRight).tap (B::cursorRight).tap (B::valueDown);
    EXPECT_EQ (last.ui.memory.soundForTrack (1)[203], 0x23);
    EXPECT_EQ (last.panel.row (1), "L=ON OFFOFF     ");
}

TEST (EditSound, DrumNoteSelectsTheRangeThatHoldsIt)
{
    struct Case
    {
        uint8_t note;
        int key;
        int expectedNote, expectedRange;
        const char* row;
    };
    // Note 60 is C4, so 41 reads F2 and 65 reads F4. They lie in 36..60 and 61..70; 20 lies in
    // neither, and range 3 is the first empty one.
    const Case cases[] = {
        { 40, B::valueUp, 41, 1, "N=F2            " },
        { 64, B::valueUp, 65, 2, "N=F4            " },
        { 21, B::valueDown, 20, 3, "N=???           " },    // no range holds it: the next range without keys
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.note));
        EditFixture f;
        f.ui.memory.sounds[0] = drumSound();
        f.ui.memory.drumNote = c.note;
        f.panel.tap (B::editSound).tap (c.key);
        EXPECT_EQ (f.ui.memory.drumNote, c.expectedNote);
        EXPECT_EQ (f.ui.memory.drumRange, c.expectedRange);
        EXPECT_EQ (f.panel.row (0), c.row);
        EXPECT_FALSE (f.ui.memory.soundEdited);
    }

    // A note below the keyboard shows as its lowest note while its range owns keys.
    EditFixture f;
    f.ui.memory.sounds[0] = drumSound();
    f.ui.memory.drumNote = 20;
    f.panel.tap (B::editSound);
    EXPECT_EQ (f.panel.row (0), "N=A0            ");
}

TEST (EditSound, DrumSoundActionLoadsTheDefaultDrumSoundIntoTheEditBuffer)
{
    EditFixture f;
    f.ui.memory.sounds[0] = tuningSound (0);
    // Left from the first entry wraps round to the end: one step reaches the envelope action, two
    // the drum action.
    f.panel.tap (B::editSound).tap (B::cursorLeft).tap (B::cursorLeft);
    EXPECT_EQ (f.panel.row (0).substr (8, 4), "DRUM");

    f.panel.tap (B::enter);
    const auto map = Rom::defaultDrumMap();
    const auto tail = Rom::defaultDrumTail();
    const auto& e = f.ui.memory.editBuffer;
    EXPECT_TRUE (std::equal (map.begin(), map.end(), e.begin()));
    // The default comes from two ROM pieces, the map at byte 0 and the tail, whose byte 14 lands
    // at 191. The name is checked separately below.
    EXPECT_TRUE (std::equal (tail.begin() + 14, tail.end(), e.begin() + 191));   // after the name
    EXPECT_EQ (UnitMemory::soundName (e), "FACTORY DRUMS 00");
    EXPECT_EQ (f.ui.memory.sounds[0], tuningSound (0));
    EXPECT_EQ (f.track()[TrackSlot::playsEditBuffer], 1);
    EXPECT_EQ (f.ui.overlayCount(), 1);

    // The sound is now a drum sound: its first page shows once the message has gone.
    f.panel.wait (1500);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_EQ (f.ui.memory.pagePositions[Rom::drumTable], 0);
    EXPECT_EQ (f.panel.row (0).substr (0, 2), "N=");
}

TEST (EditSound, EnvelopeDefaultsCopyAPresetIntoTheSelectedLayers)
{
    struct Case
    {
        uint8_t layer;
        uint8_t layerBits;
        bool layer0, layer1, layer2;
    };
    const Case cases[] = {
        { 1, 0xE0, false, true, false },
        { 3, 0xA0, true, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.layer));
        EditFixture f;
        auto s = tuningSound (0);
        s[203] = static_cast<uint8_t> (c.layerBits | 3);
        f.ui.memory.sounds[0] = s;
        f.ui.memory.soundLayer = c.layer;
        // The page follows the selected layer's wave. Layer 1 would otherwise have wave 0, whose
        // group has another page table, and the cursor step would not reach the envelope action.
        if (c.layer == 1)
            f.ui.memory.sounds[0][59 + 54] = 25;    // layer 1 must show the same page
        f.panel.tap (B::editSound).tap (B::cursorLeft).tap (B::enter);
        EXPECT_EQ (f.ui.overlayCount(), 1);
        // A fatal check, because without the overlay the keys that follow would act on the sound
        // pages instead.
        ASSERT_EQ (f.panel.row (0), "E=0     P=0     ");
        EXPECT_EQ (f.panel.blinkRow (0), "0000000000100000");

        // The cursor keys stay on the preset entry.
        f.panel.tap (B::cursorLeft).tap (B::valueUp);
        EXPECT_EQ (f.panel.row (0), "E=0     P=1     ");

        f.panel.tap (B::enter);
        const auto& e = f.ui.memory.editBuffer;
        const bool layers[] = { c.layer0, c.layer1, c.layer2 };
        // Preset 1 of the fixture ROM holds the values 1 to 10 for a layer's first ten bytes. A
        // layer that was not chosen must still equal the stored sound.
        for (std::size_t l = 0; l < 3; ++l)
            for (std::size_t i = 0; i < 10; ++i)
                EXPECT_EQ (e[59 * l + i], layers[l] ? i + 1 : f.ui.memory.sounds[0][59 * l + i]) << l << " " << i;
        EXPECT_EQ (f.ui.overlayCount(), 1);    // the done message replaced the overlay
    }

    // A mode key leaves the overlay for that mode.
    EditFixture f;
    f.ui.memory.sounds[0] = tuningSound (0);
    f.panel.tap (B::editSound).tap (B::cursorLeft).tap (B::enter).tap (B::selectSound);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::selectSound);
}

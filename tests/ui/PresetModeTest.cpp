#include "ui/Ui.h"
#include "support/ExchangeRomFixture.h"
#include "support/StateBlobRanges.h"
#include "support/UiOnRom.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using Rom = test::ExchangeRomFixture;
    using B = PanelButton;
    using Tracks = std::vector<uint8_t>;

    /** Default preset n is named after the ROM's default name with characters 7 and 8 the two digits of n. */
    std::string defaultName (int n)
    {
        std::string name = test::UnitRomFixture::presetName;
        name[7] = static_cast<char> ('0' + n / 10);
        name[8] = static_cast<char> ('0' + n % 10);
        return name;
    }

    struct PresetFixture : test::UiOnRom<Rom>
    {
        PresetFixture()
        {
            panel.powerOn();
            panel.tap (B::presets);
        }

        TrackSlot& slot (int t) { return ui.memory.tracks[static_cast<std::size_t> (t)]; }
        std::string trackRow() const { return panel.row (0).substr (8); }

        /** An edit of the live preset: track 2 joins it (both track keys on track 2). */
        void addTrackTwo()
        {
            panel.tap (B::trackUp).press (B::trackUp).press (B::trackDown).release (B::trackUp).release (B::trackDown);
        }
    };
}

TEST (PresetMode, ShowsTheNumberTheTracksAndTheName)
{
    PresetFixture f;
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::presetMode);
    EXPECT_EQ (f.panel.row (0), "PRESET001-------");
    EXPECT_EQ (f.panel.blinkRow (0), "0000000010000000");
    EXPECT_EQ (f.panel.row (1), defaultName (0));
    EXPECT_EQ (f.panel.leds(), "0001");
    EXPECT_FALSE (f.ui.singleMode);

    // A track is out when it is not selected, or in MIDI modes 2 and 4 when its state is 3; with notes
    // held it shows the activity glyph, except for an out track in the modes without states.
    struct Case { const char* what; int midiMode; Tracks selected; int currentTrack; std::array<uint8_t, 9> activity; const char* row; };
    const Case cases[] = {
        { "selection", 0, { 1, 3, 8 }, 3, {}, "1-3----8" },
        { "activity on slot 0", 1, { 1, 3 }, 1, { 1 }, "\x09-\x09-----" },
        { "states", 2, { 1 }, 1, {}, "12-45678" },
        { "activity per track", 4, { 1 }, 1, { 0, 0, 1, 1 }, "1\x09\x09" "45678" },
    };
    for (const auto& c : cases)
    {
        PresetFixture g;
        g.ui.memory.globals[globalSetting::midiMode] = static_cast<uint8_t> (c.midiMode);
        g.ui.memory.presetBuffer.selectedTracks = c.selected;
        g.ui.memory.currentTrack = c.currentTrack;
        g.slot (3)[TrackSlot::blockA + trackBlock::state] = 3;
        g.ui.memory.noteActivity = c.activity;
        g.ui.selectMode (TopLevelMode::presetMode);
        EXPECT_EQ (g.trackRow(), c.row) << c.what;
        std::string blink (8, '0');
        blink[static_cast<std::size_t> (c.currentTrack - 1)] = '1';
        EXPECT_EQ (g.panel.blinkRow (0).substr (8), blink) << c.what;
    }
}

TEST (PresetMode, ValueAndCursorKeysLoadPresets)
{
    struct Case { int start; uint8_t key; int loaded; };
    const Case cases[] = {
        { 0, B::valueDown, 79 },
        { 79, B::valueUp, 0 },
        { 42, B::valueUp, 43 },
        { 75, B::cursorRight, 5 },
        { 5, B::cursorLeft, 75 },
        { 12, B::cursorLeft, 2 },
    };
    for (const auto& c : cases)
    {
        PresetFixture f;
        auto& target = f.ui.memory.presets[static_cast<std::size_t> (c.loaded)];
        target.blocks[0][1] = 33;
        target.selectedTracks = { 2, 9, 4 };    // 9 is no track of a preset
        f.ui.memory.currentPreset = c.start;
        f.ui.refreshMode();
        f.panel.tap (c.key);
        EXPECT_EQ (f.ui.memory.currentPreset, c.loaded) << c.start;
        EXPECT_EQ (f.panel.row (0).substr (0, 8), "PRESET" + RomParameters::zeroPadded (c.loaded, 2)) << c.start;
        EXPECT_EQ (f.panel.row (1), defaultName (c.loaded)) << c.start;
        EXPECT_EQ (f.slot (1)[TrackSlot::blockB + trackBlock::soundNumber], 33) << c.start;
        EXPECT_EQ (f.ui.memory.selectedTracks, (Tracks { 2, 4 })) << c.start;
        EXPECT_EQ (f.ui.memory.currentTrack, 2) << c.start;
        EXPECT_EQ (f.trackRow(), "-2-4----") << c.start;
    }

    // While a value key is held every other key is parked, its release included.
    PresetFixture f;
    f.panel.press (B::valueUp).tap (B::cursorRight).tap (B::trackUp).release (B::valueUp);
    EXPECT_EQ (f.ui.memory.currentPreset, 1);
    EXPECT_EQ (f.ui.memory.currentTrack, 1);
}

TEST (PresetMode, PresetsAgainComparesTheEditedWithTheStoredVersion)
{
    PresetFixture f;
    f.addTrackTwo();
    f.slot (2)[TrackSlot::blockB + trackBlock::volume] = 50;                                // and its volume, in effect only
    EXPECT_TRUE (f.ui.memory.presetEdited);
    EXPECT_EQ (f.trackRow(), "12------");
    EXPECT_EQ (f.panel.row (1).substr (0, 6), Rom::presetEdited);

    f.panel.tap (B::presets);                           // the stored version
    EXPECT_FALSE (f.ui.memory.presetEdited);
    EXPECT_EQ (f.ui.memory.selectedTracks, (Tracks { 1 }));
    EXPECT_EQ (f.slot (2)[TrackSlot::blockB + trackBlock::volume], 127);
    EXPECT_EQ (f.panel.row (1), defaultName (0));

    f.panel.tap (B::presets);                           // the edited one again
    EXPECT_TRUE (f.ui.memory.presetEdited);
    EXPECT_EQ (f.ui.memory.selectedTracks, (Tracks { 1, 2 }));
    EXPECT_EQ (f.slot (2)[TrackSlot::blockB + trackBlock::volume], 50);
    EXPECT_EQ (f.trackRow(), "12------");

    // Stepping away from an edited preset keeps it for the compare.
    f.panel.tap (B::valueUp).tap (B::presets);
    EXPECT_EQ (f.ui.memory.currentPreset, 1);
    EXPECT_EQ (f.slot (2)[TrackSlot::blockB + trackBlock::volume], 50);
}

TEST (PresetMode, ACompareWithNothingToCompareKeepsTheTracksThatPlay)
{
    // After a factory start the compare backup is blank, without a selected track.
    PresetFixture f;
    const auto blobBefore = f.ui.memory.saveState();
    f.panel.tap (B::presets);
    EXPECT_TRUE (f.ui.memory.presetEdited);
    EXPECT_EQ (f.ui.memory.selectedTracks, (Tracks { 1 }));
    EXPECT_EQ (f.ui.memory.presetBuffer.selectedTracks, (Tracks { 1 }));
    EXPECT_EQ (f.slot (1)[TrackSlot::layering], 1);
    EXPECT_EQ (f.trackRow(), "1-------");

    // The blank version's name, effect and track blocks (slots 9..16 as a reset leaves them) come
    // back; tracks 2..8 differ from them in block A's sound and block B's program, track 1 not.
    std::set<std::string> expected { "presetEdited", "presetBuffer.name", "presetBuffer.effect", "effectParams" };
    for (int t = 2; t <= 8; ++t)
        for (const auto* block : { ".blockA", ".blockB" })
            expected.insert ("tracks[" + std::to_string (t) + "]" + block);
    EXPECT_EQ (test::changedRanges (blobBefore, f.ui.memory.saveState()), expected);

    // Tracks a blob gives the backup that no preset can hold count as none.
    PresetFixture g;
    g.ui.memory.presetBackup.selectedTracks = { 0, 9, 200 };
    g.panel.tap (B::presets);
    EXPECT_EQ (g.ui.memory.selectedTracks, (Tracks { 1 }));
}

TEST (PresetMode, EnteringWithSelectSoundHeldKeepsTheSoundsEffect)
{
    // Track 1 plays RAM sound 0, a copy of ROM bank 1 sound 0: effect 0xE1 & 0x1F = 1, its parameters
    // are record bytes 193..202, each 98 + 7 k (mod 256). The presets carry effect program 0.
    struct Case { bool held; uint8_t program; uint8_t firstParameter; bool edited; };
    const Case cases[] = {
        { true, 1, static_cast<uint8_t> (98 + 7 * 193), true },
        { false, 0, Rom::defaultEffectParameters (0)[0], false },
    };
    for (const auto& c : cases)
    {
        test::UiOnRom<Rom> unit;
        auto& ui = unit.ui;
        auto& panel = unit.panel;
        panel.powerOn();
        if (c.held)
            panel.press (B::selectSound).tap (B::presets).release (B::selectSound);
        else
            panel.tap (B::presets);
        EXPECT_EQ (ui.currentMode, TopLevelMode::presetMode) << c.held;
        EXPECT_EQ (ui.memory.presetBuffer.effectProgram, c.program) << c.held;
        EXPECT_EQ (ui.memory.effectProgram, c.program) << c.held;
        EXPECT_EQ (ui.memory.effectParams[0], c.firstParameter) << c.held;
        EXPECT_EQ (ui.memory.presetEdited, c.edited) << c.held;
        EXPECT_EQ (ui.memory.tracks[1][TrackSlot::blockB + trackBlock::bank], 0) << c.held;   // the release did not switch the bank
    }
}

TEST (PresetStore, NameAndLocationStoreTheEditedPreset)
{
    PresetFixture f;
    f.addTrackTwo();
    f.slot (3)[TrackSlot::blockB + trackBlock::bank] = 1;                                 // track 3 plays ROM bank 1 sound 42 ...
    f.slot (3)[TrackSlot::blockB + trackBlock::soundNumber] = 42;
    f.slot (3)[TrackSlot::blockA + trackBlock::volume] = 90;                                 // ... and keeps its stored volume
    const auto storedBefore = f.ui.memory.presets[0];

    f.panel.tap (B::enter);
    EXPECT_EQ (f.panel.row (0).substr (0, 5), Rom::presetNameScreen);
    EXPECT_EQ (f.panel.row (1), defaultName (0));
    EXPECT_EQ (f.panel.cursor(), 16);

    f.panel.wait (194).tap (B::valueUp);                // held back for 195 ticks
    EXPECT_EQ (f.panel.row (1), defaultName (0));
    f.panel.wait (1).tap (B::valueUp).tap (B::cursorRight).tap (B::valueDown);
    EXPECT_EQ (f.panel.row (1), "BACDEFG00JKLMNOP");
    EXPECT_EQ (f.panel.cursor(), 17);
    f.panel.press (B::valueUp).tap (B::cursorRight).release (B::valueUp);    // value up held: 127
    EXPECT_EQ (f.ui.memory.presetBuffer.name[1], '\x7F');
    f.panel.press (B::valueDown).tap (B::cursorLeft).release (B::valueDown); // value down held: space
    EXPECT_EQ (f.panel.row (1), "B CDEFG00JKLMNOP");

    f.panel.tap (B::enter);
    EXPECT_EQ (f.panel.row (0), "LOC     TO00*   ");
    EXPECT_EQ (f.panel.row (1), "B CDEFG00JKLMNOP");
    EXPECT_EQ (f.panel.cursor(), -1);
    EXPECT_EQ (f.panel.leds(), "0002");

    f.panel.tap (B::valueUp).tap (B::valueUp);          // each target plays what is stored there
    EXPECT_EQ (f.panel.row (0), "LOC     TO02    ");
    EXPECT_EQ (f.panel.row (1), defaultName (2));
    EXPECT_EQ (f.slot (3)[TrackSlot::blockB + trackBlock::soundNumber], 2);
    f.panel.tap (B::presets);                           // the edited version again
    EXPECT_EQ (f.panel.row (0), "LOC     TO02*   ");
    EXPECT_EQ (f.panel.row (1), "B CDEFG00JKLMNOP");
    EXPECT_EQ (f.slot (3)[TrackSlot::blockB + trackBlock::soundNumber], 42);

    f.panel.tap (B::enter);
    const auto& stored = f.ui.memory.presets[2];
    EXPECT_EQ (stored.name, "B CDEFG00JKLMNOP");
    EXPECT_EQ (stored.selectedTracks, (Tracks { 1, 2 }));
    EXPECT_EQ (stored.blocks[2][0], 1);
    EXPECT_EQ (stored.blocks[2][1], 42);
    EXPECT_EQ (stored.blocks[2][3], 90);
    EXPECT_EQ (stored.blocks[1], storedBefore.blocks[1]);
    EXPECT_EQ (f.ui.memory.presets[0], storedBefore);
    EXPECT_FALSE (f.ui.memory.presetEdited);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::presetMode);
    EXPECT_EQ (f.panel.row (0).substr (0, 6), Rom::soundStored);

    f.panel.wait (1500);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_EQ (f.panel.row (0), "PRESET0212------");
    EXPECT_EQ (f.panel.row (1), "B CDEFG00JKLMNOP");
}

TEST (PresetStore, KeysWaitForTheHoldTimeButEnterStoresAtOnce)
{
    // Edited, or not from preset mode: 195 ticks; an unedited preset asks first: yes 225, no 235.
    struct Case { const char* what; bool edited; bool fromPresetMode; int answer; int hold; };
    const Case cases[] = {
        { "edited", true, true, -1, 195 },
        { "not from preset mode", false, false, -1, 195 },
        { "unedited, yes", false, true, B::valueUp, 225 },
        { "unedited, no", false, true, B::valueDown, 235 },
    };
    for (const auto& c : cases)
    {
        PresetFixture f;
        f.ui.memory.presetEdited = c.edited;
        if (c.fromPresetMode)
            f.panel.tap (B::enter);
        else
            f.ui.storeRequestHandler (f.ui, false);
        if (c.answer >= 0)
        {
            EXPECT_EQ (f.panel.row (0).substr (0, 5), Rom::presetQuestion) << c.what;
            f.panel.tap (c.answer);
        }
        EXPECT_EQ (f.panel.row (0).substr (0, 5), Rom::presetNameScreen) << c.what;
        EXPECT_TRUE (f.ui.memory.presetEdited) << c.what;
        const auto opened = f.panel.row (1);    // "no" brings back the never-filled backup, a blank name

        f.panel.wait (c.hold - 1).tap (B::valueUp);
        EXPECT_EQ (f.panel.row (1), opened) << c.what;
        f.panel.wait (1).tap (B::valueUp);
        EXPECT_EQ (f.panel.row (1), "B" + defaultName (0).substr (1)) << c.what;
    }

    // A second ENTER within the hold time stores into the current number without asking where.
    PresetFixture f;
    f.panel.tap (B::valueUp).tap (B::valueUp).tap (B::valueUp);
    f.addTrackTwo();
    f.panel.tap (B::enter).wait (194).tap (B::enter);
    EXPECT_EQ (f.ui.memory.presets[3].selectedTracks, (Tracks { 1, 2 }));
    EXPECT_EQ (f.ui.memory.presets[3].name, defaultName (3));
    EXPECT_EQ (f.ui.overlayCount(), 1);                 // only the message
    EXPECT_EQ (f.panel.row (0).substr (0, 6), Rom::soundStored);
    EXPECT_EQ (f.panel.cursor(), -1);
}

TEST (PresetStore, AfterACompareTheNameScreenAsksWhichVersionToStore)
{
    struct Case { uint8_t answer; Tracks stored; };
    const Case cases[] = {
        { B::valueUp, { 1 } },          // yes: the stored version that plays
        { B::valueDown, { 1, 2 } },     // no: the edited one
    };
    for (const auto& c : cases)
    {
        PresetFixture f;
        f.addTrackTwo();
        f.panel.tap (B::enter).wait (195).tap (B::presets);    // the stored version plays
        EXPECT_FALSE (f.ui.memory.presetEdited);
        f.panel.tap (B::cursorRight).tap (B::enter);            // touched, so ENTER asks
        EXPECT_EQ (f.panel.row (0).substr (0, 5), Rom::presetQuestion);
        f.panel.tap (c.answer);
        EXPECT_EQ (f.panel.row (0), "LOC     TO00*   ");
        EXPECT_TRUE (f.ui.memory.presetEdited);
        f.panel.tap (B::enter);
        EXPECT_EQ (f.ui.memory.presets[0].selectedTracks, c.stored);
    }

    // An untouched name opens the location at once.
    PresetFixture f;
    f.addTrackTwo();
    f.panel.tap (B::enter).wait (195).tap (B::enter);
    EXPECT_EQ (f.panel.row (0), "LOC     TO00*   ");
}

TEST (PresetStore, ModeKeysLeaveWithoutStoring)
{
    for (const bool fromLocation : { false, true })
    {
        PresetFixture f;
        f.addTrackTwo();
        const auto presets = f.ui.memory.presets;
        f.panel.tap (B::enter).wait (195);
        if (fromLocation)
            f.panel.tap (B::enter).tap (B::trackUp);
        EXPECT_EQ (f.ui.memory.currentTrack, 2) << fromLocation;   // no track steps before a target is chosen
        f.panel.tap (B::selectSound);
        EXPECT_EQ (f.ui.currentMode, TopLevelMode::selectSound) << fromLocation;
        EXPECT_EQ (f.ui.overlayCount(), 0) << fromLocation;
        EXPECT_EQ (f.panel.cursor(), -1) << fromLocation;
        EXPECT_EQ (f.ui.memory.presets, presets) << fromLocation;
    }
}

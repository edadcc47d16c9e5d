// A unit powered on with a state it saved comes back sounding as it did: the same tracks play
// together, the edit buffer plays on the track that played it, the live effect stays, and the
// unit returns to the mode it was in. A state without the resume values (as written before
// they existed) starts in sound selection, as the unit does at power-on.
#include "ui/Ui.h"
#include "support/EffectsModeRomFixture.h"
#include "support/StateBlobRanges.h"
#include "support/UiOnRom.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using B = PanelButton;
    using Names = std::set<std::string>;
    using Tracks = std::vector<uint8_t>;

    constexpr std::size_t glide = 191;

    /** A layered sound on the first sound-editing page ("GLD=nn  LEV=nnn") with effect program 0, told apart by its glide. */
    SoundRecord layeredSound (int number)
    {
        SoundRecord s {};
        s[10] = 100;
        s[54] = 5;
        s[glide] = static_cast<uint8_t> (20 + number % 50);
        s[203] = 0xE0;
        return s;
    }

    struct Unit : test::UiOnRom<test::EffectsModeRomFixture>
    {

        void powerOn (std::span<const uint8_t> blob = {})
        {
            panel.powerOn (blob);
            if (blob.empty())
                for (int n = 0; n < ramSoundCount; ++n)
                    ui.memory.sounds[static_cast<std::size_t> (n)] = layeredSound (n);
        }

        const TrackSlot& slot (int t) const { return ui.memory.tracks[static_cast<std::size_t> (t)]; }

        /** The slots (0..16) that play the edit buffer. */
        Tracks editPlayers() const
        {
            Tracks players;
            for (int t = 0; t < trackSlotsInMemory; ++t)
                if (slot (t)[TrackSlot::playsEditBuffer] != 0)
                    players.push_back (static_cast<uint8_t> (t));
            return players;
        }

        /** In preset play, tracks 2 and 3 join the live preset (both track keys on each): tracks 1-3 play, track 3 current. */
        Unit& threeTracksInPresetPlay()
        {
            panel.tap (B::presets);
            for (int i = 0; i < 2; ++i)
                panel.tap (B::trackUp).press (B::trackUp).press (B::trackDown).release (B::trackUp).release (B::trackDown);
            return *this;
        }

        /** EDIT SOUND and the glide one step up. */
        Unit& editSound()
        {
            panel.tap (B::editSound).tap (B::valueUp);
            return *this;
        }

        /** EFFECTS and parameter 0 one step up. */
        Unit& editEffect()
        {
            panel.tap (B::effects).tap (B::cursorRight).tap (B::valueUp);
            return *this;
        }

    };
}

TEST (UiRestore, ASavedUnitResumesTheSoundingStateAndModeItWasSavedIn)
{
    struct Case
    {
        const char* path;
        std::function<void (Unit&)> steps;     ///< from factory memory with layered RAM sounds
        int mode;
        Tracks selected;
        Tracks editPlayers;
    };

    const Case cases[] = {
        { "three tracks in preset play, track 3's sound edited, an effect parameter changed",
          [] (Unit& u) { u.threeTracksInPresetPlay().editSound().editEffect(); },
          5, { 1, 2, 3 }, { 3 } },
        { "three tracks in preset play, track 3's sound edited",
          [] (Unit& u) { u.threeTracksInPresetPlay().editSound(); },
          1, { 1, 2, 3 }, { 3 } },
        { "an edit compared with the stored sound (EDIT SOUND again)",
          [] (Unit& u) { u.editSound().panel.tap (B::editSound); },
          1, { 1 }, {} },
        { "an effect changed from sound selection",
          [] (Unit& u) { u.panel.tap (B::trackUp); u.editEffect(); },
          5, { 2 }, { 2 } },
        { "track 2 switched off by both track keys in MIDI mode 2, track 3's sound edited",
          [] (Unit& u) {
              // Stepping on to track 3 takes track 2 out of the layering.
              u.ui.memory.globals[globalSetting::midiMode] = 2;
              u.panel.tap (B::presets).tap (B::trackUp).press (B::trackUp).press (B::trackDown).release (B::trackUp).release (B::trackDown);
              u.panel.tap (B::trackUp);
              ASSERT_EQ (u.slot (2)[TrackSlot::layering], 0);
              u.editSound();
          },
          1, { 1 }, { 3 } },
        { "the compare backup holds track 3 playing its edit, another preset loaded",
          [] (Unit& u) { u.threeTracksInPresetPlay().editSound().panel.tap (B::presets).tap (B::valueUp); },
          3, { 1 }, { 11 } },
        { "system mode after an edit",
          [] (Unit& u) { u.editSound().panel.tap (B::system); },
          4, { 1 }, { 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        Unit saver;
        saver.powerOn();
        c.steps (saver);
        ASSERT_EQ (saver.ui.currentMode, c.mode);
        ASSERT_EQ (saver.ui.memory.selectedTracks, c.selected);
        ASSERT_EQ (saver.editPlayers(), c.editPlayers);
        const auto saved = saver.ui.saveState();

        // Everything the engine is given comes from the saved fields (slot byte 35 through its
        // named value), so a restored unit that saves the same blob gives the engine the same:
        // already while the power-on screens run (a long greeting outlasts the unit thread's
        // first 7000 ticks), and after them.
        Unit restored;
        restored.ui.powerOn (saved);
        for (const int ticks : { 0, test::PanelScript::startUpTicks })
        {
            restored.panel.wait (ticks);
            EXPECT_EQ (restored.ui.startingUp, ticks == 0);
            EXPECT_EQ (test::changedRanges (saved, restored.ui.saveState()), Names {});
            for (int t = 0; t < trackSlotsInMemory; ++t)
                EXPECT_EQ (restored.slot (t).bytes, saver.slot (t).bytes) << "slot " << t;
            EXPECT_EQ (restored.ui.memory.selectedTracks, c.selected);
            EXPECT_TRUE (restored.ui.memory.editBuffer == saver.ui.memory.editBuffer);
            EXPECT_EQ (restored.ui.memory.effectProgram, saver.ui.memory.effectProgram);
            EXPECT_EQ (restored.ui.memory.effectParams, saver.ui.memory.effectParams);
        }

        EXPECT_EQ (restored.ui.currentMode, saver.ui.currentMode);
        EXPECT_EQ (restored.ui.baseMode, saver.ui.baseMode);
        EXPECT_EQ (restored.ui.singleMode, saver.ui.singleMode);
        EXPECT_EQ (restored.panel.leds(), saver.panel.leds());
        EXPECT_EQ (restored.panel.row (0), saver.panel.row (0));
        EXPECT_EQ (restored.panel.row (1), saver.panel.row (1));

        // The values say where to go once; a restart from the memory alone starts afresh.
        for (const auto* key : { resumeValue::mode, resumeValue::soundEdit, resumeValue::layering })
            EXPECT_EQ (restored.ui.memory.namedValues.count (key), 0u) << key;
    }
}

TEST (UiRestore, AResumedEditGoesOnAndEndsAsAnyEdit)
{
    Unit saver;
    saver.powerOn();
    saver.threeTracksInPresetPlay().editSound();
    const auto stored = saver.ui.memory.sounds[2];

    Unit u;
    u.powerOn (saver.ui.saveState());
    EXPECT_EQ (u.panel.leds(), "0020");

    // The next step lands on the edit, not on a fresh copy.
    u.panel.tap (B::valueUp);
    EXPECT_EQ (u.ui.memory.editBuffer[glide], stored[glide] + 2);
    EXPECT_EQ (u.ui.memory.sounds[2][glide], stored[glide]);

    // EDIT SOUND compares: the stored sound, then the edit again.
    u.panel.tap (B::editSound);
    EXPECT_EQ (u.editPlayers(), Tracks {});
    EXPECT_EQ (u.ui.memory.soundForTrack (3)[glide], stored[glide]);
    u.panel.tap (B::editSound);
    EXPECT_EQ (u.editPlayers(), Tracks { 3 });
    EXPECT_EQ (u.ui.memory.soundForTrack (3)[glide], stored[glide] + 2);

    // Sound selection ends it and takes the track alone.
    u.panel.tap (B::selectSound);
    EXPECT_EQ (u.editPlayers(), Tracks {});
    EXPECT_EQ (u.ui.memory.selectedTracks, Tracks { 3 });
    EXPECT_EQ (u.panel.leds(), "0100");
}

TEST (UiRestore, AStateWithoutResumeValuesStartsInSoundSelection)
{
    // The memory's blob alone is the format written before the resume values existed.
    Unit saver;
    saver.powerOn();
    saver.threeTracksInPresetPlay().editSound().editEffect();
    ASSERT_NE (saver.ui.memory.effectParams, (std::array<uint8_t, effectParameterCount> {}));
    const auto oldFormat = saver.ui.memory.saveState();

    Unit u;
    u.powerOn (oldFormat);
    EXPECT_EQ (u.ui.currentMode, TopLevelMode::selectSound);
    EXPECT_TRUE (u.ui.singleMode);
    EXPECT_EQ (u.ui.memory.currentTrack, 3);
    EXPECT_EQ (u.ui.memory.selectedTracks, Tracks { 3 });
    EXPECT_EQ (u.editPlayers(), Tracks {});
    EXPECT_FALSE (u.ui.memory.soundEdited);
    EXPECT_TRUE (u.ui.memory.editBuffer == saver.ui.memory.editBuffer);
    EXPECT_EQ (u.ui.memory.effectParams, (std::array<uint8_t, effectParameterCount> {}));   // the stored sound's
    EXPECT_EQ (u.panel.leds(), "0100");

    // The service restart keeps the memory only, and so starts in sound selection too.
    saver.panel.tap (B::system).wait (1000).press (B::system).tap (B::valueUp).release (B::system);
    saver.panel.wait (test::PanelScript::startUpTicks);
    EXPECT_EQ (saver.ui.currentMode, TopLevelMode::selectSound);
    EXPECT_EQ (saver.editPlayers(), Tracks {});
    EXPECT_EQ (saver.ui.memory.selectedTracks, Tracks { 3 });
}

TEST (UiRestore, ResumeValuesAUnitCannotHonourFallBackAndKeepTheEditOnItsTrack)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> mode, soundEdit, layering;
        int currentMode;
        Tracks editPlayers;
        int layeringOfSlot1;
    };

    // Saved with track 1 current and every slot claiming the edit buffer.
    const std::vector<uint8_t> allOn (trackSlotsInMemory, 1);
    const Case cases[] = {
        { "edit of track 1, going on", { 1, 1, 1 }, { 1, 1 }, allOn, 1, { 1, 9 }, 1 },
        { "edit of track 3, not the current track", { 1, 1, 1 }, { 3, 1 }, allOn, 1, { 3, 11 }, 1 },
        { "no such edited track", { 1, 1, 1 }, { 12, 1 }, allOn, 1, {}, 1 },
        { "edit value cut short", { 1, 1, 1 }, { 1 }, allOn, 1, {}, 1 },
        { "no such mode", { 9, 0, 1 }, { 1, 1 }, allOn, 0, {}, 1 },
        { "a transient base mode", { 5, 5, 1 }, { 1, 1 }, allOn, 0, {}, 1 },
        { "no such base mode", { 5, 200, 1 }, { 1, 1 }, allOn, 0, {}, 1 },
        { "mode value cut short", { 1, 1 }, { 1, 1 }, allOn, 0, {}, 1 },
        { "layering of the wrong length", { 1, 1, 1 }, { 1, 1 }, { 0, 0, 0 }, 1, { 1, 9 }, 1 },
        { "layering off", { 1, 1, 1 }, { 1, 1 }, std::vector<uint8_t> (trackSlotsInMemory, 0), 1, { 1, 9 }, 0 },
    };

    constexpr uint8_t editedGlide = 90;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Unit saver;
        saver.powerOn();
        saver.ui.memory.editBuffer = layeredSound (0);
        saver.ui.memory.editBuffer[glide] = editedGlide;
        for (auto& slot : saver.ui.memory.tracks)
            slot[TrackSlot::playsEditBuffer] = 1;
        saver.ui.memory.soundEdited = true;
        saver.ui.memory.namedValues = { { resumeValue::mode, c.mode }, { resumeValue::soundEdit, c.soundEdit },
                                        { resumeValue::layering, c.layering } };

        Unit u;
        u.powerOn (saver.ui.memory.saveState());
        const bool trackOnePlaysTheEdit = ! c.editPlayers.empty() && c.editPlayers.front() == 1;
        EXPECT_EQ (u.ui.currentMode, c.currentMode);
        EXPECT_EQ (u.editPlayers(), c.editPlayers);
        EXPECT_EQ (u.ui.memory.soundEdited, trackOnePlaysTheEdit);
        EXPECT_EQ (u.slot (1)[TrackSlot::layering], c.layeringOfSlot1);

        // An edit on track 1 goes on with the edit it plays (its backup still plays it too), or
        // starts afresh from its own sound, which no other slot then plays.
        if (u.ui.currentMode != 1)
            u.panel.tap (B::editSound);
        u.panel.tap (B::valueUp);
        EXPECT_EQ (u.editPlayers(), trackOnePlaysTheEdit ? c.editPlayers : Tracks { 1 });
        EXPECT_EQ (u.ui.memory.editBuffer[glide], (trackOnePlaysTheEdit ? editedGlide : layeredSound (0)[glide]) + 1);
    }
}

// The sound edit state through the panel: whatever changes the current track or its sound ends
// the edit, so an edit always lands in the edit buffer, filled from the sound then playing, and
// only the track being edited ever plays that buffer.
#include "ui/Ui.h"
#include "support/StateBlobRanges.h"
#include "support/TrackRomFixture.h"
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

    constexpr std::size_t glide = 191;

    /**
        A layered sound on the first sound-editing page ("GLD=nn  LEV=nnn", wave group 0), named
        by its first two bytes: bank (0x11 RAM, 0x22 ROM bank 1) and number. No two are equal.
    */
    SoundRecord taggedSound (uint8_t bank, int number)
    {
        SoundRecord s {};
        s[0] = bank;
        s[1] = static_cast<uint8_t> (number);
        s[10] = 100;
        s[54] = 5;
        s[glide] = static_cast<uint8_t> (20 + number % 50);
        s[203] = 0xE0;
        return s;
    }

    /** What an edit of one step up on the glide makes of a sound. */
    SoundRecord editedOnce (SoundRecord s)
    {
        s[glide] = static_cast<uint8_t> (s[glide] + 1);
        return s;
    }

    /** A short name for a sound of taggedSound, with its glide and whether it is exactly what it claims. */
    std::string describe (const SoundRecord& s)
    {
        const bool tagged = s == taggedSound (s[0], s[1]) || s == editedOnce (taggedSound (s[0], s[1]));
        return (s[0] == 0x11 ? "RAM " : s[0] == 0x22 ? "ROM1 " : "? ") + std::to_string (s[1]) + " glide "
             + std::to_string (s[glide]) + (tagged ? "" : " (other bytes changed)");
    }

    /** The first sound of a bank that differs from the bank before, -1 when none does. */
    template <std::size_t n>
    int firstChangedSound (const std::array<SoundRecord, n>& now, const std::array<SoundRecord, n>& before)
    {
        for (std::size_t i = 0; i < n; ++i)
            if (now[i] != before[i])
                return static_cast<int> (i);
        return -1;
    }


    struct EditStateFixture : test::UiOnRom<test::TrackRomFixture>
    {
        EditStateFixture()
        {
            panel.powerOn();
            for (int n = 0; n < ramSoundCount; ++n)
            {
                ui.memory.sounds[static_cast<std::size_t> (n)] = taggedSound (0x11, n);
                ui.memory.romBank1[static_cast<std::size_t> (n)] = taggedSound (0x22, n);
            }
            ui.loadEffectSettings (ui.memory.soundForTrack (ui.memory.currentTrack));
            ramBefore = ui.memory.sounds;
            romBank1Before = ui.memory.romBank1;
            romBank2Before = ui.memory.romBank2;
            blobBefore = ui.memory.saveState();
        }

        const TrackSlot& slot (int t) const { return ui.memory.tracks[static_cast<std::size_t> (t)]; }

        /** EDIT SOUND and one step up of the glide. */
        EditStateFixture& editSound()
        {
            panel.tap (B::editSound).tap (B::valueUp);
            return *this;
        }

        /**
            The edit landed in the edit buffer, as a fresh copy of `original` (the sound the current
            track plays when stored) edited once, and only the current track plays that buffer;
            no stored sound, RAM or ROM bank, changed.
        */
        void expectEditOf (const SoundRecord& original) const
        {
            const auto& memory = ui.memory;
            EXPECT_EQ (firstChangedSound (memory.sounds, ramBefore), -1);
            EXPECT_EQ (firstChangedSound (memory.romBank1, romBank1Before), -1);
            EXPECT_EQ (firstChangedSound (memory.romBank2, romBank2Before), -1);
            EXPECT_EQ (describe (memory.editBuffer), describe (editedOnce (original)));
            EXPECT_TRUE (memory.editBuffer == editedOnce (original));
            EXPECT_TRUE (memory.soundEdited);
            for (int t = 0; t < trackSlotsInMemory; ++t)
                EXPECT_EQ (slot (t)[TrackSlot::playsEditBuffer], t == memory.currentTrack ? 1 : 0) << "track " << t;
        }

        Names changedInBlob() const { return test::changedRanges (blobBefore, ui.memory.saveState()); }

        std::array<SoundRecord, ramSoundCount> ramBefore {};
        std::array<SoundRecord, romBank1SoundCount> romBank1Before {};
        std::array<SoundRecord, romBank2SoundCount> romBank2Before {};
        std::vector<uint8_t> blobBefore;
    };
}

TEST (UiSoundEdit, ChangingTheSoundOrTheTrackBetweenEditsStartsAFreshEdit)
{
    struct Case
    {
        const char* path;
        std::function<void (EditStateFixture&)> change;    ///< after a first edit of track 1's RAM sound 0
        int track;                                         ///< the current track afterwards
        SoundRecord playing;                               ///< the stored sound it then plays
        Names blobChanges;                                 ///< besides the edit and the edit pages' memory
    };

    // What else each path changes on purpose: the track's new sound in both blocks and the
    // preset marked edited; the track pages' remembered entries (a new named value) and sub-page;
    // in preset play the preset's effect, and for the store, the backup of the live preset
    // (tracks 9..16; slot 9 equals track 1 as a reset leaves it) and the target number.

    const Case cases[] = {
        { "EDIT TRACK sound number",
          [] (EditStateFixture& f) {
              f.panel.tap (B::editTrack).tap (B::cursorRight).tap (B::cursorRight).tap (B::valueUp);
          },
          1, taggedSound (0x11, 1),
          { "tracks[1].blockA", "tracks[1].blockB", "presetEdited", "namedValues.count", "namedValues[editTrackEntries]" } },

        { "EDIT TRACK bank",
          [] (EditStateFixture& f) {
              f.panel.tap (B::editTrack).press (B::page).tap (B::valueUp).tap (B::valueUp).release (B::page);
              f.panel.tap (B::valueUp);
          },
          1, taggedSound (0x22, 0),
          { "tracks[1].blockA", "tracks[1].blockB", "presetEdited", "trackSubPage", "namedValues.count",
            "namedValues[editTrackEntries]" } },

        { "track key in preset play",
          [] (EditStateFixture& f) { f.panel.tap (B::presets).tap (B::trackUp); },
          2, taggedSound (0x11, 1),
          { "currentTrack", "effectParams" } },

        { "track key on the preset location screen",
          [] (EditStateFixture& f) {
              // Store the preset (its stored version: yes), choose target 1, compare back to the
              // edited version (track 1 plays the edit again), then step the track.
              f.panel.tap (B::presets).tap (B::enter).tap (B::valueUp);
              f.panel.wait (225).tap (B::enter).tap (B::valueUp).tap (B::presets).tap (B::trackUp);
          },
          2, taggedSound (0x11, 1),
          { "currentTrack", "currentPreset", "presetEdited", "effectParams",
            "presetBackup.name", "presetBackup.selectedTracks", "presetBackup.effect",
            "tracks[10].blockA", "tracks[10].blockB",
            "tracks[11].blockA", "tracks[11].blockB", "tracks[12].blockA", "tracks[12].blockB",
            "tracks[13].blockA", "tracks[13].blockB", "tracks[14].blockA", "tracks[14].blockB",
            "tracks[15].blockA", "tracks[15].blockB", "tracks[16].blockA", "tracks[16].blockB" } },

        { "program change on the current track's channel",
          [] (EditStateFixture& f) { f.panel.midiIn ({ 0xC0, 2 }); },
          1, taggedSound (0x11, 2),
          { "tracks[1].blockA", "tracks[1].blockB", "presetEdited" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EditStateFixture f;
        f.ui.memory.globals[globalSetting::midiMode] = 2;     // tracks on their own channels: track 1 on channel 0
        f.blobBefore = f.ui.memory.saveState();

        f.editSound();
        c.change (f);
        f.editSound();

        EXPECT_EQ (f.ui.memory.currentTrack, c.track);
        f.expectEditOf (c.playing);

        // The edit, and where the sound pages were left.
        auto expected = c.blobChanges;
        expected.insert ({ "editBuffer", "soundEdited", "tracks[" + std::to_string (c.track) + "].playsEditBuffer",
                           "pagePositions", "entryPositions", "wavePageTable" });
        EXPECT_EQ (f.changedInBlob(), expected);
    }
}

TEST (UiSoundEdit, NoTrackPlaysAnEditOfAnotherTracksSound)
{
    // Track 1's sound is edited, EDIT TRACK steps to track 2, and its sound is edited.
    EditStateFixture f;
    f.editSound();
    f.panel.tap (B::editTrack).tap (B::trackUp);
    EXPECT_EQ (f.slot (1)[TrackSlot::playsEditBuffer], 0);
    f.editSound();

    EXPECT_EQ (f.ui.memory.currentTrack, 2);
    EXPECT_EQ (describe (f.ui.memory.soundForTrack (1)), describe (taggedSound (0x11, 0)));
    f.expectEditOf (taggedSound (0x11, 1));
    EXPECT_EQ (f.changedInBlob(), (Names { "editBuffer", "soundEdited", "tracks[2].playsEditBuffer", "currentTrack",
                                           "selectedTracks", "pagePositions", "entryPositions", "wavePageTable",
                                           "namedValues.count", "namedValues[editTrackEntries]" }));

    // EDIT SOUND again after the step compares with nothing of track 1's: the new track plays a
    // copy of its own sound, and the edit LED says it is being edited.
    EditStateFixture g;
    g.editSound();
    g.panel.tap (B::editTrack).tap (B::trackUp).tap (B::editSound).tap (B::editSound);
    EXPECT_EQ (describe (g.ui.memory.soundForTrack (2)), describe (taggedSound (0x11, 1)));
    EXPECT_EQ (describe (g.ui.memory.soundForTrack (1)), describe (taggedSound (0x11, 0)));
    EXPECT_EQ (g.panel.leds(), "0020");
    g.panel.tap (B::valueUp);
    g.expectEditOf (taggedSound (0x11, 1));
}

/*
 * Drives the select-sound mode through the panel as a player would, with key taps, MIDI input and
 * waiting, and compares the LCD rows, LEDs and cursor with the sound and track memory behind them.
 * SelectFixture powers the unit on, fills a few sound locations with recognisable records and
 * enters the mode, so each test begins on the same screen. The first tests cover choosing a sound
 * and a track, the last three the store flow, where the time between key presses decides which way
 * it goes.
 */
#include "ui/Ui.h"
#include "support/ExchangeRomFixture.h"
#include "support/UiOnRom.h"

#include <gtest/gtest.h>

#include <string>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using Rom = test::ExchangeRomFixture;
    using B = PanelButton;

    // The fill byte makes each record differ in more than its name, so comparing whole records
    // shows which one was stored. The flags and the name go in after the fill, which would
    // overwrite them.
    SoundRecord namedSound (const char* name, uint8_t fill)
    {
        SoundRecord s {};
        s.fill (fill);
        s[soundRecord::flagsOffset] = 0xE1;
        test::packSoundName (name, s.data() + soundRecord::nameOffset);
        return s;
    }

    struct SelectFixture : test::UiOnRom<Rom>
    {
        // The sounds are in memory before selectMode runs, so the first screen drawn already shows
        // their names. The RAM and ROM arrays share one numbering on the panel: number 85 shows
        // romBank2[5].
        SelectFixture()
        {
            panel.powerOn();
            auto& m = ui.memory;
            m.sounds[0] = namedSound ("RAM SOUND ZERO  ", 0x11);
            m.sounds[1] = namedSound ("RAM SOUND ONE   ", 0x22);
            m.sounds[7] = namedSound ("RAM SOUND SEVEN ", 0x33);
            m.sounds[12] = namedSound ("RAM SOUND TWELVE", 0x44);
            m.sounds[15] = namedSound ("RAM FIFTEEN     ", 0x55);
            m.romBank1[0] = namedSound ("ROM ONE ZERO    ", 0x66);
            m.romBank1[12] = namedSound ("ROM ONE TWELVE  ", 0x77);
            m.romBank2[5] = namedSound ("ROM TWO FIVE    ", 0x88);
            m.romBank2[19] = namedSound ("ROM TWO LAST    ", 0x99);
            ui.selectMode (TopLevelMode::selectSound);
        }

        // currentTrack counts from 1 and indexes the array directly, so the track shown as Trk1 is
        // tracks[1].
        const TrackSlot& track() const { return ui.memory.tracks[static_cast<std::size_t> (ui.memory.currentTrack)]; }
        int bank() const { return track()[TrackSlot::blockB + trackBlock::bank]; }
        int number() const { return track()[TrackSlot::blockB + trackBlock::soundNumber]; }
    };
}

TEST (SelectSound, ShowsTheTrackLocationAndName)
{
    SelectFixture f;
    EXPECT_EQ (f.panel.row (0), "RAM  00 Trk1 ON ");
    EXPECT_EQ (f.panel.row (1), "RAM SOUND ZERO  ");
    EXPECT_EQ (f.panel.leds(), "0100");
    EXPECT_EQ (f.panel.cursor(), -1);

    // State 2 with no forwarding shows the track's MIDI channel instead of the name.
    f.ui.memory.tracks[1][TrackSlot::blockA + trackBlock::state] = 2;
    f.ui.memory.tracks[1][TrackSlot::blockA + trackBlock::channel] = 4;
    // The memory was changed directly and not by a key, so the screen has to be redrawn before it
    // is read. The channel is stored from 0 and shown from 1, so 4 appears as CH5.
    f.ui.refreshMode();
    EXPECT_EQ (f.panel.row (1), "CH5             ");
    f.ui.memory.tracks[1][TrackSlot::blockA + trackBlock::state] = 3;
    f.ui.refreshMode();
    EXPECT_EQ (f.panel.row (0), "RAM  00 Trk1 OFF");
}

// Single steps carry from one bank into the other, but steps of ten wrap within the bank: 5 - 10
// becomes 95 with the bank unchanged. The display names ROM2 for the high numbers, and PAGE leaves
// 85 where it is.
TEST (SelectSound, StepsNumberAndBank)
{
    struct Case { const char* what; int startBank, startNumber; uint8_t key; int bank, number; const char* row0; };
    const Case cases[] = {
        { "value up", 0, 0, B::valueUp, 0, 1, "RAM  01 Trk1 ON " },
        { "value up from 99 wraps into the other bank", 0, 99, B::valueUp, 1, 0, "ROM1 00 Trk1 ON " },
        { "value down from 0", 1, 0, B::valueDown, 0, 99, "ROM2 99 Trk1 ON " },
        { "cursor right steps the tens", 0, 5, B::cursorRight, 0, 15, "RAM  15 Trk1 ON " },
        { "cursor left from 0x wraps to 9x", 0, 5, B::cursorLeft, 0, 95, "ROM2 95 Trk1 ON " },
        { "page switches the bank", 0, 12, B::page, 1, 12, "ROM1 12 Trk1 ON " },
        { "page keeps ROM bank 2", 0, 85, B::page, 0, 85, "ROM2 85 Trk1 ON " },
    };
    for (const auto& c : cases)
    {
        SelectFixture f;
        f.ui.assignSound (c.startBank, c.startNumber);
        f.ui.refreshMode();
        f.panel.tap (c.key);
        EXPECT_EQ (f.bank(), c.bank) << c.what;
        EXPECT_EQ (f.number(), c.number) << c.what;
        EXPECT_EQ (f.panel.row (0), c.row0) << c.what;
    }

    SelectFixture f;
    f.panel.tap (B::valueUp);
    EXPECT_EQ (f.panel.row (1), "RAM SOUND ONE   ");
}

// The switch happens when SELECT SOUND is released, because until then the key may still become
// part of a combination.
TEST (SelectSound, SelectSoundAloneSwitchesBetweenRamAndRomBankOne)
{
    SelectFixture f;
    f.ui.assignSound (0, 12);
    f.panel.tap (B::selectSound);
    EXPECT_EQ (f.bank(), 1);
    EXPECT_EQ (f.panel.row (1), "ROM ONE TWELVE  ");
    f.panel.tap (B::selectSound);
    EXPECT_EQ (f.bank(), 0);

    f.ui.assignSound (0, 85);
    f.ui.refreshMode();
    f.panel.tap (B::selectSound);
    EXPECT_EQ (f.bank(), 0);
    // A number in ROM bank 2 does not switch: 85 stays and shows romBank2[5].
    EXPECT_EQ (f.panel.row (1), "ROM TWO FIVE    ");

    // Combined with EFFECTS it picks ROM bank 1, and the release no longer switches.
    f.ui.assignSound (0, 12);
    f.panel.press (B::selectSound).tap (B::effects).release (B::selectSound);
    // If the release switched as well, the bank would be back at 0 here.
    EXPECT_EQ (f.bank(), 1);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::selectSound);
}

TEST (SelectSound, TrackKeysChangeTheTrackAndTogetherToggleItsState)
{
    SelectFixture f;
    f.panel.tap (B::trackUp);
    EXPECT_EQ (f.ui.memory.currentTrack, 2);
    EXPECT_EQ (f.panel.row (0).substr (8, 4), "Trk2");
    EXPECT_EQ (f.ui.memory.selectedTracks, (std::vector<uint8_t> { 2 }));
    // Two steps down from track 2 go to 1 and then wrap to 8.
    f.panel.tap (B::trackDown).tap (B::trackDown);
    EXPECT_EQ (f.ui.memory.currentTrack, 8);

    f.ui.memory.globals[globalSetting::midiMode] = 2;
    // Cleared first, so the check below proves that toggling the state is what marks the preset as
    // edited.
    f.ui.memory.presetEdited = false;
    // With both keys down the state toggles, and neither release steps the track, which is why it
    // is still 8.
    f.panel.press (B::trackUp).press (B::trackDown).release (B::trackUp).release (B::trackDown);
    EXPECT_EQ (f.ui.memory.currentTrack, 8);
    EXPECT_TRUE (f.ui.memory.presetEdited);
    EXPECT_EQ (f.track()[TrackSlot::blockA + trackBlock::state], 3);
    EXPECT_EQ (f.track()[TrackSlot::blockB + trackBlock::state], 3);
    EXPECT_EQ (f.panel.row (0), "RAM  07 Trk8 OFF");

    f.ui.memory.globals[globalSetting::midiMode] = 0;
    f.panel.press (B::trackDown).press (B::trackUp).release (B::trackDown).release (B::trackUp);
    EXPECT_EQ (f.track()[TrackSlot::blockA + trackBlock::state], 3);                               // the state toggles only in MIDI mode 2
    // Stepping up from 8 wraps to 1, which also shows that the combination in MIDI mode 0 left the
    // track at 8.
    f.panel.tap (B::trackUp);
    EXPECT_EQ (f.ui.memory.currentTrack, 1);                   // a plain release steps again
}

// Held notes are counted, and while the count is above zero a special character replaces the track
// digit in column 11. Two notes on and one off leave 1.
TEST (SelectSound, NoteActivityShowsOnTheTrackDigit)
{
    SelectFixture f;
    f.panel.midiIn ({ 0x90, 60, 100 }).midiIn ({ 0x90, 62, 100 }).midiIn ({ 0x80, 60, 0 });
    EXPECT_EQ (f.ui.memory.noteActivity[0], 1);
    EXPECT_EQ (f.panel.row (0)[11], '\x09');
    // A note-on with velocity 0 counts as a note-off. The second release of the same note must not
    // take the count below 0.
    f.panel.midiIn ({ 0x90, 62, 0 }).midiIn ({ 0x80, 62, 0 });
    EXPECT_EQ (f.ui.memory.noteActivity[0], 0);
    EXPECT_EQ (f.panel.row (0)[11], '1');
}

// Follows the whole flow: the question, the name, the location, the write and the message.
// Answering yes first copies the track's sound into the edit buffer.
TEST (SelectSound, StoreFlowWritesTheEditBufferIntoARamSound)
{
    SelectFixture f;
    f.panel.tap (B::enter);
    EXPECT_EQ (f.panel.row (0).substr (0, 6), Rom::storeQuestion);

    f.panel.tap (B::valueUp);                                   // yes: take the track's sound
    EXPECT_EQ (f.panel.row (0).substr (0, 4), Rom::saveName);
    EXPECT_EQ (f.panel.row (1), "RAM SOUND ZERO  ");
    EXPECT_EQ (f.panel.cursor(), 16 + 0);                       // row 1, the name's first character
    EXPECT_EQ (f.panel.leds(), "0020");
    EXPECT_EQ (f.ui.baseMode, TopLevelMode::editSound);

    // Value keys are ignored at first, so a press carried over from the answer cannot alter the
    // name.
    f.panel.tap (B::valueUp);                                   // held back for 300 ticks
    EXPECT_EQ (f.panel.row (1), "RAM SOUND ZERO  ");
    // The first letter goes up from R to S and the second down from A to @, which is the character
    // before A.
    f.panel.wait (300).tap (B::valueUp).tap (B::cursorRight).tap (B::valueDown);
    EXPECT_EQ (f.panel.row (1), "S@M SOUND ZERO  ");
    EXPECT_EQ (f.panel.cursor(), 16 + 1);

    f.panel.tap (B::enter);
    EXPECT_EQ (f.panel.row (0), "LOC     RAM   00");
    EXPECT_EQ (f.panel.cursor(), -1);
    for (int i = 0; i < 7; ++i)
        f.panel.tap (B::valueUp);                               // each step auditions the location
    EXPECT_EQ (f.panel.row (0), "LOC     RAM   07");
    EXPECT_EQ (f.panel.row (1), "RAM SOUND SEVEN ");            // what the location holds
    f.panel.tap (B::editSound);
    EXPECT_EQ (f.panel.row (1), "S@M SOUND ZERO  ");            // the edit buffer again

    // Copied before ENTER so the stored record can be compared with exactly what was edited,
    // whatever the store does to the buffer.
    const auto edited = f.ui.memory.editBuffer;
    f.panel.tap (B::enter);
    EXPECT_EQ (f.ui.memory.sounds[7], edited);
    // Storing also points the track at the new location, in both of its blocks, so the track plays
    // what was just saved.
    EXPECT_EQ (f.number(), 7);
    EXPECT_EQ (f.track()[TrackSlot::blockA + trackBlock::soundNumber], 7);
    EXPECT_FALSE (f.ui.memory.soundEdited);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::selectSound);
    EXPECT_EQ (f.panel.row (0).substr (0, 6), Rom::soundStored);
    f.panel.wait (1500);
    EXPECT_EQ (f.panel.row (0), "RAM  07 Trk1 ON ");
    EXPECT_EQ (f.panel.row (1), "S@M SOUND ZERO  ");
}

TEST (SelectSound, StoreFlowRefusesARomLocation)
{
    SelectFixture f;
    const auto before = f.ui.memory.sounds;
    // The wait of 350 ticks is longer than the hold time of 300, so this ENTER leads on to the
    // location screen instead of storing at once.
    f.panel.tap (B::enter).tap (B::valueDown).wait (350).tap (B::enter);     // no: keep the edit buffer
    EXPECT_EQ (f.panel.row (0), "LOC     RAM   00");

    f.panel.tap (B::valueDown);                                  // 0 - 1 = 99 in the other bank
    EXPECT_EQ (f.panel.row (0), "LOC     ROM2  99");
    f.panel.tap (B::enter);
    EXPECT_EQ (f.panel.row (0).substr (0, 12), Rom::romLocation);
    EXPECT_EQ (f.ui.memory.sounds, before);

    // The refusal only shows a message. When it ends, the location is still selected and another
    // one can be chosen.
    f.panel.wait (1500);                                         // back on the location screen
    EXPECT_EQ (f.panel.row (0), "LOC     ROM2  99");
    EXPECT_EQ (f.ui.memory.sounds, before);
}

// After 100 ticks the hold time of 300 is still running, so ENTER skips the name and location
// screens and writes straight to the track's own location, here RAM 15.
TEST (SelectSound, EnterWithinTheHoldTimeStoresAtTheTracksLocation)
{
    SelectFixture f;
    f.ui.assignSound (0, 15);
    const auto editBuffer = f.ui.memory.editBuffer;
    // If the two records were equal beforehand, the comparison after storing would pass even with
    // nothing written.
    ASSERT_NE (editBuffer, f.ui.memory.sounds[15]);
    f.panel.tap (B::enter).tap (B::valueDown).wait (100).tap (B::enter);   // no: the edit buffer as it is
    EXPECT_EQ (f.ui.memory.sounds[15], editBuffer);
    EXPECT_EQ (f.ui.overlayCount(), 1);                                     // only the message
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::selectSound);
    EXPECT_EQ (f.panel.row (0).substr (0, 6), Rom::soundStored);
}

/*
 * Checks track editing from the key press to its results: display rows, the blinking entry, the
 * two parameter blocks of a track slot and the MIDI bytes sent. The fixture gives tracks 1 and 2
 * known settings, and its enter() opens the mode and empties the MIDI output, so that a test sees
 * what its own keys send. trackSubPage selects the page table, so a test that needs another one
 * sets it before entering. Cursor steps are counted from the first entry of the table, which ties
 * the expected values to the page layout in the fixture ROM.
 */
#include "ui/modes/EditTrack.h"
#include "ui/Ui.h"
#include "support/TrackRomFixture.h"
#include "support/UiOnRom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using B = PanelButton;
    using Rom = test::TrackRomFixture;

    // A changed setting is expected at the same offset in both blocks, so the tests add A or Bk to
    // one trackBlock field.
    constexpr std::size_t A = TrackSlot::blockA;
    constexpr std::size_t Bk = TrackSlot::blockB;

    struct TrackFixture : test::UiOnRom<Rom>
    {
        TrackFixture()
        {
            // Power-on comes first, so that it cannot overwrite the settings made below.
            panel.powerOn();
            ui.memory.globals[globalSetting::midiMode] = 0;       // one channel for all tracks
            ui.memory.globals[globalSetting::controllersToTracks] = 1;       // controllers sent
            ui.memory.globals[globalSetting::programChangesToTracks] = 1;       // program changes sent
            for (int t = 1; t <= 2; ++t)
            {
                auto& slot = ui.memory.tracks[static_cast<std::size_t> (t)];
                // The two tracks differ in volume, channel and sound number, so a display of the
                // wrong track is noticed. Channels count from 0: a stored 2 goes out as MIDI
                // channel 3.
                slot[Bk + trackBlock::volume] = static_cast<uint8_t> (t == 1 ? 100 : 20);
                slot[trackBlock::channel] = static_cast<uint8_t> (t == 1 ? 2 : 3);
                slot[Bk + trackBlock::channel] = static_cast<uint8_t> (t == 1 ? 2 : 3);
                slot[Bk + trackBlock::soundNumber] = static_cast<uint8_t> (t == 1 ? 5 : 7);
                slot[Bk + trackBlock::controller72] = 10;
                slot[Bk + trackBlock::transpose] = 0;
                slot[Bk + trackBlock::state] = 0;
                slot[trackBlock::state] = 0;
            }
            ui.memory.currentTrack = 1;
        }

        TrackSlot& track (int t = 1) { return ui.memory.tracks[static_cast<std::size_t> (t)]; }

        // Enters the mode and forgets the settings sent on entering.
        TrackFixture& enter()
        {
            panel.tap (B::editTrack);
            // Taking the output drops the bytes sent on entering, but the running status they set
            // up stays in force for the next message.
            ui.midiOutput.take();
            return *this;
        }
    };
}

TEST (EditTrack, ModeKeyShowsTheTrackPageWithItsLed)
{
    TrackFixture f;
    f.enter();
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::editTrack);
    EXPECT_EQ (f.panel.leds(), "1000");
    EXPECT_EQ (f.panel.row (0), "VOL=100 CH=02   ");
    EXPECT_EQ (f.panel.row (1), "SND=05          ");
    EXPECT_EQ (f.panel.blinkRow (0), "0000111000000000");
}

TEST (EditTrack, ValueStepsWriteBothBlocksAndMarkThePresetEdited)
{
    struct Case
    {
        int cursorSteps;
        uint8_t key;
        std::size_t field;
        int expected;
    };
    // From the volume, one step right is the channel, two the sound number and five controller 72;
    // steps three and four are the octave and semitone of the transpose.
    const Case cases[] = {
        { 0, B::valueUp, trackBlock::volume, 101 },
        { 1, B::valueDown, trackBlock::channel, 1 },
        { 2, B::valueUp, trackBlock::soundNumber, 6 },
        { 5, B::valueUp, trackBlock::controller72, 11 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cursorSteps);
        TrackFixture f;
        // Cleared first, so that the 1 expected below has to come from the edit.
        f.track()[TrackSlot::layering] = 0;
        f.enter();
        for (int i = 0; i < c.cursorSteps; ++i)
            f.panel.tap (B::cursorRight);
        f.panel.tap (c.key);

        EXPECT_EQ (f.track()[A + c.field], c.expected);
        EXPECT_EQ (f.track()[Bk + c.field], c.expected);
        // The fixture fills the volume and the sound number in block B only. Comparing up to the
        // program shows that the blocks agree as a whole and not just in the edited field.
        for (std::size_t i = 0; i <= trackBlock::program; ++i)
            EXPECT_EQ (f.track()[A + i], f.track()[Bk + i]) << i;
        EXPECT_TRUE (f.ui.memory.presetEdited);
        EXPECT_EQ (f.track()[TrackSlot::layering], 1);    // state 0 plays layered
    }
}

TEST (EditTrack, ChangesAreSentOnlyForTracksThatPlay)
{
    struct Case
    {
        uint8_t state;
        std::vector<uint8_t> sent;
    };
    // Entering sent the track's controllers on channel 3 (0xB2), so running status leaves the status byte out.
    const Case cases[] = {
        { 0, { 7, 101 } },
        { 2, { 7, 101 } },
        { 1, {} },
        { 3, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (int { c.state });
        TrackFixture f;
        f.track()[trackBlock::state] = c.state;
        f.track()[Bk + trackBlock::state] = c.state;
        // With the track's own volume in the cache, the step to 101 is a difference that has to be
        // sent: controller 7, value 101.
        f.ui.systemArea().controllerCache[2][7] = 100;
        f.enter();
        f.ui.midiOutput.take();
        f.panel.tap (B::valueUp);
        // The value is stored in all four states; only the sending depends on them, with 0 and 2
        // playing and 1 and 3 silent.
        EXPECT_EQ (f.track()[Bk + trackBlock::volume], 101);
        EXPECT_EQ (f.ui.midiOutput.take(), c.sent);
    }

    // Controller 72 goes out offset by 64; with bit 7 set the byte is controller 18's value.
    TrackFixture f;
    // A stored 10 is 10 + 64 = 74 as a controller value, so the cache starts at 74 and the step to
    // 11 sends 75.
    f.ui.systemArea().controllerCache[2][72] = 74;
    f.enter();
    for (int i = 0; i < 5; ++i)
        f.panel.tap (B::cursorRight);
    f.ui.midiOutput.take();
    f.panel.tap (B::valueUp);
    EXPECT_EQ (f.ui.midiOutput.take(), (std::vector<uint8_t> { 72, 75 }));
}

TEST (EditTrack, CursorPassesOverPagesWithoutEntriesBothWays)
{
    TrackFixture f;
    f.enter();
    f.panel.tap (B::cursorRight).tap (B::cursorRight);
    EXPECT_EQ (f.panel.blinkRow (1), "0000110000000000");

    // Page 204 holds only a text and a skipped entry: the cursor lands on page 208's first entry.
    f.panel.tap (B::cursorRight);
    EXPECT_EQ (f.ui.memory.pagePositions[Rom::trackTable], 2);
    EXPECT_EQ (f.panel.row (0), "O=+0  S=+00     ");
    EXPECT_EQ (f.panel.row (1), "C=010           ");
    EXPECT_EQ (f.panel.blinkRow (0), "0011000000000000");

    // Back: over page 204 again to the last entry of page 200.
    f.panel.tap (B::cursorLeft);
    EXPECT_EQ (f.ui.memory.pagePositions[Rom::trackTable], 0);
    EXPECT_EQ (f.panel.row (1), "SND=05          ");
    EXPECT_EQ (f.panel.blinkRow (1), "0000110000000000");

    // The last entry of the last page wraps round to the first page.
    f.panel.tap (B::cursorRight).tap (B::cursorRight).tap (B::cursorRight).tap (B::cursorRight);
    EXPECT_EQ (f.ui.memory.pagePositions[Rom::trackTable], 0);
    EXPECT_EQ (f.panel.blinkRow (0), "0000111000000000");
}

TEST (EditTrack, MovingBackOntoAKeyRangeLandsOnItsLowKey)
{
    // Left from the bank wraps to the key range page; its high key pairs with the low key before it.
    TrackFixture f;
    f.ui.memory.trackSubPage = 2;
    // The range is set in block A only: the step from its 36 has to write 37 to both blocks.
    f.track()[trackBlock::lowKey] = 36;
    f.track()[trackBlock::highKey] = 60;
    f.enter();
    f.panel.tap (B::cursorLeft);
    EXPECT_EQ (f.ui.memory.pagePositions[Rom::bankTable], 2);

    // Had the cursor stopped on the high key, this step would have made it 61 and left the low key
    // at 36.
    f.panel.tap (B::valueUp);
    EXPECT_EQ (f.track()[A + trackBlock::lowKey], 37);
    EXPECT_EQ (f.track()[Bk + trackBlock::lowKey], 37);
    EXPECT_EQ (f.track()[A + trackBlock::highKey], 60);

    // Forwards the high key is reached on its own.
    f.panel.tap (B::cursorRight).tap (B::valueUp);
    EXPECT_EQ (f.track()[A + trackBlock::highKey], 61);
    EXPECT_EQ (f.track()[Bk + trackBlock::highKey], 61);
}

TEST (EditTrack, PageHeldTurnsPagesAndChoosesSubPages)
{
    TrackFixture f;
    f.enter();

    // Page 204 has no entry, so the turn goes on to page 208.
    f.panel.press (B::page).tap (B::cursorRight).release (B::page);
    EXPECT_EQ (f.ui.memory.pagePositions[Rom::trackTable], 2);
    EXPECT_EQ (f.panel.row (0), "O=+0  S=+00     ");
    EXPECT_EQ (f.panel.blinkRow (0), "0011000000000000");

    // Down from sub-page 0 wraps to 2, the last one, which shows the bank table.
    f.panel.press (B::page).tap (B::valueDown).release (B::page);
    EXPECT_EQ (f.ui.memory.trackSubPage, 2);
    EXPECT_EQ (f.panel.row (0), "B=RAM   BS=000  ");
}

TEST (EditTrack, ATableWithoutEntriesEndsTheSearch)
{
    TrackFixture f;
    // Sub-page 1 selects a table with nothing to select. The search for the next entry has to give
    // up there, or the first cursor key would never return.
    f.ui.memory.trackSubPage = 1;
    f.enter();
    f.panel.tap (B::cursorRight).tap (B::cursorLeft).tap (B::valueUp).tap (B::editTrack);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::editTrack);
    // No blinking column means that no entry is selected, so the value key has nothing to change
    // and the preset stays unedited.
    EXPECT_EQ (f.panel.blinkRow (0), std::string (16, '0'));
    EXPECT_EQ (f.panel.blinkRow (1), std::string (16, '0'));
    EXPECT_FALSE (f.ui.memory.presetEdited);
}

TEST (EditTrack, TransposeStaysWithinItsOctavesAndSemitones)
{
    struct Case
    {
        int start;
        int cursorSteps;    // 3 the octave, 4 the semitone
        uint8_t key;
        int expected;
    };
    // The octave is the value divided by 12 towards zero and the semitone is the rest: -5 is
    // octave 0, semitone -5, and one octave down gives -12 - 5 = -17. Octaves end at 4 in both
    // directions, so 50, octave 4 and semitone 2, stays put. A semitone step may cross into the
    // next octave, as 11 + 1 = 12 does.
    const Case cases[] = {
        { 0, 3, B::valueUp, 12 },
        { 0, 4, B::valueUp, 1 },
        { -5, 3, B::valueDown, -17 },
        { 11, 4, B::valueUp, 12 },
        { 59, 3, B::valueUp, 59 },      // octave 5 does not exist
        { 50, 3, B::valueUp, 50 },
        { -59, 3, B::valueDown, -59 },
        { 59, 4, B::valueUp, 59 },      // 60 is past the range
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start);
        TrackFixture f;
        f.track()[trackBlock::transpose] = static_cast<uint8_t> (static_cast<int8_t> (c.start));
        f.track()[Bk + trackBlock::transpose] = static_cast<uint8_t> (static_cast<int8_t> (c.start));
        f.enter();
        for (int i = 0; i < c.cursorSteps; ++i)
            f.panel.tap (B::cursorRight);
        f.panel.tap (c.key);
        EXPECT_EQ (static_cast<int8_t> (f.track()[A + trackBlock::transpose]), c.expected);
        EXPECT_EQ (static_cast<int8_t> (f.track()[Bk + trackBlock::transpose]), c.expected);
        // This holds for the steps stopped at a limit too: the preset is marked edited even when
        // the number stays the same.
        EXPECT_TRUE (f.ui.memory.presetEdited);
    }

    TrackFixture f;
    // Only block B is set, and the page shows its value: -14 is octave -1 and semitone -2.
    f.track()[Bk + trackBlock::transpose] = static_cast<uint8_t> (static_cast<int8_t> (-14));
    f.enter();
    f.panel.tap (B::cursorRight).tap (B::cursorRight).tap (B::cursorRight);
    EXPECT_EQ (f.panel.row (0), "O=-1  S=-02     ");
}

TEST (EditTrack, ANewSoundNumberPlaysTheStoredSoundAgain)
{
    TrackFixture f;
    // While this flag is set the track plays the edit buffer. A new sound number has to clear it,
    // or the edited sound would go on playing under the new number.
    f.track()[TrackSlot::playsEditBuffer] = 1;
    f.enter();
    f.panel.tap (B::cursorRight).tap (B::cursorRight).tap (B::valueUp);
    EXPECT_EQ (f.track()[Bk + trackBlock::soundNumber], 6);
    EXPECT_EQ (f.track()[TrackSlot::playsEditBuffer], 0);
    EXPECT_EQ (f.panel.row (1), "SND=06          ");
}

TEST (EditTrack, TrackKeysStepTheTrackOrToggleItsState)
{
    TrackFixture f;
    f.enter();
    f.panel.tap (B::cursorRight);
    // The values change to those of track 2 while the cursor stays on the channel entry, and the
    // list of selected tracks now holds just the new track.
    f.panel.tap (B::trackUp);
    EXPECT_EQ (f.ui.memory.currentTrack, 2);
    EXPECT_EQ (f.ui.memory.selectedTracks, (std::vector<uint8_t> { 2 }));
    EXPECT_EQ (f.panel.row (0), "VOL=020 CH=03   ");
    EXPECT_EQ (f.panel.blinkRow (0), "0000000000011000");

    // The first press goes from 2 to 1, the second wraps past the first track to 8.
    f.panel.tap (B::trackDown).tap (B::trackDown);
    EXPECT_EQ (f.ui.memory.currentTrack, 8);

    // Both keys: the state of the current track (MIDI mode 2 gives tracks their own states), no step.
    TrackFixture g;
    g.ui.memory.globals[globalSetting::midiMode] = 2;
    g.enter();
    // The second key goes down while the first is still held. Together they take the state from 0
    // to 3 in both blocks, and after both releases the current track must still be 1.
    g.panel.press (B::trackUp).press (B::trackDown).release (B::trackUp).release (B::trackDown);
    EXPECT_EQ (g.ui.memory.currentTrack, 1);
    EXPECT_EQ (g.track()[trackBlock::state], 3);
    EXPECT_EQ (g.track()[Bk + trackBlock::state], 3);
    EXPECT_TRUE (g.ui.memory.presetEdited);
}

TEST (EditTrack, TheChosenItemOfAPageIsRememberedAcrossModes)
{
    TrackFixture f;
    f.enter();
    f.panel.tap (B::cursorRight).tap (B::selectSound).tap (B::editTrack);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::editTrack);
    EXPECT_EQ (f.panel.blinkRow (0), "0000000000011000");
    // The first of the eight remembered numbers is 1, the channel entry. The extra parentheses
    // keep the macro from splitting the braced list at its commas.
    EXPECT_EQ (f.ui.memory.namedValues["editTrackEntries"], (std::vector<uint8_t> { 1, 0, 0, 0, 0, 0, 0, 0 }));

    // Pressing the mode key again turns to the next page with an entry.
    f.panel.tap (B::editTrack);
    // Position 1 is passed over, as it is for the cursor, because page 204 has nothing to select.
    EXPECT_EQ (f.ui.memory.pagePositions[Rom::trackTable], 2);
    EXPECT_EQ (f.panel.row (0), "O=+0  S=+00     ");
}

TEST (EditTrack, BankStepsAlternateBetweenTheTwoSoundBanks)
{
    struct Case
    {
        uint8_t start;
        uint8_t key;
        int expected;
    };
    // The result is 0 or 1, whichever differs in parity from the start: 3 goes up to 0 and 2 goes
    // down to 1, so a step never leads to bank 2 or 3.
    const Case cases[] = {
        { 0, B::valueUp, 1 },
        { 1, B::valueUp, 0 },
        { 0, B::valueDown, 1 },
        { 3, B::valueUp, 0 },
        { 2, B::valueDown, 1 },
        { 200, B::valueUp, 1 },     // a hostile bank counts as 200 mod 4 = 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (int { c.start });
        TrackFixture f;
        f.ui.memory.trackSubPage = 2;
        f.track()[Bk + trackBlock::bank] = c.start;
        // Another bank means another sound, so the flag has to be cleared here just as it is for a
        // new sound number.
        f.track()[TrackSlot::playsEditBuffer] = 1;
        f.enter();
        f.panel.tap (c.key);
        EXPECT_EQ (f.track()[A + trackBlock::bank], c.expected);
        EXPECT_EQ (f.track()[Bk + trackBlock::bank], c.expected);
        EXPECT_EQ (f.track()[TrackSlot::playsEditBuffer], 0);
        EXPECT_TRUE (f.ui.memory.presetEdited);
    }
}

TEST (EditTrack, BankTextFollowsTheBankAndTheRomBank2Numbers)
{
    struct Case
    {
        uint8_t bank;
        uint8_t number;
        std::string row;
    };
    // Bank and sound number decide the name together: bank 0 reads RAM with number 5 but ROM2 with
    // number 85.
    const Case cases[] = {
        { 0, 5, "B=RAM   BS=000  " },
        { 1, 5, "B=ROM1  BS=000  " },
        { 0, 85, "B=ROM2  BS=000  " },
        { 250, 5, "B=      BS=000  " },   // no such name: nothing drawn
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (int { c.bank });
        TrackFixture f;
        f.ui.memory.trackSubPage = 2;
        f.track()[Bk + trackBlock::bank] = c.bank;
        f.track()[Bk + trackBlock::soundNumber] = c.number;
        f.enter();
        EXPECT_EQ (f.panel.row (0), c.row);
    }
}

TEST (EditTrack, BankSelectAndProgramGoOutOnTheTracksChannel)
{
    // Entering sent bank 0 / 0 and program 0 on channel 3: only what differs goes out, with running status.
    TrackFixture f;
    f.ui.memory.trackSubPage = 2;
    f.enter();
    f.panel.tap (B::cursorRight).tap (B::valueUp);
    EXPECT_EQ (f.track()[A + trackBlock::bankSelect], 1);
    EXPECT_EQ (f.track()[Bk + trackBlock::bankSelect], 1);
    // Controllers 0 and 32 are the high and low part of MIDI bank select, so a bankSelect of 1
    // goes out as 0 and 1.
    EXPECT_EQ (f.ui.midiOutput.take(), (std::vector<uint8_t> { 0, 0, 32, 1 }));

    f.panel.tap (B::cursorRight).tap (B::valueUp);
    EXPECT_EQ (f.track()[A + trackBlock::program], 1);
    EXPECT_EQ (f.track()[Bk + trackBlock::program], 1);
    // A program change is another kind of message and needs its own status byte, 0xC0 plus the
    // stored channel 2.
    EXPECT_EQ (f.ui.midiOutput.take(), (std::vector<uint8_t> { 0xC2, 1 }));

    // Program changes switched off: the program is stored but not sent.
    f.ui.memory.globals[globalSetting::programChangesToTracks] = 0;
    f.panel.tap (B::valueUp);
    EXPECT_EQ (f.track()[Bk + trackBlock::program], 2);
    EXPECT_TRUE (f.ui.midiOutput.take().empty());
}

TEST (EditTrack, SoundNameOrChannelOfAChannelTrack)
{
    // Padded with spaces to 16 characters, because the loop below reads one character for each of
    // the 16 name positions.
    const std::string name = "BRASS           ";
    TrackFixture f;
    f.ui.memory.trackSubPage = 2;
    for (int i = 0; i < 16; ++i)
        UnitMemory::setSoundNameChar (f.ui.memory.sounds[5], i, static_cast<uint8_t> (name[static_cast<std::size_t> (i)]));
    f.enter();
    f.panel.tap (B::editTrack);
    EXPECT_EQ (f.ui.memory.pagePositions[Rom::bankTable], 1);
    EXPECT_EQ (f.panel.row (0), "N=BRASS         ");

    // State 2 makes the page show the channel in place of the name, counted from 1, so the stored
    // 2 reads CH3. The state is written straight to memory, so the mode has to be refreshed before
    // the display follows.
    f.track()[trackBlock::state] = 2;
    f.ui.refreshMode();
    EXPECT_EQ (f.panel.row (0), "N=CH3           ");
}

TEST (EditTrack, HostileRememberedPositionsAreBounded)
{
    TrackFixture f;
    // One number, and far out of range, where the mode keeps eight. The list has to grow to eight
    // and its first number fall back to 0, the volume entry; sub-page 200 likewise becomes 0.
    f.ui.memory.namedValues["editTrackEntries"] = { 250 };
    f.ui.memory.trackSubPage = 200;
    f.enter();
    EXPECT_EQ (f.ui.memory.trackSubPage, 0);
    EXPECT_EQ (f.ui.memory.namedValues["editTrackEntries"].size(), 8u);
    EXPECT_EQ (f.ui.memory.namedValues["editTrackEntries"][0], 0);
    EXPECT_EQ (f.panel.blinkRow (0), "0000111000000000");
}

TEST (EditTrack, EnterAsksForThePresetStore)
{
    TrackFixture f;
    std::vector<bool> requests;
    // Recording the argument of each call lets one comparison check both how many requests came
    // and what they carried.
    f.ui.storeRequestHandler = [&requests] (Ui&, bool fromPresetMode) { requests.push_back (fromPresetMode); };
    f.enter();
    f.panel.tap (B::enter);
    // Exactly one request is expected, with false because Enter was pressed in track edit mode and
    // not in preset mode.
    EXPECT_EQ (requests, (std::vector<bool> { false }));
}

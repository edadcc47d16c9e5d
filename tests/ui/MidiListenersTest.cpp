/*
 * Feeds MIDI messages to a powered-on Ui and checks what its listeners make of them: note counts
 * per track slot, and program changes that pick sounds, banks and presets or switch the play mode.
 * ListenerFixture builds the Ui with the real top-level modes except preset mode, where a
 * CountingMode records each memoryChanged() call. The MIDI mode in globals decides which channels
 * reach which slot, so tests set it before sending.
 */
#include "ui/MidiListeners.h"
#include "ui/Ui.h"
#include "support/ExchangeRomFixture.h"
#include "support/UiOnRom.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    /** Stands in for preset mode: counts the memory changes it is told about. */
    class CountingMode : public Mode
    {
    public:
        // Keeps a reference, so the counter has to outlive the mode.
        explicit CountingMode (int& counter) : changes (counter) {}
        void enter (Ui&) override {}
        bool button (Ui&, uint8_t, bool) override { return false; }
        void memoryChanged (Ui&) override { ++changes; }
        int& changes;
    };

    // A base class instead of a member of ListenerFixture, because bases are built in the order
    // listed and before members. The counter therefore exists before UiOnRom can build a mode that
    // refers to it, and is destroyed after UiOnRom.
    struct PresetModeChanges
    {
        int presetModeChanges = 0;
    };

    struct ListenerFixture : PresetModeChanges, test::UiOnRom<test::ExchangeRomFixture>
    {
        ListenerFixture()
            : UiOnRom ([this] (int i) -> std::unique_ptr<Mode>
              {
                  if (i == TopLevelMode::presetMode)
                      return std::make_unique<CountingMode> (presetModeChanges);
                  return makeTopLevelMode (i);
              })
        {
            panel.powerOn();            // base channel 3, MIDI mode 0, program changes on and loading presets
        }

        const TrackSlot& slot (int t) const { return ui.memory.tracks[static_cast<std::size_t> (t)]; }
    };
}

TEST (NoteActivityListener, CountsPerSlotByMidiMode)
{
    // channel is the zero-based number in the status byte, and slot is the one expected to count,
    // with -1 for none.
    struct Case { int mode; uint8_t channel; int slot; };
    const Case cases[] = {
        { 0, 9, 0 },        // every channel counts for slot 0
        { 1, 3, 0 },        // the base channel only
        { 1, 4, -1 },
        { 3, 10, 0 },       // base .. base + 7
        { 3, 11, -1 },
        { 3, 1, -1 },       // below the base: 14 modulo 16
        { 2, 4, 5 },        // the track on the channel (track t is on channel t - 1)
        { 4, 9, -1 },       // no track on channel 9
    };
    for (const auto& c : cases)
    {
        ListenerFixture f;
        f.ui.memory.globals[globalSetting::midiMode] = static_cast<uint8_t> (c.mode);
        const auto on = static_cast<uint8_t> (0x90 | c.channel);
        const auto off = static_cast<uint8_t> (0x80 | c.channel);
        // Two notes on and one off leave a count of 1. The last message lacks its velocity byte
        // and must not count, or the result would be 2.
        f.panel.midiIn ({ on, 60, 100 }).midiIn ({ on, 61, 100 }).midiIn ({ off, 60, 0 }).midiIn ({ on, 62 });
        std::array<uint8_t, 9> expected {};
        if (c.slot >= 0)
            expected[static_cast<std::size_t> (c.slot)] = 1;
        EXPECT_EQ (f.ui.memory.noteActivity, expected) << "mode " << c.mode << " channel " << int (c.channel);
    }

    // A note-off with no note counted must leave 0; the counts are unsigned bytes, so a plain
    // decrement would wrap to 255.
    ListenerFixture f;
    f.panel.midiIn ({ 0x80, 60, 0 });
    EXPECT_EQ (f.ui.memory.noteActivity[0], 0);
}

TEST (ProgramChangeListener, SingleSoundPlayChoosesSoundsAndBanks)
{
    ListenerFixture f;
    f.ui.assignSound (0, 40);
    // Status 0xC9 is channel 9, not the base channel 3; it is accepted because MIDI mode 0 listens
    // to all channels. The channel fields of track 1 stay 0, so the message's channel is not
    // copied into the slot.
    f.panel.midiIn ({ 0xC9, 5 });
    EXPECT_EQ (f.slot (1)[TrackSlot::blockB + trackBlock::bank], 0);
    EXPECT_EQ (f.slot (1)[TrackSlot::blockB + trackBlock::soundNumber], 5);
    EXPECT_EQ (f.slot (1)[TrackSlot::blockA + trackBlock::channel], 0);
    EXPECT_EQ (f.slot (1)[TrackSlot::blockB + trackBlock::channel], 0);
    EXPECT_EQ (f.panel.row (0), "RAM  05 Trk1 ON ");

    // Program 125 switches to bank 1 and keeps the sound number, so the display goes from RAM 05
    // to ROM1 05.
    f.panel.midiIn ({ 0xC9, 125 });
    EXPECT_EQ (f.slot (1)[TrackSlot::blockB + trackBlock::bank], 1);
    EXPECT_EQ (f.slot (1)[TrackSlot::blockB + trackBlock::soundNumber], 5);
    EXPECT_EQ (f.panel.row (0), "ROM1 05 Trk1 ON ");

    for (const int ignored : { 100, 121, 123, 126, 127 })
        f.panel.midiIn ({ 0xC9, static_cast<uint8_t> (ignored) });
    EXPECT_EQ (f.slot (1)[TrackSlot::blockB + trackBlock::bank], 1);
    EXPECT_EQ (f.slot (1)[TrackSlot::blockB + trackBlock::soundNumber], 5);

    // With this setting at 0, program 9 must leave the sound number at 5.
    f.ui.memory.globals[globalSetting::programChangesToTracks] = 0;
    f.panel.midiIn ({ 0xC9, 9 });
    EXPECT_EQ (f.slot (1)[TrackSlot::blockB + trackBlock::soundNumber], 5);
}

TEST (ProgramChangeListener, ProgramsSwitchBetweenSoundAndPresetPlay)
{
    ListenerFixture f;
    f.panel.midiIn ({ 0xC3, 122 });
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::presetMode);
    EXPECT_FALSE (f.ui.singleMode);
    // Entering preset play is a mode change and is not reported as a memory change, so the count
    // starts from 0 here.
    EXPECT_EQ (f.presetModeChanges, 0);

    f.panel.midiIn ({ 0xC3, 122 });                 // in preset play: nothing but a redraw
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::presetMode);
    EXPECT_EQ (f.presetModeChanges, 1);

    // Set first to show that loading preset 7 clears it; the load is also the second memory change
    // reported.
    f.ui.memory.presetEdited = true;
    f.panel.midiIn ({ 0xC3, 7 });
    EXPECT_EQ (f.ui.memory.currentPreset, 7);
    EXPECT_FALSE (f.ui.memory.presetEdited);
    EXPECT_EQ (f.presetModeChanges, 2);

    f.panel.midiIn ({ 0xC3, 124 });
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::selectSound);
    EXPECT_TRUE (f.ui.singleMode);
}

TEST (ProgramChangeListener, TrackProgramChangesInMultiModes)
{
    ListenerFixture f;
    f.ui.memory.globals[globalSetting::midiMode] = 4;
    // Program 123 selects bank 0 and 5 then picks the sound in it. Unlike in single sound play
    // above, where 123 is ignored, the bank programs here act on the track of the message's
    // channel.
    f.panel.midiIn ({ 0xC2, 123 }).midiIn ({ 0xC2, 5 });        // track 3 is on channel 2
    EXPECT_EQ (f.slot (3)[TrackSlot::blockB + trackBlock::bank], 0);
    EXPECT_EQ (f.slot (3)[TrackSlot::blockB + trackBlock::soundNumber], 5);
    EXPECT_EQ (f.slot (3)[TrackSlot::blockA + trackBlock::soundNumber], 5);
    EXPECT_EQ (f.slot (3)[TrackSlot::blockB + trackBlock::output], 4);
    EXPECT_EQ (f.slot (3)[TrackSlot::programTakesEffect], 0);
    EXPECT_TRUE (f.ui.memory.presetEdited);

    // The effect came with it: RAM sound 5 is ROM bank 1's sound 5 after a reset.
    const auto sound = test::UnitRomFixture::bank1Sound (5);
    EXPECT_EQ (f.ui.memory.effectProgram, sound[203] & 0x1F);
    // Compares as many bytes as effectParams holds, starting at byte 193 of the sound.
    EXPECT_TRUE (std::equal (f.ui.memory.effectParams.begin(), f.ui.memory.effectParams.end(), sound.begin() + 193));

    // 125 asks for ROM bank 1 with the track's current number, and the bank stays for the next change.
    f.panel.midiIn ({ 0xC2, 125 });
    EXPECT_EQ (f.slot (3)[TrackSlot::blockB + trackBlock::bank], 1);
    EXPECT_EQ (f.slot (3)[TrackSlot::blockB + trackBlock::soundNumber], 5);
    f.panel.midiIn ({ 0xC2, 9 });
    EXPECT_EQ (f.slot (3)[TrackSlot::blockB + trackBlock::bank], 1);
    EXPECT_EQ (f.slot (3)[TrackSlot::blockB + trackBlock::soundNumber], 9);
    EXPECT_EQ (f.ui.memory.currentTrack, 1);                    // the current track is untouched
    EXPECT_EQ (f.slot (1)[TrackSlot::blockB + trackBlock::soundNumber], 0);
}

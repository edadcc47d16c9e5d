/*
 * Checks what UiHandle reports about a unit built on a synthetic ROM set, with no processor or
 * unit thread involved. The tests write straight into the unit's memory through the Ui reference
 * and then compare the handle's answers with it, or send MIDI through the handle and watch the
 * Ui's handlers.
 */
#include "plugin/UiHandle.h"

#include "support/SyntheticRomSet.h"
#include "ui/Ui.h"

#include <gtest/gtest.h>

using zarquin::UiHandle;

using zarquin::GlobalRecord;
using zarquin::ui::TrackSlot;
using zarquin::ui::Ui;
namespace globalSetting = zarquin::ui::globalSetting;
namespace trackBlock = zarquin::ui::trackBlock;

namespace
{
    // The order of the members matters: the handle is created from the set's image, and the
    // reference is taken from the handle, so it is valid only as long as the handle lives.
    struct Handle
    {
        zarquin::test::SyntheticRomSet set;
        std::unique_ptr<UiHandle> handle = UiHandle::create (set.programImage);
        Ui& ui = handle->getUi();

        Handle() { handle->powerOn ({}); }
    };
}

TEST (UiHandle, TrackLocationsAndSoundsAreBoundedToTracks1To16)
{
    Handle h;
    auto& slot = h.ui.memory.tracks[1];
    slot[TrackSlot::blockB + trackBlock::bank] = 1;
    slot[TrackSlot::blockB + trackBlock::soundNumber] = 5;

    // Bank 1 x 100 + number 5 + 1; tracks outside 1..16 read as track 1.
    struct Case { int track; int32_t location; };
    const Case cases[] = { { 1, 106 }, { 0, 106 }, { 17, 106 }, { -4, 106 } };
    for (const auto& c : cases)
        EXPECT_EQ (h.handle->getTrackLocation (c.track), c.location) << c.track;

    slot[TrackSlot::playsEditBuffer] = 1;
    EXPECT_EQ (h.handle->getTrackLocation (1), 0) << "the edit buffer, whatever the bank and number";
    EXPECT_EQ (h.handle->soundForTrack (1), &h.ui.memory.editBuffer);

    // Here a track outside 1 to 16 gives a null pointer, unlike getTrackLocation, which falls back
    // to track 1. Callers must check for it.
    EXPECT_EQ (h.handle->soundForTrack (16), &h.ui.memory.soundForTrack (16));
    EXPECT_EQ (h.handle->soundForTrack (0), nullptr);
    EXPECT_EQ (h.handle->soundForTrack (17), nullptr);
}

TEST (UiHandle, GlobalRecordComesFromTheUnitMemory)
{
    Handle h;
    auto& m = h.ui.memory;
    m.globals[globalSetting::midiMode] = 3;
    m.globals[globalSetting::bendRange] = 9;
    // The first selected track, 4, differs from the current track, 2, so swapping these two fields
    // in the record would show.
    m.selectedTracks = { 4, 2 };
    m.currentTrack = 2;
    m.tracks[2][TrackSlot::blockA + trackBlock::channel] = 6;
    m.effectProgram = 11;
    m.effectParams[9] = 44;

    using R = GlobalRecord;
    const auto r = h.handle->getGlobalRecord();
    EXPECT_EQ (r.bytes[R::midiModeOffset], 3);
    EXPECT_EQ (r.bytes[R::bendRangeOffset], 9);
    EXPECT_EQ (r.bytes[R::firstSelectedTrackOffset], 4);
    EXPECT_EQ (r.bytes[R::currentTrackOffset], 2);
    EXPECT_EQ (r.bytes[R::selectedCountOffset], 2);
    EXPECT_EQ (r.bytes[R::selectedTracksOffset], 4);
    EXPECT_EQ (r.bytes[R::selectedTracksOffset + 1], 2);
    // The blocks are indexed by track number without subtracting 1, so track 2 starts two block
    // sizes in.
    EXPECT_EQ (r.bytes[R::trackBlocksOffset + 2 * R::trackBlockSize], 6) << "block byte 0 of slot 2: its channel";
    EXPECT_EQ (r.bytes[R::effectProgramOffset], 11);
    EXPECT_EQ (r.bytes[R::effectParamsOffset + 9], 44);
}

TEST (UiHandle, MidiReachesEveryHandlerInOrder)
{
    Handle h;
    std::vector<int> calls;
    // The handlers record the same sum with opposite signs: 0x90 + 3 gives 0x93 and then -0x93.
    // The list therefore proves that both ran, in the order they were added.
    h.ui.midiInputHandlers.push_back ([&] (Ui&, const uint8_t* m, int n) { calls.push_back (m[0] + n); });
    h.ui.midiInputHandlers.push_back ([&] (Ui&, const uint8_t* m, int n) { calls.push_back (-(m[0] + n)); });

    const uint8_t noteOn[] = { 0x90, 60, 100 };
    h.handle->receiveMidi (noteOn, 3);
    EXPECT_EQ (calls, (std::vector<int> { 0x93, -0x93 }));
}

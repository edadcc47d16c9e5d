/*
 * Pins the memory layout of the records by copying them into raw bytes and comparing at fixed
 * offsets, so a reordered or resized field shows up here. It also covers the values worked out on
 * the way: a track's sound location, the snapshot made from a display state, and the accepted
 * button codes.
 */
#include "plugin/core/DisplaySnapshot.h"
#include "plugin/core/PanelEvent.h"
#include "plugin/core/TrackRecord.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zarquin;
using ui::TrackSlot;
namespace trackBlock = ui::trackBlock;

TEST (TrackRecord, BytesAndLocation)
{
    TrackRecord r;
    r.track = 0x0C;
    r.location = 0x01020304;
    r.sound[0] = 0xAA;
    r.sound[203] = 0xBB;

    uint8_t raw[212];
    std::memcpy (raw, &r, sizeof raw);
    // The track is followed by three zero bytes, the location starts at byte 4 with its lowest
    // byte first, and the sound's 204 bytes fill 8 to 211.
    const uint8_t head[] = { 0x0C, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0xAA };
    EXPECT_EQ (std::memcmp (raw, head, sizeof head), 0);
    EXPECT_EQ (raw[211], 0xBB);

    TrackSlot slot;
    slot[TrackSlot::blockB + trackBlock::bank] = 1;
    slot[TrackSlot::blockB + trackBlock::soundNumber] = 5;
    EXPECT_EQ (TrackRecord::locationOfSlot (slot), 106) << "bank 1 x 100 + number 5 + 1";
    slot[TrackSlot::blockA + trackBlock::bank] = 7; // block A's bank is not the one in effect
    slot[TrackSlot::blockA + trackBlock::soundNumber] = 9;
    EXPECT_EQ (TrackRecord::locationOfSlot (slot), 106);
    // The edit buffer overrides bank and number. Its 0 cannot be mistaken for a stored sound,
    // since bank 0, number 0 gives 1.
    slot[TrackSlot::playsEditBuffer] = 1;
    EXPECT_EQ (TrackRecord::locationOfSlot (slot), 0);
}

TEST (DisplaySnapshot, InitialAndBuiltFromDisplayState)
{
    const auto initial = DisplaySnapshot::initial();
    uint8_t raw[144];
    std::memcpy (raw, &initial, sizeof raw);
    // Bytes 64 to 67 hold the cursor, and -1 is FF in all four.
    for (int i = 0; i < 141; ++i) // 141..143 are padding
        EXPECT_EQ (raw[i], (i >= 64 && i < 68) ? 0xFF : 0) << "byte " << i;

    ui::DisplayState state;
    for (std::size_t i = 0; i < 32; ++i)
        state.text[i] = static_cast<uint8_t> (0xE0 + i);
    state.blink[3] = 1;
    state.blink[4] = 2; // only a flag of exactly 1 blinks
    state.cursor = 0x11;
    for (std::size_t i = 0; i < 64; ++i)
        state.glyphs[i] = static_cast<uint8_t> (i & 0x1F);
    // The snapshot keeps the first four values as they are; the 9s after them must not appear in
    // it.
    const uint8_t leds[16] = { 2, 1, 0, 1, 9, 9 };

    const auto s = DisplaySnapshot::fromDisplayState (state, leds, 0x0102);
    std::memcpy (raw, &s, sizeof raw);

    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (raw[i], 0xE0 + i);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (raw[32 + i], i == 3 ? 1 : 0) << "blink " << i;
    const uint8_t cursorAndGlyph0[] = { 0x11, 0, 0, 0, 0, 1, 2 };
    EXPECT_EQ (std::memcmp (raw + 64, cursorAndGlyph0, sizeof cursorAndGlyph0), 0);
    // The glyphs start at byte 68, so the last of the 64 is byte 131.
    EXPECT_EQ (raw[131], 63 & 0x1F);
    const uint8_t tail[] = { 0x02, 0x01, 0, 0, 2, 1, 0, 1, 1 };
    EXPECT_EQ (std::memcmp (raw + 132, tail, sizeof tail), 0);

    state.cursor = -1;
    EXPECT_EQ (DisplaySnapshot::fromDisplayState (state, leds, 0).cursor, -1);
}

TEST (PanelEvent, LayoutAndAcceptedCodes)
{
    const PanelEvent e { 19, true };
    uint8_t raw[8] {};
    std::memcpy (raw, &e, sizeof raw);
    EXPECT_EQ (raw[0], 19);
    EXPECT_EQ (raw[4], 1);

    int accepted = 0;
    // The range goes past 255 because a code cut to one byte would make 256 look like button 0.
    for (int code = -1; code < 300; ++code)
    {
        const bool expected = (code >= 0 && code <= 4) || (code >= 8 && code <= 12) || (code >= 16 && code <= 19);
        EXPECT_EQ (ui::isValidButton (code), expected) << code;
        accepted += ui::isValidButton (code) ? 1 : 0;
    }
    EXPECT_EQ (accepted, 14);
}

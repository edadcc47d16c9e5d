/*
 * Builds the global record from a unit memory filled with recognisable bytes and checks where each
 * byte lands. The record starts with a 28-byte head that ends in the list of selected tracks,
 * followed by seventeen track blocks of ten bytes, the effect program and ten effect parameters.
 * SlotFixture fills the memory once, and its build method changes only the selection and the
 * current track before it makes a new record. The state and pressure byte is also tested on single
 * slots, without the fixture.
 */
#include "plugin/core/GlobalRecord.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

using zarquin::GlobalRecord;
using zarquin::ui::TrackSlot;
namespace trackBlock = zarquin::ui::trackBlock;

namespace
{
    // Seventeen track slots whose blocks A and B hold different bytes, so that a block byte read
    // from the wrong half shows. A byte k < 16 is 0x40 + k + s, B byte k is 0xA0 + (k - 16) + s;
    // global byte i is 0x10 + i and effect parameter i 0x70 + i.
    struct SlotFixture
    {
        zarquin::ui::UnitMemory memory { std::span<const uint8_t> {} };

        SlotFixture()
        {
            for (std::size_t s = 0; s < memory.tracks.size(); ++s)
            {
                auto& slot = memory.tracks[s];
                for (std::size_t k = 0; k < 16; ++k)
                {
                    slot[TrackSlot::blockA + k] = static_cast<uint8_t> (0x40 + k + s);
                    slot[TrackSlot::blockB + k] = static_cast<uint8_t> (0xA0 + k + s);
                }

                // These go in after the pattern, which would otherwise overwrite them. Over slots
                // 0 to 15 the two values run through all sixteen pairs, for example state 2 and
                // pressure 1 in slot 6.
                slot[TrackSlot::blockA + trackBlock::state] = static_cast<uint8_t> (s & 3);
                slot[TrackSlot::blockA + trackBlock::pressureMode] = static_cast<uint8_t> ((s >> 2) & 3);
                slot[TrackSlot::layering] = static_cast<uint8_t> (s & 1);
            }

            for (std::size_t i = 0; i < memory.globals.size(); ++i)
                memory.globals[i] = static_cast<uint8_t> (0x10 + i);

            for (std::size_t i = 0; i < memory.effectParams.size(); ++i)
                memory.effectParams[i] = static_cast<uint8_t> (0x70 + i);

            memory.effectProgram = 0x2B;
        }

        GlobalRecord build (const std::vector<uint8_t>& selected, int currentTrack = 3)
        {
            memory.selectedTracks = selected;
            memory.currentTrack = currentTrack;
            return GlobalRecord::fromMemory (memory);
        }
    };
}

TEST (GlobalRecord, HeaderAndEffectBytes)
{
    SlotFixture f;
    // The track number 0x107 does not fit one byte, so it shows the order: 0x07 in byte 8, then 1
    // in byte 9. Byte 7 is the first selected track, 5, and byte 11 the length of the list, 3.
    const auto r = f.build ({ 5, 2, 9 }, 0x107).bytes;

    // globals 1, 0, 3, 4, 8, 11, 12 in that order
    const uint8_t expectedHead[] = { 0x11, 0x10, 0x13, 0x14, 0x18, 0x1B, 0x1C, 5, 0x07, 1, 0, 3, 5, 2, 9 };
    for (std::size_t i = 0; i < sizeof (expectedHead); ++i)
        EXPECT_EQ (r[i], expectedHead[i]) << "byte " << i;

    // The list has sixteen places, bytes 12 to 27; those after the three entries stay zero.
    for (std::size_t i = 15; i < 28; ++i)
        EXPECT_EQ (r[i], 0) << "byte " << i;

    // 28 + 17 x 10 = 198 is the first byte after the track blocks.
    EXPECT_EQ (r[198], 0x2B);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ (r[199 + i], 0x70 + i);
}

TEST (GlobalRecord, TrackBlocksTakeEachByteFromItsHalf)
{
    SlotFixture f;
    const auto r = f.build ({ 1 }).bytes;

    for (int s = 0; s < 17; ++s)
    {
        const auto* block = r.data() + 28 + 10 * s;
        const auto state = s & 3, pressure = (s >> 2) & 3;
        // In slot 6, for example, block byte 0 is 0x4C + 6 = 0x52, and block byte 1 is (1 << 2 |
        // 2) << 4 = 0x60.
        const int expected[10] = {
            0x4C + s,                                   // A 12 channel
            ((pressure << 2 | state) << 4) & 0xFF,      // state and pressure
            0xA7 + s,                                   // B 23 sustain
            0x4D + s, 0x4E + s, 0x4F + s,               // A 13, 14, 15 key range, transpose
            0xA3 + s, 0xA4 + s,                         // B 19, 20 volume, pan
            0x49 + s,                                   // A 9 output
            s & 1                                       // byte 35 layering
        };

        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (block[i], expected[i]) << "slot " << s << " block byte " << i;
    }
}

TEST (GlobalRecord, SelectedTrackListBounds)
{
    SlotFixture f;

    std::vector<uint8_t> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back (static_cast<uint8_t> (20 - i));

    // The tracks run from 20 down to 1. The first sixteen, 20 to 5, are kept, and the count in
    // byte 11 is that of the entries written, not of those selected.
    const auto full = f.build (twenty).bytes;
    EXPECT_EQ (full[7], 20);
    EXPECT_EQ (full[11], 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (full[12 + i], 20 - i);
    EXPECT_EQ (full[28], 0x4C) << "the list must not spill into the track blocks";

    // With nothing selected there is no first track either, so byte 7 is zero as well.
    const auto empty = f.build ({}).bytes;
    EXPECT_EQ (empty[7], 0);
    EXPECT_EQ (empty[11], 0);
    for (int i = 12; i < 28; ++i)
        EXPECT_EQ (empty[i], 0);
}

TEST (GlobalRecord, StateAndPressureByte)
{
    struct Case { uint8_t state, pressure, expected; };
    const Case cases[] = { { 2, 1, 0x60 }, { 3, 3, 0xF0 }, { 0, 0, 0x00 }, { 1, 2, 0x90 } };

    for (const auto& c : cases)
    {
        TrackSlot slot;
        slot[TrackSlot::blockA + trackBlock::state] = c.state;
        slot[TrackSlot::blockA + trackBlock::pressureMode] = c.pressure;
        uint8_t block[10] {};
        GlobalRecord::buildTrackBlock (slot, block);
        EXPECT_EQ (block[1], c.expected) << int (c.state) << "/" << int (c.pressure);
    }
}

TEST (GlobalRecord, EqualityIsBytewise)
{
    SlotFixture f;
    const auto a = f.build ({ 1 });
    auto b = a;
    EXPECT_EQ (a, b);
    // Byte 208 is the last effect parameter, so a comparison that stopped early would miss the
    // change.
    b.bytes[208] ^= 1;
    EXPECT_NE (a, b);
}

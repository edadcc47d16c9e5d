/*
 * Feeds byte chunks to the framer and checks the messages it cuts them into. Short messages end at
 * their full length, at the next status byte or at the end of the chunk. A SysEx instead waits
 * across chunks for its end, for another status byte that cuts it, or for the length bound, and
 * pendingBytes counts what is held back meanwhile. The last test sends one stream in pieces of
 * several sizes and expects the same messages each time.
 */
#include "plugin/core/MidiMessageFramer.h"

#include <gtest/gtest.h>

using zarquin::MidiMessageFramer;
using Bytes = std::vector<uint8_t>;

namespace
{
    std::vector<Bytes> deliver (MidiMessageFramer& framer, const Bytes& chunk)
    {
        framer.append (chunk);
        std::vector<Bytes> messages;
        // Each message comes as a pointer and a length and is copied at once, so the result does
        // not depend on the framer's buffer.
        framer.deliver ([&] (const uint8_t* data, int length) { messages.emplace_back (data, data + length); });
        return messages;
    }
}

TEST (MidiMessageFramer, CutsMessagesAndEndsThemAtAnyStatusByte)
{
    struct Case
    {
        const char* what;
        Bytes chunk;
        std::vector<Bytes> expected;
    };

    // There is no running status: in the meta event row, FF stands alone and the data bytes 2F 00
    // after it become a message of their own, which ends at 80. A real-time byte such as F8 does
    // not cut a SysEx, while 90 does and is then the start of the next message.
    const Case cases[] = {
        { "clock byte", { 0xF8 }, { { 0xF8 } } },
        { "song position", { 0xF2, 0x01, 0x02 }, { { 0xF2, 0x01, 0x02 } } },
        { "program change and note", { 0xC3, 0x05, 0x93, 0x3C, 0x40 }, { { 0xC3, 0x05 }, { 0x93, 0x3C, 0x40 } } },
        { "two-byte note, then a whole one", { 0x90, 0x3C, 0x90, 0x3C, 0x40 }, { { 0x90, 0x3C }, { 0x90, 0x3C, 0x40 } } },
        { "meta event before a note off", { 0xFF, 0x2F, 0x00, 0x80, 0x3C, 0x00 }, { { 0xFF }, { 0x2F, 0x00 }, { 0x80, 0x3C, 0x00 } } },
        { "short song select", { 0xF3, 0xB0, 0x07, 0x64 }, { { 0xF3 }, { 0xB0, 0x07, 0x64 } } },
        { "real-time byte inside a SysEx", { 0xF0, 0x01, 0xF8, 0x02, 0xF7 }, { { 0xF0, 0x01, 0xF8, 0x02, 0xF7 } } },
        { "SysEx cut by a status byte", { 0xF0, 0x43, 0x10, 0x90, 0x3C, 0x40 }, { { 0xF0, 0x43, 0x10 }, { 0x90, 0x3C, 0x40 } } },
        { "lone end byte", { 0xF7, 0xE0, 0x00, 0x40 }, { { 0xF7 }, { 0xE0, 0x00, 0x40 } } },
        { "message cut by the end of the bytes", { 0xB0, 0x40 }, { { 0xB0, 0x40 } } },
    };

    for (const auto& c : cases)
    {
        MidiMessageFramer framer;
        EXPECT_EQ (deliver (framer, c.chunk), c.expected) << c.what;
        // This holds for the cut-off B0 40 too: only a SysEx is kept for the next chunk.
        EXPECT_EQ (framer.pendingBytes(), 0u) << c.what;
    }
}

TEST (MidiMessageFramer, UnfinishedSysExWaitsForItsEnd)
{
    MidiMessageFramer framer;
    EXPECT_TRUE (deliver (framer, { 0xF0, 0x43, 0x10 }).empty());
    EXPECT_EQ (framer.pendingBytes(), 3u);

    const std::vector<Bytes> expected { { 0xF0, 0x43, 0x10, 0x7F, 0xF7 }, { 0x90, 0x3C, 0x40 } };
    EXPECT_EQ (deliver (framer, { 0x7F, 0xF7, 0x90, 0x3C, 0x40 }), expected);
    EXPECT_EQ (framer.pendingBytes(), 0u);
}

TEST (MidiMessageFramer, OverlongSysExIsHandedOnAtTheBoundAndTheRestDropped)
{
    MidiMessageFramer framer;
    // These 40000 bytes are still below the bound and are held. The second chunk takes the same
    // SysEx to 80000 bytes, past the bound, so the surplus is dropped until 0x90 begins a new
    // message.
    Bytes chunk { 0xF0 };
    chunk.resize (40000, 0x11);
    EXPECT_TRUE (deliver (framer, chunk).empty());

    Bytes more (40003, 0x22);
    more[40000] = 0x90;
    more[40001] = 0x3C;
    more[40002] = 0x40;
    const auto messages = deliver (framer, more);

    ASSERT_EQ (messages.size(), 2u);
    EXPECT_EQ (messages[0].size(), MidiMessageFramer::maxSysExLength);
    EXPECT_EQ (messages[0].front(), 0xF0);
    // The last byte of the first chunk and the first byte of the second, to show that they join
    // without a gap.
    EXPECT_EQ (messages[0][39999], 0x11);
    EXPECT_EQ (messages[0][40000], 0x22);
    EXPECT_EQ (messages[1], (Bytes { 0x90, 0x3C, 0x40 }));
    EXPECT_EQ (framer.pendingBytes(), 0u);
}

TEST (MidiMessageFramer, SysExArrivingInSmallPiecesIsCutAsWhenItCameWhole)
{
    // Apart from SysEx the stream has only one-byte messages, since a longer short message split
    // between two pieces would be handed on in parts.
    Bytes stream { 0xF0, 0x01, 0x02, 0x03, 0x04, 0xF7,
                   0xF0, 0x06, 0xF7,
                   0xF0, 0xF7,
                   0xF0, 0x01, 0xF8, 0x02, 0xF7,   // a real-time byte stays inside
                   0xF0, 0x03, 0x04, 0xF6,         // cut by a tune request
                   0xF8,
                   0xF0 };
    stream.insert (stream.end(), 70000, 0x11);     // past the bound: cut there, the rest dropped
    stream.push_back (0xF7);
    stream.insert (stream.end(), { 0xF0, 0x05, 0xF7 });

    Bytes overlong { 0xF0 };
    overlong.resize (MidiMessageFramer::maxSysExLength, 0x11);
    // The F7 that ends the overlong SysEx arrives after the cut, so it comes out as a message by
    // itself.
    const std::vector<Bytes> expected { { 0xF0, 0x01, 0x02, 0x03, 0x04, 0xF7 }, { 0xF0, 0x06, 0xF7 }, { 0xF0, 0xF7 },
                                        { 0xF0, 0x01, 0xF8, 0x02, 0xF7 }, { 0xF0, 0x03, 0x04 }, { 0xF6 }, { 0xF8 },
                                        overlong, { 0xF7 }, { 0xF0, 0x05, 0xF7 } };

    for (const std::size_t piece : { 1u, 2u, 3u, 1000u })
    {
        MidiMessageFramer framer;
        std::vector<Bytes> messages;
        std::size_t mostWaiting = 0;

        for (std::size_t offset = 0; offset < stream.size(); offset += piece)
        {
            const auto end = std::min (stream.size(), offset + piece);
            const auto handed = deliver (framer, Bytes (stream.begin() + static_cast<std::ptrdiff_t> (offset),
                                                        stream.begin() + static_cast<std::ptrdiff_t> (end)));
            messages.insert (messages.end(), handed.begin(), handed.end());
            mostWaiting = std::max (mostWaiting, framer.pendingBytes());
        }

        EXPECT_EQ (messages, expected) << "pieces of " << piece;
        // A SysEx that reaches the bound is handed on in the same delivery, so fewer bytes than
        // that are left waiting.
        EXPECT_LT (mostWaiting, MidiMessageFramer::maxSysExLength) << "pieces of " << piece;
        EXPECT_EQ (framer.pendingBytes(), 0u) << "pieces of " << piece;
    }
}

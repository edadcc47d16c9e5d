/*
 * Checks the two ring buffers that hand data from one producer to one consumer: a queue of
 * fixed-size records and a ring of MIDI bytes. The single-threaded tests fill each ring to its
 * limit, empty it and go on past the wrap, looking at capacity, order and refused writes. The last
 * test runs producer and consumer on separate threads, each retrying or polling until everything
 * has passed through.
 */
#include "plugin/MidiByteRing.h"
#include "plugin/RecordQueue.h"
#include "plugin/core/GlobalRecord.h"
#include "plugin/core/TrackRecord.h"

#include <gtest/gtest.h>

#include <thread>

using zarquin::MidiByteRing;
using zarquin::RecordQueue;

TEST (RecordQueue, HoldsOneRecordFewerThanItsSlotsAndDrainsOldestFirst)
{
    // One of the 64 slots stays unused, so 63 records fill the queue.
    RecordQueue<zarquin::TrackRecord, 64> queue;
    zarquin::TrackRecord record;

    for (int i = 0; i < 63; ++i)
    {
        record.track = i;
        ASSERT_TRUE (queue.push (record)) << i;
    }

    // A refused push must leave the queue as it was; 99 may not turn up among the drained records.
    record.track = 99;
    EXPECT_FALSE (queue.push (record)) << "the 64th record must wait";

    std::vector<int> seen;
    EXPECT_EQ (queue.drain ([&] (const zarquin::TrackRecord& r) { seen.push_back (r.track); }), 63);
    ASSERT_EQ (seen.size(), 63u);
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ (seen[static_cast<std::size_t> (i)], i);

    // Across the wrap of the ring the order holds too.
    seen.clear();
    // 63 records have already passed through, so these ten run over the end of the 64 slots.
    for (int i = 0; i < 10; ++i)
    {
        record.track = 100 + i;
        queue.push (record);
    }
    queue.drain ([&] (const zarquin::TrackRecord& r) { seen.push_back (r.track); });
    EXPECT_EQ (seen, (std::vector<int> { 100, 101, 102, 103, 104, 105, 106, 107, 108, 109 }));
    EXPECT_EQ (queue.getNumReady(), 0);
}

TEST (RecordQueue, TakeNewestSkipsOlderRecordsAndEmptiesTheQueue)
{
    RecordQueue<zarquin::GlobalRecord, 16> queue;
    zarquin::GlobalRecord out;
    EXPECT_FALSE (queue.takeNewest (out));

    // Wrapping positions: the newest may sit in either block of the ring.
    for (int round = 0; round < 20; ++round)
    {
        // Each round moves the positions on by 3 in a ring of 16. The two numbers share no factor,
        // so within 20 rounds the three records start at every slot, including those where they
        // straddle the wrap.
        for (uint8_t k = 1; k <= 3; ++k)
        {
            zarquin::GlobalRecord record;
            record.bytes[0] = static_cast<uint8_t> (round);
            record.bytes[208] = k;
            ASSERT_TRUE (queue.push (record));
        }

        ASSERT_TRUE (queue.takeNewest (out));
        EXPECT_EQ (out.bytes[0], round);
        EXPECT_EQ (out.bytes[208], 3) << "round " << round;
        EXPECT_EQ (queue.getNumReady(), 0);
    }
}

TEST (MidiByteRing, TakesEventsWholeOrNotAtAll)
{
    MidiByteRing ring;
    // The ring holds at most capacity - 1 bytes, so this leaves room for two: a three-byte event
    // must be refused, and a two-byte one fills the ring exactly.
    std::vector<uint8_t> big (static_cast<std::size_t> (MidiByteRing::capacity - 3), 0x11);
    ASSERT_TRUE (ring.writeEvent (big.data(), static_cast<int> (big.size())));

    const uint8_t note[] = { 0x90, 0x3C, 0x40 };
    EXPECT_FALSE (ring.writeEvent (note, 3)) << "two bytes free: the event is dropped whole";
    EXPECT_EQ (ring.getNumReady(), MidiByteRing::capacity - 3);
    EXPECT_TRUE (ring.writeEvent (note, 2));

    std::vector<uint8_t> received;
    ring.readAll ([&] (const uint8_t* data, int size) { received.insert (received.end(), data, data + size); });
    ASSERT_EQ (received.size(), big.size() + 2);
    EXPECT_EQ (received[received.size() - 2], 0x90);
    EXPECT_EQ (received.back(), 0x3C);

    // This event wraps: its bytes come back in order, in two pieces.
    const uint8_t sysEx[] = { 0xF0, 1, 2, 3, 4, 5, 0xF7 };
    // After capacity - 1 bytes have passed through, only one byte is left before the wrap, so 0xF0
    // comes in the first piece and the other six bytes in the second.
    ASSERT_TRUE (ring.writeEvent (sysEx, 7));
    received.clear();
    int pieces = 0;
    ring.readAll ([&] (const uint8_t* data, int size) { ++pieces; received.insert (received.end(), data, data + size); });
    EXPECT_EQ (pieces, 2);
    EXPECT_EQ (received, (std::vector<uint8_t> (sysEx, sysEx + 7)));

    ring.writeEvent (note, 3);
    ring.discardAll();
    EXPECT_EQ (ring.getNumReady(), 0);
    // An event without bytes is refused even though the ring is empty.
    EXPECT_FALSE (ring.writeEvent (note, 0));
}

// The producer and the consumer on two threads, with the queue often full: nothing is lost,
// duplicated or reordered. Run under ThreadSanitizer this also checks the hand-over itself.
TEST (RecordQueue, TwoThreadsHandOverEveryRecordInOrder)
{
    RecordQueue<zarquin::TrackRecord, 64> queue;
    MidiByteRing ring;
    constexpr int count = 20000;

    std::thread producer ([&]
    {
        zarquin::TrackRecord record;

        for (int i = 0; i < count; ++i)
        {
            record.track = i;
            // The low byte of the number is repeated deep inside the record, so a record handed
            // over half written shows up as a mismatch with track.
            record.sound[203] = static_cast<uint8_t> (i);
            while (! queue.push (record))
                std::this_thread::yield();

            // Number 300 becomes 44 and 2, its low and next seven bits. The pattern repeats after
            // 16384 events.
            const uint8_t event[] = { 0x90, static_cast<uint8_t> (i & 0x7F), static_cast<uint8_t> ((i >> 7) & 0x7F) };
            while (! ring.writeEvent (event, 3))
                std::this_thread::yield();
        }
    });

    int expectedTrack = 0, firstBad = 0;
    bool inOrder = true;
    std::vector<uint8_t> bytes;

    while (expectedTrack < count || bytes.size() < 3u * count)
    {
        queue.drain ([&] (const zarquin::TrackRecord& r)
        {
            // Once false, inOrder stays false, so a single misplaced record is not hidden by later
            // good ones.
            inOrder = inOrder && r.track == expectedTrack && r.sound[203] == static_cast<uint8_t> (expectedTrack);
            ++expectedTrack;
        });

        ring.readAll ([&] (const uint8_t* data, int size) { bytes.insert (bytes.end(), data, data + size); });
        std::this_thread::yield();
    }

    // Joined before the ASSERT below, which may leave the test early: destroying a thread that is
    // still joinable ends the whole program.
    producer.join();
    EXPECT_TRUE (inOrder);
    EXPECT_EQ (expectedTrack, count);
    ASSERT_EQ (bytes.size(), 3u * count);

    // Stores i + 1, so that 0 can mean "none" even when event 0 is the bad one.
    for (int i = 0; i < count && firstBad == 0; ++i)
        if (bytes[3u * i] != 0x90 || bytes[3u * i + 1] != (i & 0x7F) || bytes[3u * i + 2] != ((i >> 7) & 0x7F))
            firstBad = i + 1;
    EXPECT_EQ (firstBad, 0) << "first bad event " << firstBad - 1;
}

/*
 * Sends raw MIDI bytes through a harness into the voice engine, then reads back its free, playing
 * and released lists, its voice records and the generator slots. The tests follow a voice from
 * allocation through release or stealing to its return to the free list, along with deferred
 * starts, held notes and the update ring. The base fixture gives track 1 a steady sound on wave
 * 10, and tests replace track sounds before sending notes. Time moves only when a test ticks the
 * harness, so what is checked straight after a MIDI message shows its immediate effect.
 */
#include "support/VoiceEngineHarness.h"

#include <gtest/gtest.h>

#include <set>

using namespace zarquin;
using namespace zarquin::test;

namespace
{
    constexpr int sampledWave = 10;

    // Wave 10: one zone covering every note, looping forward.
    void writeSampledWave (VoiceRomFixture& f)
    {
        // The offset entry points wave 10 at descriptor 100. In the descriptor, the low byte 0x7F
        // of the second word is the zone's top note, 127, and the 3 that ends the third word
        // selects flag entry 3, which is why the loop flag goes there.
        f.writeWaveOffset (sampledWave, 100);
        f.writeDescriptor (100, { 0, 0x0010007F, 0x00180003, 0x0020007F });
        f.writeWaveFlags (3, voiceRom::waveFlagLoop);
    }

    struct NotesFixture : ::testing::Test
    {
        explicit NotesFixture (int polyphony = 32) : h (polyphony) {}

        void SetUp() override
        {
            writeSampledWave (h.fixture);
            h.fixture.writeDefaults();
            h.applyGlobal (defaultGlobalRecord (2));      // tracks by channel: track t on channel t - 1
            h.setTrackSound (1, steadyLayerSound (sampledWave));
        }

        // Channels count from 0 here, so channel 0 plays track 1 and channel 1 plays track 2. A
        // value above 15 would spill into the status bits.
        void noteOn (int channel, int key, int velocity = 100) { h.midi ({ static_cast<uint8_t> (0x90 | channel), static_cast<uint8_t> (key), static_cast<uint8_t> (velocity) }); }
        void noteOff (int channel, int key) { h.midi ({ static_cast<uint8_t> (0x80 | channel), static_cast<uint8_t> (key), 0 }); }

        // Returns the lowest-numbered matching voice, or -1. Any nonzero state counts, so a voice
        // in its release is still found.
        int voiceOfTrack (int track) const
        {
            for (int v = 0; v < h.engine.getPolyphony(); ++v)
                if (h.engine.voice (v).state != 0 && h.engine.voice (v).track == track)
                    return v;
            return -1;
        }

        VoiceEngineHarness h;
    };

    // The class fills the top two bits, so it must be 0 to 3: class 2 gives 0x80 | 15 = 0x8F,
    // while 4 would be lost in the cast. The record is passed by value, so the caller's sound
    // stays unchanged.
    SoundRecord withClass (SoundRecord r, int priorityClass)
    {
        layerBlock (r, 0)[layerByte::classAndOutput] = static_cast<uint8_t> ((priorityClass << 6) | 15);
        return r;
    }

    // Level byte 0xFF makes a voice loud enough that stealing it leaves the new note with a
    // pending start.
    SoundRecord boosted (SoundRecord r)
    {
        layerBlock (r, 0)[layerByte::level] = 0x80 | 127;
        return r;
    }
}

TEST_F (NotesFixture, FreshEngineHandsOutTheTopVoiceFirstAndReusesTheVoiceFreedLast)
{
    const auto& free = h.engine.freeList();
    ASSERT_EQ (free.count, 32);
    EXPECT_EQ (free[0], 31);
    EXPECT_EQ (free[31], 0);

    noteOn (0, 60);
    ASSERT_EQ (h.engine.playingList().count, 1);
    EXPECT_EQ (h.engine.playingList()[0], 31);
    EXPECT_EQ (h.engine.voice (31).state, VoiceRecord::sounding);
    EXPECT_EQ (h.slot (31).halted, 0);
    EXPECT_EQ (h.slot (31).stopped, 0);

    noteOff (0, 60);
    EXPECT_EQ (h.engine.voice (31).state, VoiceRecord::releasing);
    h.ticks (400);
    ASSERT_EQ (h.engine.voice (31).state, VoiceRecord::freeState);
    // Being back at index 0 shows that a freed voice goes to the front. Put at the back, it would
    // leave voice 30 to take the next note.
    EXPECT_EQ (h.engine.freeList()[0], 31);
    EXPECT_EQ (h.slot (31).halted, 1);

    noteOn (0, 62);
    EXPECT_EQ (h.engine.playingList()[0], 31);
}

struct AllocationFixture : NotesFixture
{
    AllocationFixture() : NotesFixture (4) {}
};

TEST_F (AllocationFixture, StealingFollowsThePriorityClasses)
{
    // Track 1 fills all four voices (3, 2, 1, 0 in playing order); optionally keys 62 and 63 are
    // released, putting voices 1 and 0 on the released list. Then track 2 asks for a voice.
    struct Case { int busyClass; bool releaseTwo; int request; int expected; };   // request 4: a drum note
    // Voice 3 is the oldest playing voice, voice 1 the one released first, and -1 means the
    // request gets nothing. A drum note ranks as class 1: it takes a released voice from busy
    // class 1 but fails against class 2.
    const Case cases[] = {
        { 0, false, 0, 3 }, { 0, true, 0, 1 },
        { 0, false, 4, 3 }, { 0, true, 4, 1 },
        { 0, true, 2, 1 },
        { 1, true, 0, -1 }, { 1, true, 4, 1 }, { 1, false, 2, 3 },
        { 2, true, 0, -1 }, { 2, true, 4, -1 },
        { 2, false, 2, 3 }, { 2, true, 2, 1 }, { 2, true, 3, 1 }, { 2, false, 3, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "busy " << c.busyClass << " released " << c.releaseTwo << " request " << c.request);
        // A polyphony change empties the voice lists, so each case starts with four free voices.
        // The count is already 4 here, and going through 5 makes it a real change.
        h.engine.setPolyphony (5);
        h.engine.setPolyphony (4);
        h.setTrackSound (1, withClass (steadyLayerSound (sampledWave), c.busyClass));
        h.setTrackSound (2, c.request == 4 ? drumSound (sampledWave, 0, 127) : withClass (steadyLayerSound (sampledWave), c.request));

        for (int key = 60; key < 64; ++key)
            noteOn (0, key);
        // With a voice still free, track 2 would take that one and nothing would be stolen.
        ASSERT_EQ (h.engine.freeList().count, 0);
        if (c.releaseTwo)
        {
            noteOff (0, 62);
            noteOff (0, 63);
            ASSERT_EQ (h.engine.releasedList().count, 2);
        }

        noteOn (1, 70);
        EXPECT_EQ (voiceOfTrack (2), c.expected);
        if (c.expected >= 0)
        {
            EXPECT_EQ (h.engine.voice (c.expected).isDrum(), c.request == 4);
        }
    }
}

TEST_F (NotesFixture, DeferredLayerStartsFollowTheirDelayAndTheNoteOff)
{
    // A releaseAfter of -1 matches no tick, so the key stays down. An expectedStartTick of -1
    // means the layer never starts.
    struct Case { int delay; bool noSustain; int releaseAfter; int expectedStartTick; };
    const Case cases[] = {
        { 10, false, -1, 10 },     // starts on the 10th tick
        { 10, false, 5, -1 },      // released before its time: dropped
        { 10, true, 5, 10 },       // no-sustain layers start anyway
        { 251, false, 20, 20 },    // starts at the note-off, in its release
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "delay " << c.delay << " release after " << c.releaseAfter);
        h.engine.setPolyphony (31);
        h.engine.setPolyphony (32);
        auto sound = steadyLayerSound (sampledWave);
        layerBlock (sound, 0)[layerByte::startDelay] = static_cast<uint8_t> (c.delay);
        if (c.noSustain)
            layerBlock (sound, 0)[layerByte::envelope3 + layerByte::envMode] = 0x40;
        h.setTrackSound (1, sound);

        noteOn (0, 60);
        int startedAt = -1;
        for (int tick = 1; tick <= 30; ++tick)
        {
            h.tick();
            if (tick == c.releaseAfter)
                noteOff (0, 60);
            // Checked after the note-off, so a start caused by the release at tick 20 is recorded
            // as 20. Both lists are counted because such a start goes straight into its release.
            if (startedAt < 0 && h.engine.playingList().count + h.engine.releasedList().count > 0)
                startedAt = tick;
        }
        EXPECT_EQ (startedAt, c.expectedStartTick);
        EXPECT_EQ (h.engine.deferredStartCount(), 0);
        if (c.delay == 251)
        {
            const auto& v = h.engine.voice (31);
            EXPECT_EQ (v.state, VoiceRecord::releasing);
            EXPECT_EQ (v.envelopes[2].segment, 5);
        }
    }
}

TEST_F (NotesFixture, The129thHeldNoteIsIgnoredAndAPolyphonyChangeCutsEverything)
{
    for (int i = 0; i < 129; ++i)
        noteOn (0, 60);
    // Repeats of one key are held as separate notes: 129 note-ons of key 60 leave 128 entries, and
    // the refused one uses up no serial number.
    EXPECT_EQ (h.engine.trackBlock (1).heldNoteCount, 128);
    EXPECT_EQ (h.engine.nextNoteSerial(), 128);

    h.engine.setPolyphony (8);
    EXPECT_EQ (h.engine.getPolyphony(), 8);
    EXPECT_EQ (h.generator.activeVoiceCount, 8);
    EXPECT_EQ (h.engine.trackBlock (1).heldNoteCount, 0);
    EXPECT_EQ (h.engine.playingList().count + h.engine.releasedList().count, 0);
    const auto& free = h.engine.freeList();
    ASSERT_EQ (free.count, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (free[i], 7 - i);
    // Runs over all 32 voices, not just the 8 kept, since those outside the new pool must be
    // silent too.
    for (int v = 0; v < 32; ++v)
    {
        EXPECT_EQ (h.engine.voice (v).state, 0) << v;
        EXPECT_EQ (h.slot (v).halted, 1) << v;
        EXPECT_EQ (h.slot (v).volumeLeft, 0) << v;
    }

    // The cut already forgot the held notes, so this late note-off must find nothing to release.
    noteOff (0, 60);
    EXPECT_EQ (h.engine.releasedList().count, 0);
    EXPECT_EQ (h.engine.freeList().count, 8);
}

TEST_F (NotesFixture, UpdateRingStaysOneCycleAtSmallPolyphonies)
{
    h.setTrackSound (1, boosted (steadyLayerSound (sampledWave)));
    for (int polyphony = 1; polyphony <= 5; ++polyphony)
    {
        SCOPED_TRACE (polyphony);
        h.engine.setPolyphony (polyphony);
        for (int i = 0; i < 12; ++i)
        {
            noteOn (0, 40 + i);          // beyond the polyphony these steal loud voices: pending starts
            if (i % 3 == 2)
                noteOff (0, 40 + i - 1);
            h.ticks (2);
        }

        // Coming back to the cursor is not enough: at polyphony 4, two separate loops of two
        // voices would also return after four steps, but the set would then hold 2 voices instead
        // of 4.
        std::set<int> seen;
        int v = h.engine.ringCursor();
        for (int i = 0; i < polyphony; ++i)
        {
            seen.insert (v);
            v = h.engine.ringNext (v);
        }
        EXPECT_EQ (v, h.engine.ringCursor());
        EXPECT_EQ (static_cast<int> (seen.size()), polyphony);
        EXPECT_LT (*seen.rbegin(), polyphony);
    }
}

TEST_F (NotesFixture, ADrumNoteThatStealsALoudVoiceStillStarts)
{
    h.engine.setPolyphony (1);
    h.setTrackSound (1, boosted (steadyLayerSound (sampledWave)));
    h.setTrackSound (2, drumSound (sampledWave, 30, 40));

    noteOn (0, 60);
    // The pending start below depends on the stolen voice being loud at this moment.
    ASSERT_GT (h.engine.voice (0).ramps.volumeLeft, 0x9600);

    noteOn (1, 36);
    // This reference stays bound to voice 0, so the checks after the ticks read its updated state.
    const auto& v = h.engine.voice (0);
    ASSERT_TRUE (v.isDrum());
    EXPECT_EQ (v.startPending, 1);
    EXPECT_EQ (h.slot (0).halted, 1);

    h.ticks (2);
    EXPECT_EQ (v.startPending, 0);
    EXPECT_EQ (v.state, VoiceRecord::sounding);
    EXPECT_EQ (h.slot (0).halted, 0);
    EXPECT_EQ (h.slot (0).stopped, 0);
}

TEST_F (NotesFixture, ReleasingAMonoVoiceUsesItsOwnKeyMode)
{
    // Track 1 plays legato (key mode 2); the last note started before the release is a key-mode-1 note on track 2.
    auto legato = steadyLayerSound (sampledWave);
    // The key mode sits in bits 4 and 5: 0x20 gives mode 2, and 0x10 below gives mode 1.
    layerBlock (legato, 0)[layerByte::modeAndSource] = 0xC0 | 0x20 | 15;
    auto retrigger = steadyLayerSound (sampledWave);
    layerBlock (retrigger, 0)[layerByte::modeAndSource] = 0xC0 | 0x10 | 15;
    h.setTrackSound (1, legato);
    h.setTrackSound (2, retrigger);

    noteOn (0, 60);
    const int v = voiceOfTrack (1);
    noteOn (0, 62);
    ASSERT_EQ (voiceOfTrack (1), v);
    EXPECT_EQ (h.engine.voice (v).key, 62);
    h.ticks (50);
    noteOn (1, 70);
    // Copied by value after the track 2 note, so the later comparison shows whether the note-off
    // restarted the envelope.
    const auto segment = h.engine.voice (v).envelopes[2].segment;

    // Key 60 is still held, so the voice falls back to it and keeps sounding instead of entering
    // the released list.
    noteOff (0, 62);
    const auto& voice = h.engine.voice (v);
    EXPECT_EQ (voice.key, 60);
    EXPECT_EQ (voice.state, VoiceRecord::sounding);
    EXPECT_EQ (voice.startType, 2);
    EXPECT_EQ (voice.envelopes[2].segment, segment);    // legato: the envelopes run on
    EXPECT_EQ (h.engine.releasedList().count, 0);
}

TEST_F (NotesFixture, ReleaseAllCutsEveryVoiceAndForgetsHeldNotesAndDeferredStarts)
{
    auto delayed = steadyLayerSound (sampledWave);
    layerBlock (delayed, 0)[layerByte::startDelay] = 50;
    h.setTrackSound (2, delayed);

    noteOn (0, 60);
    noteOn (0, 62);
    noteOff (0, 62);
    noteOn (1, 64);
    // No tick has passed, so the layer with delay 50 is still waiting and owns no voice.
    ASSERT_EQ (h.engine.deferredStartCount(), 1);

    h.engine.releaseAll();
    EXPECT_EQ (h.engine.deferredStartCount(), 0);
    EXPECT_EQ (h.engine.trackBlock (1).heldNoteCount, 0);
    EXPECT_EQ (h.engine.trackBlock (2).heldNoteCount, 0);
    EXPECT_EQ (h.engine.playingList().count, 0);
    // Key 60 was playing and key 62 already releasing, and both end up here as cutting. The
    // deferred note adds no third voice.
    ASSERT_EQ (h.engine.releasedList().count, 2);
    for (int i = 0; i < 2; ++i)
    {
        const auto& v = h.engine.voice (h.engine.releasedList()[i]);
        EXPECT_EQ (v.state, VoiceRecord::cutting);
        EXPECT_EQ (v.pressureMode, 2);
        EXPECT_EQ (v.envelopes[2].segment, 5);
    }

    // Cut voices still need ticks to finish before they return to the free list.
    h.ticks (400);
    EXPECT_EQ (h.engine.freeList().count, 32);
}

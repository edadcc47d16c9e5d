/*
 * Feeds raw MIDI messages to a voice engine held by a test harness, then checks the track blocks,
 * globals and voices that result. The tests that share the fixture start in mode 0 with a playable
 * sound on track 1; they edit bytes of the global record, apply it, send messages and read the
 * engine. The routing test builds a new harness for each row instead. Notes are looked up by key,
 * so those tests do not depend on which voice was allotted.
 */
#include "support/VoiceEngineHarness.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zarquin;
using namespace zarquin::test;

namespace
{
    // Marks a row whose message must reach blocks 0 to 8 together. It has to stay different from
    // -1 and from the block numbers in the table.
    constexpr int globalRoute = 99;

    // Wave 10 is the one the tests name in steadyLayerSound (10) and drumSound (10, ...), and its
    // descriptor is written at the offset, 100, that the wave is given. Change either number in
    // both places.
    std::unique_ptr<VoiceEngineHarness> makeHarness()
    {
        auto h = std::make_unique<VoiceEngineHarness>();
        h->fixture.writeWaveOffset (10, 100);
        h->fixture.writeDescriptor (100, { 0, 0x0010007F, 0x00180003, 0x0020007F });
        h->fixture.writeWaveFlags (3, voiceRom::waveFlagLoop);
        h->fixture.writeDefaults();
        return h;
    }

    // Makes the narrowing to a byte explicit for the brace lists below; values are taken modulo
    // 256.
    uint8_t u8 (int v) { return static_cast<uint8_t> (v); }

    struct MidiFixture : ::testing::Test
    {
        void SetUp() override
        {
            h = makeHarness();
            h->applyGlobal (record);
            h->setTrackSound (1, steadyLayerSound (10));
        }

        void apply() { h->applyGlobal (record); }
        // The channel is OR-ed into the low four bits of the status byte, so it must be 0 to 15.
        void cc (int channel, int controller, int value) { h->midi ({ u8 (0xB0 | channel), u8 (controller), u8 (value) }); }
        void noteOn (int channel, int key) { h->midi ({ u8 (0x90 | channel), u8 (key), 100 }); }
        void noteOff (int channel, int key) { h->midi ({ u8 (0x80 | channel), u8 (key), 64 }); }
        // Takes the first voice in index order that is not free, so a key that is still releasing
        // is found too. Without a match the caller gets a default record instead of a failure.
        const VoiceRecord& voiceWithKey (int key) const
        {
            for (int v = 0; v < 32; ++v)
                if (h->engine.voice (v).state != 0 && h->engine.voice (v).key == key)
                    return h->engine.voice (v);
            static const VoiceRecord none;
            return none;
        }

        std::array<uint8_t, VoiceEngine::globalRecordSize> record = defaultGlobalRecord (0);
        std::unique_ptr<VoiceEngineHarness> h;
    };
}

TEST (VoiceEngineMidi, RoutingByModeAndChannel)
{
    struct Case { int mode; int base; bool groupHigh; int channel; int expected; };   // expected: block, -1 ignored
    // Mode 3 counts channels from the base: base 5, channel 12 gives block 7, and the channel just
    // below the base is global. Mode 4 keeps that global channel, but the base does not shift the
    // tracks: with base 2, channel 2 still reaches block 3.
    const Case cases[] = {
        { 0, 0, false, 5, 0 }, { 0, 0, false, 15, 0 },
        { 7, 0, false, 9, 0 },                                    // an unknown mode is mode 0
        { 1, 3, false, 3, 0 }, { 1, 3, false, 4, -1 },
        { 2, 0, false, 0, 1 }, { 2, 0, false, 7, 8 }, { 2, 0, false, 8, -1 }, { 2, 0, false, 15, -1 },
        { 2, 0, true, 8, 9 }, { 2, 0, true, 0, -1 },
        { 3, 0, false, 15, globalRoute }, { 3, 0, false, 0, 0 }, { 3, 0, false, 7, 7 },
        { 3, 0, false, 8, -1 }, { 3, 0, false, 14, -1 },
        { 3, 5, false, 4, globalRoute }, { 3, 5, false, 5, 0 }, { 3, 5, false, 12, 7 },
        { 3, 5, false, 13, -1 }, { 3, 5, false, 3, -1 }, { 3, 5, false, 0, -1 },
        { 3, 200, false, 7, globalRoute },                        // (7 - 200) mod 16 = 15
        { 4, 0, false, 15, globalRoute }, { 4, 0, false, 0, 1 }, { 4, 0, false, 7, 8 }, { 4, 0, false, 8, -1 },
        { 4, 2, false, 1, globalRoute }, { 4, 2, false, 2, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << " base " << c.base << " channel " << c.channel);
        auto h = makeHarness();
        auto record = defaultGlobalRecord (c.mode);
        record[1] = u8 (c.base);
        record[7] = 0;                       // the controller copy track is block 0 itself
        record[10] = c.groupHigh ? 1 : 0;
        h->applyGlobal (record);

        // Pitch bend serves as the probe: its high byte 100 replaces the centre value 64 in each
        // block the message reaches.
        h->midi ({ u8 (0xE0 | c.channel), 0, 100 });
        for (int b = 0; b < VoiceEngine::blockCount; ++b)
        {
            // For -1 no block matches, so the loop also proves that an ignored message changes
            // nothing.
            const bool hit = c.expected == globalRoute ? b <= 8 : b == c.expected;
            EXPECT_EQ (h->engine.trackBlock (b).pitchBend, hit ? 100 : 64) << "block " << b;
        }
    }
}

TEST_F (MidiFixture, TrackRoutePlaysTheTracksOwnSoundAndAnUnheardProgramChangeGoesToBlock0)
{
    record = defaultGlobalRecord (2);
    record[1] = 12;                          // base channel that no track among 1-8 uses
    record[globalBlockByte (3, 0)] = 5;
    apply();
    // A drum kit differs from the layer sound that SetUp() put on track 1, so isDrum() below tells
    // which sound was played.
    h->setTrackSound (3, drumSound (10, 0, 127));
    h->factory.sounds[7] = decodeSound (steadyLayerSound (10));
    h->factory.sounds[9] = decodeSound (steadyLayerSound (10));

    noteOn (5, 60);
    const auto& v = voiceWithKey (60);
    EXPECT_EQ (v.track, 3);
    EXPECT_EQ (v.sourceBlock, 3);
    EXPECT_TRUE (v.isDrum());
    EXPECT_EQ (h->engine.trackBlock (3).heldNoteCount, 1);

    h->midi ({ 0xCC, 7 });                   // base channel 12: block 0, so the program change track (1)
    EXPECT_EQ (h->engine.trackBlock (1).sound, &h->factory.sounds[7]);
    h->midi ({ 0xC5, 9 });                   // track 3's own channel
    EXPECT_EQ (h->engine.trackBlock (3).sound, &h->factory.sounds[9]);
}

TEST_F (MidiFixture, RpnSetsBendRangeAndFineTuneOnTheBaseChannelOnly)
{
    // Controllers 101 and 100 select the registered parameter, here 0 for bend range, and
    // controller 6 then enters its value. The entry of 30 is limited to 24.
    cc (0, 101, 0);
    cc (0, 100, 0);
    cc (0, 6, 30);
    EXPECT_EQ (h->engine.globals().bendRange, 24);
    cc (0, 6, 12);
    EXPECT_EQ (h->engine.globals().bendRange, 12);
    cc (3, 6, 5);                            // not the base channel
    EXPECT_EQ (h->engine.globals().bendRange, 12);

    cc (0, 100, 1);
    // The high byte gives the upper bits and bit 6 of the low byte gives bit 0: 64 x 2 - 128 = 0,
    // and a low byte of 64 then makes it 1.
    cc (0, 6, 64);
    EXPECT_EQ (h->engine.globals().masterFineTune, 0);
    cc (0, 38, 64);
    EXPECT_EQ (h->engine.globals().masterFineTune, 1);
    cc (0, 6, 0);                            // bit 0 kept: (0 | 1) - 128
    EXPECT_EQ (h->engine.globals().masterFineTune, -127);

    // Parameter 127/127 selects nothing, so the data entry that follows must leave both values
    // alone.
    cc (0, 101, 127);
    cc (0, 100, 127);
    cc (0, 6, 3);
    EXPECT_EQ (h->engine.globals().bendRange, 12);
    EXPECT_EQ (h->engine.globals().masterFineTune, -127);

    // The limit of 24 also holds for a range that comes from the global record.
    record[6] = 30;
    apply();
    EXPECT_EQ (h->engine.globals().bendRange, 24);
}

TEST_F (MidiFixture, SustainHoldsReleasedNotesUntilThePedalLifts)
{
    cc (0, 64, 127);
    noteOn (0, 60);
    noteOff (0, 60);
    EXPECT_EQ (voiceWithKey (60).state, VoiceRecord::sustained);
    EXPECT_EQ (h->engine.releasedList().count, 1);
    cc (0, 64, 0);
    EXPECT_EQ (voiceWithKey (60).state, VoiceRecord::releasing);

    // A track that ignores the pedal releases at once.
    record[globalBlockByte (1, 2)] = 0;
    apply();
    cc (0, 64, 127);
    // A new key is needed because the voice of key 60 may still be releasing and would be found
    // first.
    noteOn (0, 62);
    noteOff (0, 62);
    EXPECT_EQ (voiceWithKey (62).state, VoiceRecord::releasing);
}

TEST_F (MidiFixture, SostenutoHoldsOnlyTheNotesDownWhenItWasPressed)
{
    noteOn (0, 60);
    // The pedal captures key 60 at once, while it is still down; key 62 comes later and stays an
    // ordinary note.
    cc (0, 66, 127);
    noteOn (0, 62);
    EXPECT_EQ (voiceWithKey (60).state, VoiceRecord::sostenutoHeld);
    EXPECT_EQ (voiceWithKey (62).state, VoiceRecord::sounding);

    noteOff (0, 60);
    noteOff (0, 62);
    EXPECT_EQ (voiceWithKey (60).state, VoiceRecord::sostenutoHeld);
    EXPECT_EQ (voiceWithKey (62).state, VoiceRecord::releasing);

    cc (0, 66, 0);
    EXPECT_EQ (voiceWithKey (60).state, VoiceRecord::releasing);
}

TEST_F (MidiFixture, ControllersOffIgnoresTheSevenControllersButNotBendOrPressure)
{
    record[2] = 0;
    apply();
    cc (0, 64, 127);
    cc (0, 1, 50);
    EXPECT_EQ (h->engine.trackBlock (0).sustain, 0);
    EXPECT_EQ (h->engine.trackBlock (0).modWheel, 0);

    h->midi ({ 0xE0, 0, 90 });
    // Channel pressure also fills the table of pressures per key; the first and last entries are
    // checked.
    h->midi ({ 0xD0, 33 });
    const auto& b = h->engine.trackBlock (0);
    EXPECT_EQ (b.pitchBend, 90);
    EXPECT_EQ (b.channelPressure, 33);
    EXPECT_EQ (b.polyPressure[0], 33);
    EXPECT_EQ (b.polyPressure[127], 33);
    EXPECT_EQ (h->engine.trackBlock (1).pitchBend, 90);      // the controller copy track
}

TEST_F (MidiFixture, ProgramChangeLoadsTheFactorySoundOnTheProgramChangeTrack)
{
    h->factory.sounds[5] = decodeSound (steadyLayerSound (10));

    // Give track 1 a CC 71 value through its own channel first.
    record = defaultGlobalRecord (2);
    apply();
    cc (0, 71, 50);
    EXPECT_EQ (h->engine.trackBlock (1).cc71, 50);

    record = defaultGlobalRecord (0);
    record[7] = 2;                            // controllers also reach track 2, not track 1
    apply();
    cc (0, 1, 33);
    cc (0, 7, 90);
    EXPECT_EQ (h->engine.trackBlock (1).modWheel, 0);

    // Program 80 loads nothing here, and the CC 71 value survives with the old sound.
    h->midi ({ 0xC0, 80 });
    EXPECT_NE (h->engine.trackBlock (1).sound, &h->factory.sounds[5]);
    EXPECT_EQ (h->engine.trackBlock (1).cc71, 50);

    h->midi ({ 0xC0, 5 });
    const auto& t = h->engine.trackBlock (1);
    // A load drops the track's CC 71 value, yet gives it the wheel and volume sent earlier on
    // channel 0, which had not reached track 1 directly.
    EXPECT_EQ (t.sound, &h->factory.sounds[5]);
    EXPECT_EQ (t.cc71, 0);
    EXPECT_EQ (t.modWheel, 33);
    EXPECT_EQ (t.volumeController, 90);

    record[3] = 0;                            // program changes off
    apply();
    h->midi ({ 0xC0, 6 });
    EXPECT_EQ (h->engine.trackBlock (1).sound, &h->factory.sounds[5]);
}

TEST_F (MidiFixture, DataBytesAreMaskedAndShortMessagesIgnored)
{
    h->midi ({ 0x90, 0xBC, 0xE4 });          // key 60, velocity 100
    const auto& v = voiceWithKey (60);
    EXPECT_EQ (v.state, VoiceRecord::sounding);
    EXPECT_EQ (v.velocity, 100);

    // In turn: a note-on without its velocity, a lone real-time byte, and a message that starts
    // with a data byte. None may add a second playing voice.
    h->midi ({ 0x90, 62 });
    h->midi ({ 0xF8 });
    h->midi ({ 0x3C, 64, 64 });
    EXPECT_EQ (h->engine.playingList().count, 1);

    h->midi ({ 0x80, 0xBC, 0 });
    EXPECT_EQ (voiceWithKey (60).state, VoiceRecord::releasing);
}

TEST_F (MidiFixture, LayeringGroupNeverReachesPastTrack16)
{
    struct Case { int firstTrack; bool groupHigh; std::vector<uint8_t> selected; int playingTrack; };   // -1: none
    const Case cases[] = {
        { 1, false, { 1 }, 1 },
        { 9, false, { 9 }, 9 },
        { 9, true, { 9 }, -1 },               // tracks 17-24 do not exist
        { 12, true, { 12, 13 }, -1 },
        { 0, false, { 0, 1 }, -1 },           // first track 0: no track plays
        { 1, false, { 40, 200 }, -1 },        // selected values above 16 are skipped: nothing selected
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "first track " << c.firstTrack << " high " << c.groupHigh);
        // The harness is shared by the rows and key 60 is never released, so the previous row's
        // voice has to go before the next lookup. Changing the polyphony and restoring it clears
        // it.
        h->engine.setPolyphony (31);
        h->engine.setPolyphony (32);
        // Every track gets a sound, so a row expecting -1 cannot pass merely because the chosen
        // track was silent.
        for (int t = 1; t <= 16; ++t)
            h->setTrackSound (t, steadyLayerSound (10));
        record = defaultGlobalRecord (0);
        record[9] = u8 (c.firstTrack);
        record[10] = c.groupHigh ? 1 : 0;
        // Byte 11 holds the number of selected tracks and the list itself starts at byte 12.
        record[11] = static_cast<uint8_t> (c.selected.size());
        for (std::size_t i = 0; i < c.selected.size(); ++i)
            record[12 + i] = c.selected[i];
        record[7] = 200;                      // becomes 1
        record[8] = 77;                       // becomes 1
        apply();
        EXPECT_EQ (h->engine.globals().controllerCopyTrack, 1);
        EXPECT_EQ (h->engine.globals().programChangeTrack, 1);

        noteOn (0, 60);
        const auto& v = voiceWithKey (60);
        // State 0 means that no voice was found, and the track field is then not read.
        EXPECT_EQ (v.state != 0 ? v.track : -1, c.playingTrack);
    }
}

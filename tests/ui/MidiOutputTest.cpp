/*
 * Checks the bytes a Ui sends, both when MidiOutput is called directly and when incoming messages
 * are forwarded to the selected tracks. MidiFixture sets up one playing track by hand, and feed()
 * passes messages in and takes what was queued. Running status, the controller cache and the held
 * notes carry over from one call to the next, so the expected bytes depend on what went before
 * within a test. The last test checks the limit on the queue.
 */
#include "ui/Ui.h"
#include "support/ExchangeRomFixture.h"
#include "support/UiOnRom.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using Bytes = std::vector<uint8_t>;

    /** A Ui that is not powered on, so nothing has been sent and every cache is empty. */
    struct MidiFixture : test::UiOnRom<test::ExchangeRomFixture>
    {
        MidiFixture()
        {
            auto& g = ui.memory.globals;
            g[globalSetting::baseChannel] = 0;
            g[globalSetting::midiMode] = 0;                 // every channel
            g[globalSetting::controllersToTracks] = 1;
            g[globalSetting::programChangesToTracks] = 1;
            g[globalSetting::forwardToTracks] = 1;
            g[globalSetting::releaseOnAllNotesOff] = 0;

            // Track 1 on channel 2, playing (state 0), keys 21..108, transpose +30.
            auto& slot = ui.memory.tracks[1];
            // Both blocks get the same values because the tests reach them separately: the program
            // and controller settings are changed in block B, the playing state in block A.
            for (const auto block : { TrackSlot::blockA, TrackSlot::blockB })
            {
                slot[block + trackBlock::state] = 0;
                slot[block + trackBlock::channel] = 2;
                slot[block + trackBlock::pressureMode] = 2;
                slot[block + trackBlock::lowKey] = 21;
                slot[block + trackBlock::highKey] = 108;
                slot[block + trackBlock::transpose] = 30;
                slot[block + trackBlock::volume] = 127;
                slot[block + trackBlock::sustain] = 0;
            }
            // Forwarding goes to the tracks in this list, so track 1 alone receives, on its own
            // channel 2.
            ui.memory.selectedTracks = { 1 };
        }

        Bytes feed (std::initializer_list<Bytes> messages)
        {
            // The whole sequence is handled before the output is taken, so bytes from several
            // messages come back as one list. take() also empties the queue for the next call.
            for (const auto& m : messages)
                ui.handleMidiMessage (m.data(), static_cast<int> (m.size()));
            return ui.midiOutput.take();
        }
    };
}

TEST (MidiOutput, RunningStatusIsKeptUntilRawBytesAreSent)
{
    MidiFixture f;
    f.ui.midiOutput.sendController (0xB3, 7, 100);
    f.ui.midiOutput.sendController (0xB3, 10, 64);
    f.ui.midiOutput.sendProgramChange (0xC3, 5);
    f.ui.midiOutput.sendProgramChange (0xC3, 6);
    // The raw 0xF8 ends the running status: program 6 goes out as a single byte, but program 7
    // after the clock needs 0xC3 again.
    const uint8_t clock[] = { 0xF8 };
    f.ui.midiOutput.sendMidi (clock);
    f.ui.midiOutput.sendProgramChange (0xC3, 7);
    EXPECT_EQ (f.ui.midiOutput.take(), (Bytes { 0xB3, 7, 100, 10, 64, 0xC3, 5, 6, 0xF8, 0xC3, 7 }));
}

TEST (MidiOutput, ControllerCacheSendsAValueOnceButSendControllerBypassesIt)
{
    MidiFixture f;
    // The first call sends 0xB4, 7, 90 and the second nothing. The direct send of 50 leaves the
    // cache at 90, so the last call sees a change and sends 50 once more; both go out without a
    // status byte.
    f.ui.midiOutput.sendControllerIfChanged (4, 7, 90);
    f.ui.midiOutput.sendControllerIfChanged (4, 7, 90);
    f.ui.midiOutput.sendController (0xB4, 7, 50);          // not cached
    f.ui.midiOutput.sendControllerIfChanged (4, 7, 50);    // the cache still says 90
    EXPECT_EQ (f.ui.midiOutput.take(), (Bytes { 0xB4, 7, 90, 7, 50, 7, 50 }));
}

TEST (MidiOutput, TrackSettingsSendTheProgramEveryTimeAndCachedControllersOnce)
{
    MidiFixture f;
    f.ui.memory.globals[globalSetting::resetController] = 11;                // the foot controller number
    auto& slot = f.ui.memory.tracks[1];
    slot[TrackSlot::blockB + trackBlock::bankSelect] = 5;                               // bank select -> controller 32
    slot[TrackSlot::blockB + trackBlock::volume] = 100;                             // volume
    slot[TrackSlot::blockB + trackBlock::controller71] = 10;                              // controller 71
    slot[TrackSlot::blockB + trackBlock::controller72] = 70;                              // controller 72 = 70 + 64, which must stay a data byte
    slot[TrackSlot::blockB + trackBlock::sustain] = 1;                               // sustain on: controller 64 is reset
    slot[TrackSlot::blockB + trackBlock::program] = 9;                               // program

    // The bank controllers 0 and 32 come before the program, since a receiver applies a bank
    // select at the next program change. 0xB2 appears again after the program because 0xC2
    // replaced it as running status. For controller 72, 70 + 64 = 134 is capped at 127, and
    // controller 11 is reset because the resetController setting names it.
    f.ui.midiOutput.sendTrackSettings (1);
    EXPECT_EQ (f.ui.midiOutput.take(), (Bytes { 0xB2, 0, 0, 32, 5, 0xC2, 9, 0xB2, 72, 127, 71, 10, 66, 0, 64, 0, 7, 100,
                                               4, 0, 11, 0, 1, 0 }));
    // The controllers are unchanged and stay silent, but the program is repeated, with its status
    // byte because a controller was sent last.
    f.ui.midiOutput.sendTrackSettings (1);
    EXPECT_EQ (f.ui.midiOutput.take(), (Bytes { 0xC2, 9 }));

    // The low seven bits of 0x85 give the value 5. Taking the bytes did not end the running
    // status, so the program goes out as a bare 9.
    slot[TrackSlot::blockB + trackBlock::controller72] = 0x85;                            // bit 7: controller 18, sent every time
    f.ui.midiOutput.sendTrackSettings (1);
    EXPECT_EQ (f.ui.midiOutput.take(), (Bytes { 9, 0xB2, 18, 5 }));   // C2 is still the running status
}

TEST (MidiOutput, ForwardingToTheSelectedTracks)
{
    struct Case
    {
        const char* what;
        std::initializer_list<Bytes> input;
        Bytes expected;
    };
    // Incoming messages are on channel 0 and leave on channel 2. Transpose turns note 60 into 90,
    // and the key range is tested on the incoming note: 100 lies within 21 to 108 and passes,
    // although it is sent as 127. For controller 72, 16 + 64 gives 80, while 70 + 64 would be 134
    // and is capped.
    const Case cases[] = {
        // 127 x 127 x 16641 >> 21 = 127; 127 x 64 x 16641 >> 21 = 64.
        { "volume 127", { { 0xB0, 7, 127 } }, { 0xB2, 7, 127 } },
        { "volume 64", { { 0xB0, 7, 64 } }, { 0xB2, 7, 64 } },
        { "controller 72 becomes 18 + 64", { { 0xB0, 72, 16 } }, { 0xB2, 18, 80 } },
        { "controller 72 saturates", { { 0xB0, 72, 70 } }, { 0xB2, 18, 127 } },
        { "sustain only with the track's sustain", { { 0xB0, 64, 127 } }, {} },
        { "other controllers pass", { { 0xB0, 74, 33 } }, { 0xB2, 74, 33 } },
        { "note 100 + 30 clamps at 127", { { 0x90, 100, 80 } }, { 0x92, 127, 80 } },
        { "a note-off for a note not held", { { 0x80, 60, 64 } }, {} },
        { "a held note's note-off", { { 0x90, 60, 80 }, { 0x80, 60, 32 } }, { 0x92, 90, 80, 0x82, 90, 32 } },
        { "velocity 0 releases with 64", { { 0x90, 60, 80 }, { 0x90, 60, 0 } }, { 0x92, 90, 80, 0x82, 90, 64 } },
        { "below the key range", { { 0x90, 20, 80 } }, {} },
        { "a two-byte note message", { { 0x90, 60 } }, {} },
        { "pitch bend", { { 0xE0, 1, 2 } }, { 0xE2, 1, 2 } },
        { "channel pressure in pressure mode 2", { { 0xD0, 51 } }, { 0xD2, 51 } },
        { "poly pressure never", { { 0xA0, 60, 10 } }, {} },
        { "program change", { { 0xC0, 12 } }, { 0xC2, 12 } },
    };

    for (const auto& c : cases)
    {
        // A new fixture per case, because a held note or a running status left by one case would
        // change the bytes of the next.
        MidiFixture f;
        EXPECT_EQ (f.feed (c.input), c.expected) << c.what;
    }
}

TEST (MidiOutput, ForwardingSkipsTracksThatDoNotPlayAndOtherChannelsInMultiModes)
{
    MidiFixture f;
    f.ui.memory.tracks[1][TrackSlot::blockA + trackBlock::state] = 1;                          // state 1 forwards nothing
    EXPECT_EQ (f.feed ({ { 0xB0, 74, 1 } }), Bytes {});

    // A second fixture, as the track of the first no longer plays. The base channel is 0, so 0xB5
    // is ignored and 0xB0 is forwarded.
    MidiFixture g;
    g.ui.memory.globals[globalSetting::midiMode] = 1;                             // base channel only
    EXPECT_EQ (g.feed ({ { 0xB5, 74, 1 } }), Bytes {});
    EXPECT_EQ (g.feed ({ { 0xB0, 74, 1 } }), (Bytes { 0xB2, 74, 1 }));
}

TEST (MidiOutput, ReleasingHeldNotesSendsTheirNoteOffsToTheTracksToo)
{
    MidiFixture f;
    f.ui.memory.globals[globalSetting::midiMode] = 1;     // controller 123 releases only outside MIDI mode 0
    f.ui.memory.globals[globalSetting::releaseOnAllNotesOff] = 1;

    // The second note-on goes out as just 92, 80 under running status. The releases alternate
    // between 0x80 and 0x82, so each of them needs its status byte.
    const auto sent = f.feed ({ { 0x90, 60, 80 }, { 0x90, 62, 80 }, { 0xB0, 123, 0 } });
    // The two notes, controller 123 passed on, then per held note (last first) the
    // note-off on slot 0's channel (0) and the forwarded note-off on the track's.
    EXPECT_EQ (sent, (Bytes { 0x92, 90, 80, 92, 80, 0xB2, 123, 0,
                              0x80, 62, 64, 0x82, 92, 64, 0x80, 60, 64, 0x82, 90, 64 }));
    EXPECT_TRUE (f.ui.systemArea().heldNotes.empty());
}

TEST (MidiOutput, TheOutgoingBufferStaysBoundedAndHoldsOnlyWholeMessages)
{
    MidiFixture f;
    // Just over half the limit, so one block fits but two do not. The value 0x11 is a data byte,
    // which lets the status byte check below notice any leftover of a block.
    const Bytes big (MidiOutput::limit / 2 + 1, 0x11);
    f.ui.midiOutput.sendController (0xB1, 7, 1);
    f.ui.midiOutput.sendMidi (big);
    f.ui.midiOutput.sendMidi (big);                        // would pass the limit: the old bytes go
    // The newest block is kept whole; the controller message and the first block are what gets
    // dropped.
    EXPECT_EQ (f.ui.midiOutput.bytes().size(), big.size());

    f.ui.midiOutput.sendController (0xB1, 7, 2);
    for (int i = 0; i < 100000; ++i)
        f.ui.midiOutput.sendController (0xB1, 7, 3);       // with running status: 2 bytes each
    EXPECT_LE (f.ui.midiOutput.bytes().size(), MidiOutput::limit);

    // After a drop the next message starts with its status byte again.
    const auto& out = f.ui.midiOutput.bytes();
    EXPECT_EQ (out.front() & 0x80, 0x80);
    // The same controller status is used throughout, so after the first byte only data bytes may
    // follow. A status byte further on would mean that running status had been lost without a
    // drop.
    for (std::size_t i = 1; i < out.size(); ++i)
        ASSERT_LT (out[i], 0x80) << i;
}

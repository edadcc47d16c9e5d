/*
 * Drives processBlock by hand and checks what a block does with queued records, MIDI events,
 * voices and gain. Eight of the ten tests stop the unit thread first, which leaves the test as the
 * one producer of the record queues and the one consumer of the MIDI ring, so results do not hang
 * on timing. They build a MIDI buffer, run blocks, then read the audio, the engine or the ring.
 * The other two keep the unit running: one plays the sound it publishes, one goes through JUCE's
 * player. State carries over between blocks, so the order of runs matters.
 */
#include "plugin/ZarquinAudioProcessor.h"

#include "ProcessorTestSupport.h"
#include "support/PlayableRomSet.h"
#include "support/TemporaryHome.h"
#include "support/VoiceRomFixture.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

using zarquin::ZarquinAudioProcessor;


namespace
{
    // One raw MIDI message and its sample offset in the block. The bytes may be cut short and the
    // offset may lie past the block's end; some tests rely on both.
    struct Event
    {
        std::vector<uint8_t> bytes;
        int position = 0;
    };

    // MidiBuffer copies the bytes, so the events may be temporaries. It takes the size as an upper
    // limit, which keeps a two-byte note on two bytes long.
    juce::MidiBuffer midiOf (const std::vector<Event>& events)
    {
        juce::MidiBuffer midi;
        for (const auto& e : events)
            midi.addEvent (e.bytes.data(), static_cast<int> (e.bytes.size()), e.position);
        return midi;
    }

    /** Takes every byte waiting in the MIDI ring, as its consumer: only while the unit thread is stopped. */
    std::vector<uint8_t> takeRing (ZarquinAudioProcessor& p)
    {
        std::vector<uint8_t> bytes;
        p.getUnitRunner().link().midiRing.readAll ([&] (const uint8_t* data, int size) { bytes.insert (bytes.end(), data, data + size); });
        return bytes;
    }

    // Counts over all maxVoices slots rather than the current polyphony, so a voice above a
    // lowered limit would still be seen.
    int soundingVoices (const zarquin::SoundEngine& engine)
    {
        int n = 0;
        for (int v = 0; v < zarquin::VoiceEngine::maxVoices; ++v)
            n += engine.voiceEngine().voice (v).state == zarquin::VoiceRecord::sounding ? 1 : 0;
        return n;
    }

    /**
        Processors over a ROM set with a sine on track 1, prepared at 48 kHz, their unit threads
        stopped after power-on so that a test alone feeds the queues and reads the MIDI ring.
    */
    class ProcessBlock : public ::testing::Test
    {
    protected:
        zarquin::test::TemporaryHome home;
        zarquin::test::PlayableRomSet roms;

        // The ROM set has to be in place before a test constructs a processor, because
        // makeProcessor expects the ROMs to be loaded as soon as the constructor returns.
        void SetUp() override { roms.install (home.applicationData()); }

        // Stopping the unit comes first: only then may this thread read the ring. A test that
        // needs the unit alive must construct its own processor.
        std::unique_ptr<ZarquinAudioProcessor> makeProcessor (double rate = 48000.0)
        {
            auto p = std::make_unique<ZarquinAudioProcessor>();
            // This is EXPECT and not ASSERT because a GoogleTest ASSERT returns void, which a
            // function with a result cannot do.
            EXPECT_TRUE (p->romsLoaded.load());
            p->getUnitRunner().stop();
            p->prepareToPlay (rate, 512);

            // Takes the power-on records and drops the ring's bytes, so each test starts clean.
            run (*p, 0, {});
            takeRing (*p);
            return p;
        }

        // Runs one block and hands back its audio; what is left in the MIDI buffer is dropped.
        // With 0 samples nothing is rendered, but queues and events are still handled. JUCE does
        // not clear a new buffer, so the samples are whatever processBlock wrote.
        static juce::AudioBuffer<float> run (ZarquinAudioProcessor& p, int samples, const std::vector<Event>& events, int channels = 2)
        {
            juce::AudioBuffer<float> buffer (channels, samples);
            auto midi = midiOf (events);
            p.processBlock (buffer, midi);
            return buffer;
        }

        // Copies the samples into a vector so that one comparison covers both length and content.
        static std::vector<float> channel (const juce::AudioBuffer<float>& b, int c)
        {
            return { b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples() };
        }

        static Event noteOn (uint8_t key, int position = 0) { return { { 0x90, key, 100 }, position }; }
    };
}

TEST_F (ProcessBlock, OnlyTheNewestOfThreeGlobalRecordsReachesTheEngine)
{
    auto p = makeProcessor();
    auto& engine = *p->getSoundEngine();

    // Let the effect installed at power-on settle, so any change that follows shows.
    for (int i = 0; i < 400 && engine.effects().isChangeRunning(); ++i)
        run (*p, 512, {});
    // If a change were still running here, the later check that none runs could not tell an old
    // change from a new one.
    ASSERT_FALSE (engine.effects().isChangeRunning());

    const auto effect = engine.lastEffectNumber;
    const auto parameters = engine.lastEffectParameters;
    const auto loads = engine.effects().registerLoadCount();

    // The older two would change the effect program or its parameters; the newest keeps both.
    zarquin::GlobalRecord records[3];
    for (int i = 0; i < 3; ++i)
    {
        const auto g = zarquin::test::defaultGlobalRecord (2);
        std::copy (g.begin(), g.end(), records[i].bytes.begin());
        records[i].bytes[6] = static_cast<uint8_t> (i + 1);     // bend range 1, 2, 3
        records[i].bytes[198] = effect;
        std::copy (parameters.begin(), parameters.end(), records[i].bytes.begin() + 199);
    }
    // Modulo 13 keeps the number within 0 to 12 and still different from the current one: 4
    // becomes 5, and 12 becomes 0.
    records[0].bytes[198] = static_cast<uint8_t> ((effect + 1) % 13);
    // Flipping the lowest bit gives a different parameter whatever its value was: 6 becomes 7, and
    // 7 becomes 6.
    records[1].bytes[199] = static_cast<uint8_t> (parameters[0] ^ 1);

    for (const auto& r : records)
        ASSERT_TRUE (p->getUnitRunner().link().globalQueue.push (r));

    // All three records wait in the queue before this one block. Had the older two been applied in
    // turn, the bend range would still end at 3, but the effect would have changed and the load
    // count would have moved.
    run (*p, 0, {});
    EXPECT_EQ (engine.voiceEngine().globals().bendRange, 3);
    EXPECT_FALSE (engine.effects().isChangeRunning());
    EXPECT_EQ (engine.effects().registerLoadCount(), loads);
    EXPECT_EQ (p->getUnitRunner().link().globalQueue.getNumReady(), 0);
}

TEST_F (ProcessBlock, RendersTheStretchesBetweenMidiEvents)
{
    // Events at 0, 100 and 600 of a 512-sample block: the stretches are 0..100 and 100..512,
    // and the event at 600 takes effect from the next block. The same calls made as separate
    // blocks must give the same samples.
    auto whole = makeProcessor();
    // A second processor is needed because rendering advances the voices; both start from the same
    // state and receive the same notes.
    auto pieces = makeProcessor();

    const auto first = run (*whole, 512, { noteOn (60, 0), noteOn (64, 100), noteOn (67, 600) });
    const auto second = run (*whole, 512, {});

    // The zero-sample block starts the note before anything is rendered, like an event at offset
    // 0. The next runs cover 100 and 412 samples, 512 together, with key 64 at the seam.
    run (*pieces, 0, { noteOn (60) });
    const auto a = run (*pieces, 100, {});
    const auto b = run (*pieces, 412, { noteOn (64) });
    // Key 67 sat at offset 600 of a 512-sample block, so here it goes to the very start of the
    // following block, not to offset 88.
    const auto c = run (*pieces, 512, { noteOn (67) });

    for (int ch = 0; ch < 2; ++ch)
    {
        auto expected = channel (a, ch);
        const auto rest = channel (b, ch);
        expected.insert (expected.end(), rest.begin(), rest.end());
        EXPECT_EQ (channel (first, ch), expected) << ch;
        EXPECT_EQ (channel (second, ch), channel (c, ch)) << ch;
    }

    // Two silent renders would also be equal, so this makes sure that there was something to
    // compare.
    EXPECT_GT (first.getMagnitude (0, 0, 512), 0.0f);
}

TEST_F (ProcessBlock, ChannelMessagesSetTheControllerBytesAndEveryEventReachesTheRing)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int controller;         // byte set, -1 for none
        uint8_t value;
    };

    // The cases share one processor, so each starts from the bytes the one before it left. After
    // the first case bytes 7 and 8 hold 61 and 77; the two-byte note on with key 62 must leave
    // that 61 alone.
    const Case cases[] = {
        { "note on, any channel", { 0x95, 61, 77 }, 7, 61 },
        { "modulation wheel", { 0xB0, 1, 11 }, 1, 11 },
        { "foot controller", { 0xB3, 4, 12 }, 3, 12 },
        { "sustain pedal", { 0xB0, 64, 127 }, 4, 127 },
        { "controller 71", { 0xB0, 71, 13 }, 5, 13 },
        { "volume is no controller byte", { 0xB0, 7, 99 }, -1, 0 },
        { "channel pressure", { 0xD5, 44 }, 6, 44 },
        { "pitch bend takes its second data byte", { 0xE0, 0x12, 0x34 }, 0, 0x34 },
        { "note on with velocity 0", { 0x90, 61, 0 }, -1, 0 },
        { "two-byte note on", { 0x90, 62 }, -1, 0 },
        { "SysEx", { 0xF0, 0x43, 0x10, 0x7F, 0xF7 }, -1, 0 },
        { "clock", { 0xF8 }, -1, 0 },
    };

    auto p = makeProcessor();
    auto& engine = *p->getSoundEngine();

    for (const auto& c : cases)
    {
        const auto before = engine.controllers;
        run (*p, 64, { { c.bytes, 10 } });

        auto expected = before;
        if (c.controller >= 0)
            expected[static_cast<std::size_t> (c.controller)] = c.value;
        // A note on sets two bytes, key and velocity; the table names only the key's, and 77 is
        // the velocity of the one case that uses byte 7.
        if (c.controller == 7)
            expected[8] = 77;
        expected[9] = engine.controllers[9];    // the engine's own flag

        EXPECT_EQ (engine.controllers, expected) << c.what;
        // Taking the ring in every pass also empties it, so each comparison sees the bytes of its
        // own case only.
        EXPECT_EQ (takeRing (*p), c.bytes) << c.what;
    }
}

TEST_F (ProcessBlock, OnlyWholeChannelMessagesReachTheVoiceEngine)
{
    auto p = makeProcessor();
    auto& engine = *p->getSoundEngine();

    run (*p, 64, { { { 0x90, 62 }, 0 }, { { 0xF0, 0x90, 60, 100, 0xF7 }, 1 } });
    EXPECT_EQ (soundingVoices (engine), 0) << "a short note on or one inside a SysEx plays nothing";

    run (*p, 64, { noteOn (60) });
    // Without a sounding voice here, the count of 0 after the note off would prove nothing.
    ASSERT_GT (soundingVoices (engine), 0);

    // Velocity 0 is a note off: it still reaches the voice engine.
    run (*p, 64, { { { 0x90, 60, 0 }, 0 } });
    EXPECT_EQ (soundingVoices (engine), 0);
}

TEST_F (ProcessBlock, PolyphonyIsClampedAndAPanicCountChangeReleasesVoicesOnce)
{
    auto p = makeProcessor();
    auto& voices = p->getSoundEngine()->voiceEngine();

    // The first element names its type and the others take it from there. The pairs show both ends
    // of the range, 0 raised to 1 and 200 lowered to 128, and two values that pass unchanged.
    for (const auto& [asked, used] : { std::pair { 0, 1 }, { 200, 128 }, { 48, 48 }, { 32, 32 } })
    {
        p->polyphony.store (asked);
        // The stored value takes effect when a block runs, so the check has to come after one.
        run (*p, 16, {});
        EXPECT_EQ (voices.getPolyphony(), used) << asked;
    }

    run (*p, 64, { noteOn (60) });
    ASSERT_GT (soundingVoices (*p->getSoundEngine()), 0);

    p->getUnitRunner().link().panicCount.store (1);
    run (*p, 64, {});
    EXPECT_EQ (soundingVoices (*p->getSoundEngine()), 0);

    // The count stays at 1 from here on. The second run gives a repeated release the chance to
    // show before the voices are counted.
    run (*p, 64, { noteOn (64) });
    run (*p, 64, {});
    EXPECT_GT (soundingVoices (*p->getSoundEngine()), 0) << "the same count again releases nothing";
}

TEST_F (ProcessBlock, GainIsSquaredAndAMonoBusGetsTheLeftChannel)
{
    // Three processors get identical events, each advancing its own engine, so their samples can
    // be compared one by one.
    auto full = makeProcessor();
    auto half = makeProcessor();
    auto mono = makeProcessor();
    half->outputGain.store (0.5f);

    for (int block = 0; block < 4; ++block)
    {
        const std::vector<Event> events = block == 0 ? std::vector<Event> { noteOn (60, 200) } : std::vector<Event> {};
        const auto f = run (*full, 512, events);
        const auto h = run (*half, 512, events);
        const auto m = run (*mono, 512, events, 1);

        for (int i = 0; i < 512; ++i)
        {
            // A gain of 0.5 squared is 0.25. Scaling by a power of two leaves the float's mantissa
            // alone, so exact equality can be asked for; a gain such as 0.3 would bring in
            // rounding.
            ASSERT_EQ (h.getSample (0, i), f.getSample (0, i) * 0.25f) << i;
            ASSERT_EQ (h.getSample (1, i), f.getSample (1, i) * 0.25f) << i;
            // The mono output has to match the left channel at full level, not a mix of left and
            // right.
            ASSERT_EQ (m.getSample (0, i), f.getSample (0, i)) << i;
        }
    }

    EXPECT_GT (run (*full, 512, {}).getMagnitude (0, 0, 512), 0.0f);
}

TEST_F (ProcessBlock, ARejectedHostRateIsSilentUntilALaterPrepareSucceeds)
{
    // 1000 Hz asks the converter for a ratio above 24.
    auto p = makeProcessor (1000.0);

    for (int block = 0; block < 4; ++block)
    {
        const auto b = run (*p, 512, block == 0 ? std::vector<Event> { noteOn (60) } : std::vector<Event> {});
        EXPECT_EQ (b.getMagnitude (0, 512), 0.0f);
    }

    EXPECT_EQ (takeRing (*p), (std::vector<uint8_t> { 0x90, 60, 100 })) << "MIDI is still handled";
    EXPECT_GT (soundingVoices (*p->getSoundEngine()), 0);

    // No further note is sent after this. What is heard next is the voice that began while the
    // output was silent, so a successful prepare must leave it sounding.
    p->prepareToPlay (48000.0, 512);
    EXPECT_GT (run (*p, 512, {}).getMagnitude (0, 512), 0.0f);
}

TEST_F (ProcessBlock, ANoteOnTrackOnePlaysTheSoundTheUnitPublished)
{
    // The real path: the unit thread powers on and queues track 1's sine sound.
    ZarquinAudioProcessor p;
    ASSERT_TRUE (zarquin::test::waitUntilRunning (p));
    p.prepareToPlay (44100.0, 256);

    // Gives the peak over 20 blocks of 256 samples, 5120 in all or about 116 ms at 44.1 kHz, with
    // the note on at the start of the first block if asked for.
    const auto peakOf = [&] (bool withNote)
    {
        float peak = 0.0f;
        for (int block = 0; block < 20; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            auto midi = midiOf (withNote && block == 0 ? std::vector<Event> { { { 0x90, 60, 100 }, 0 } } : std::vector<Event> {});
            p.processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, 256));
        }
        return peak;
    };

    // The quiet pass has to come first: the played pass sends no note off, so its note could ring
    // on into a later one.
    const auto quiet = peakOf (false);
    const auto played = peakOf (true);
    EXPECT_EQ (quiet, 0.0f);
    EXPECT_GT (played, 0.001f);
}

TEST_F (ProcessBlock, NothingThatComesInGoesOutAsMidi)
{
    auto p = makeProcessor();
    const std::vector<Event> events { noteOn (60, 0), { { 0xB0, 7, 100 }, 10 }, { { 0xE0, 0, 0x50 }, 20 },
                                      { { 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }, 30 }, { { 0x80, 60, 0 }, 300 } };
    // The buffer is kept here instead of using run, which would drop it, since what processBlock
    // leaves in it is the point of the test.
    auto midi = midiOf (events);
    juce::AudioBuffer<float> buffer (2, 512);
    p->processBlock (buffer, midi);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (takeRing (*p).size(), 3u + 3u + 3u + 6u + 3u) << "the unit still sees every byte";
}

namespace
{
    // An audio device that the test drives by hand: 48 kHz, 512 samples, stereo out.
    struct HandDrivenDevice : juce::AudioIODevice
    {
        HandDrivenDevice() : juce::AudioIODevice ("hand", "test") {}
        juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
        juce::StringArray getInputChannelNames() override { return {}; }
        juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
        int getDefaultBufferSize() override { return 512; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override {}
        bool isOpen() override { return true; }
        // The callback is not kept, because the test calls the player's callbacks itself.
        void start (juce::AudioIODeviceCallback*) override {}
        void stop() override {}
        bool isPlaying() override { return true; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return 512; }
        double getCurrentSampleRate() override { return 48000.0; }
        int getCurrentBitDepth() override { return 32; }
        // A bit mask: 3 has bits 0 and 1 set, which makes both outputs active.
        juce::BigInteger getActiveOutputChannels() const override { return 3; }
        juce::BigInteger getActiveInputChannels() const override { return 0; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }
    };

    // What processBlock was given and what it left for the player to send to the MIDI output.
    struct ObservedProcessor : ZarquinAudioProcessor
    {
        // Plain ints are enough, as the test calls the audio callback on its own thread and reads
        // the totals there.
        int eventsIn = 0, eventsLeft = 0;

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            eventsIn += midi.getNumEvents();
            ZarquinAudioProcessor::processBlock (buffer, midi);
            eventsLeft += midi.getNumEvents();
        }
    };
}

TEST_F (ProcessBlock, TheStandalonePlayerHasNoMidiToSendOn)
{
    // The standalone program plays the processor through JUCE's player, which sends whatever
    // MIDI the block leaves to the chosen MIDI output.
    ObservedProcessor p;
    ASSERT_TRUE (zarquin::test::waitUntilRunning (p));
    HandDrivenDevice device;
    juce::AudioProcessorPlayer player;
    player.setProcessor (&p);
    // Gives the player the device's rate and block size, with which it prepares the processor;
    // blocks may only follow after this.
    player.audioDeviceAboutToStart (&device);

    juce::AudioBuffer<float> out (2, 512);
    for (int block = 0; block < 4; ++block)
    {
        auto message = juce::MidiMessage::noteOn (1, 60 + block, (juce::uint8) 100);
        // The player's MIDI collector places a message in a block by its time stamp, in seconds of
        // this same millisecond counter, so it has to be set.
        message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        player.handleIncomingMidiMessage (nullptr, message);
        player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, 512, {});
    }

    player.audioDeviceStopped();
    player.setProcessor (nullptr);
    // Shows that the notes did reach processBlock; otherwise finding none left over would mean
    // nothing.
    EXPECT_GT (p.eventsIn, 0);
    EXPECT_EQ (p.eventsLeft, 0);
}

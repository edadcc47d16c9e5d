#include "support/PlayableRomSet.h"
#include "support/TemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a host application would.
namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 480;     // 10 ms

    /**
        A loaded and prepared instance that a test plays like a host's track: MIDI at the start
        of a block, then as many blocks as asked for, the left channel kept. Anything the
        plug-in sends back as MIDI is collected.
    */
    struct Player
    {
        juce::AudioPluginInstance& instance;
        std::vector<float> left;
        int midiOut = 0;

        explicit Player (juce::AudioPluginInstance& i) : instance (i)
        {
            instance.setPlayConfigDetails (0, 2, hostRate, blockSize);
            instance.prepareToPlay (hostRate, blockSize);
        }

        ~Player() { instance.releaseResources(); }

        void play (std::initializer_list<juce::MidiMessage> messages, int blocks)
        {
            left.clear();
            juce::AudioBuffer<float> buffer (2, blockSize);

            for (int block = 0; block < blocks; ++block)
            {
                buffer.clear();
                juce::MidiBuffer midi;
                if (block == 0)
                    for (const auto& m : messages)
                        midi.addEvent (m, 0);

                instance.processBlock (buffer, midi);
                midiOut += midi.getNumEvents();
                left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            }
        }

        /** Plays notes until track 1's sound, which the unit publishes soon after the start, sounds. */
        bool waitUntilItSounds()
        {
            for (int attempt = 0; attempt < 200; ++attempt)
            {
                play ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }, 5);
                const auto sounded = rms (left.size() - blockSize) > 0.0;
                play ({ juce::MidiMessage::noteOff (1, 60) }, 20);

                if (sounded)
                    return true;

                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }

            return false;
        }

        /** RMS of the last `count` samples played. */
        double rms (std::size_t count) const
        {
            double sum = 0.0;
            for (auto i = left.size() - count; i < left.size(); ++i)
                sum += double (left[i]) * double (left[i]);
            return std::sqrt (sum / double (count));
        }

        /**
            Frequency of the last `count` samples, from the first and last rising zero crossings;
            a crossing counts only after the signal went below a third of its peak, so that the
            small steps of a quiet signal around zero are not taken for cycles.
        */
        double frequency (std::size_t count) const
        {
            const auto begin = left.size() - count;
            float peak = 0.0f;
            for (auto i = begin; i < left.size(); ++i)
                peak = std::max (peak, std::abs (left[i]));

            double first = -1.0, last = -1.0;
            int cycles = -1;
            bool armed = false;

            for (auto i = begin + 1; i < left.size(); ++i)
            {
                armed = armed || left[i] < -peak / 3.0f;

                if (armed && left[i - 1] < 0.0f && left[i] >= 0.0f)
                {
                    const auto at = double (i - 1) + double (-left[i - 1]) / double (left[i] - left[i - 1]);
                    if (first < 0.0)
                        first = at;
                    last = at;
                    ++cycles;
                    armed = false;
                }
            }

            return cycles > 0 ? hostRate * cycles / (last - first) : 0.0;
        }
    };

    class Vst3Host : public ::testing::Test
    {
    protected:
        zarquin::test::TemporaryHome home;
        zarquin::test::PlayableRomSet roms;
        juce::VST3PluginFormat format;

        void SetUp() override
        {
            // Installed the way a user installs one, so that the plug-in finds it on its own.
            roms.install (home.applicationData());
        }

        std::unique_ptr<juce::PluginDescription> describe()
        {
            juce::OwnedArray<juce::PluginDescription> found;
            // The module sits in Corvane.vst3/Contents/<architecture>/.
            const auto bundle = juce::File (CORVANE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
            format.findAllTypesForFile (found, bundle.getFullPathName());

            if (found.size() != 1)
                return {};

            return std::make_unique<juce::PluginDescription> (*found[0]);
        }

        std::unique_ptr<juce::AudioPluginInstance> instantiate (const juce::PluginDescription& description)
        {
            juce::String error;
            auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
            EXPECT_TRUE (error.isEmpty()) << error;
            return instance;
        }

        std::unique_ptr<juce::AudioPluginInstance> soundingInstance;
        std::optional<Player> playing;

        /** Loads and prepares an instance, then plays notes until track 1's sound sounds. */
        void startSounding()
        {
            const auto description = describe();
            ASSERT_NE (description, nullptr);
            soundingInstance = instantiate (*description);
            ASSERT_NE (soundingInstance, nullptr);
            playing.emplace (*soundingInstance);
            ASSERT_TRUE (playing->waitUntilItSounds());
        }

        static juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
        {
            juce::MemoryBlock block;
            instance.getStateInformation (block);
            return block;
        }
    };

    constexpr std::size_t measured = 4800;   // the last 100 ms of a stretch
}

TEST_F (Vst3Host, DescribesAStereoInstrumentWithMidiInput)
{
    const auto description = describe();
    ASSERT_NE (description, nullptr);
    EXPECT_EQ (description->name, "Corvane");
    EXPECT_EQ (description->manufacturerName, "Pellwick");
    EXPECT_TRUE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 0);
    EXPECT_EQ (description->numOutputChannels, 2);

    auto instance = instantiate (*description);
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
}

TEST_F (Vst3Host, PlaysANoteAndGivesItsStateBack)
{
    const auto description = describe();
    ASSERT_NE (description, nullptr);
    auto first = instantiate (*description);
    ASSERT_NE (first, nullptr);

    first->setPlayConfigDetails (0, 2, 48000.0, 512);
    first->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    // The unit thread publishes track 1's sound soon after the start; notes go on until it sounds.
    for (int block = 0; block < 400 && peak == 0.0f; ++block)
    {
        buffer.clear();
        midi.clear();
        if (block % 50 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);

        first->processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));

        peak = std::max (peak, buffer.getMagnitude (0, 512));
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    EXPECT_GT (peak, 0.0f);
    first->releaseResources();

    const auto saved = stateOf (*first);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = instantiate (*description);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (stateOf (*second), saved);
}

TEST_F (Vst3Host, AControllerAndABendChangeTheSoundAsTheUnitsRulesSay)
{
    ASSERT_NO_FATAL_FAILURE (startSounding());
    auto& player = *playing;

    player.play ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }, 30);
    const auto level = player.rms (measured);
    const auto pitch = player.frequency (measured);
    ASSERT_GT (level, 0.0);
    ASSERT_GT (pitch, 0.0);

    // The voice's level sum: base 254 + level curve of the layer level, the track volume and
    // the key range level (127 each: 254) + CC 7 + 127 = 1270 at CC 7 = 127; with pan byte 128
    // and the amplitude envelope at 32512, v = (128 + 1270) x 4 + 32512 / 32 = 6608, whose
    // volume word ((v x 48 - 26240) mod 65536) + 0x0FF0 = 0x8070 gives register 0x80, curve 128.
    // CC 7 at 100 takes 27 from the sum: v = 6500, word 0x6C30, register 0x6C, curve 56.
    player.play ({ juce::MidiMessage::controllerEvent (1, 7, 100) }, 30);
    EXPECT_NEAR (player.rms (measured) / level, 56.0 / 128.0, 0.01);
    EXPECT_NEAR (player.frequency (measured) / pitch, 1.0, 0.002);
    player.play ({ juce::MidiMessage::controllerEvent (1, 7, 127) }, 30);
    EXPECT_NEAR (player.rms (measured) / level, 1.0, 0.02);

    // Full bend up with a range of 2: bend value 127 x 260 - 16640 = 16380, times 2 and shifted
    // down by 6, raises the pitch by 511/256 semitones.
    player.play ({ juce::MidiMessage::pitchWheel (1, 16383) }, 30);
    EXPECT_NEAR (player.frequency (measured) / pitch, std::pow (2.0, 511.0 / 3072.0), 0.003);
    player.play ({ juce::MidiMessage::pitchWheel (1, 8192) }, 30);
    EXPECT_NEAR (player.frequency (measured) / pitch, 1.0, 0.002);

    EXPECT_EQ (player.midiOut, 0) << "nothing that came in goes out again";
}

TEST_F (Vst3Host, AProgramChangeSelectsTheNewSound)
{
    ASSERT_NO_FATAL_FAILURE (startSounding());
    auto& player = *playing;

    player.play ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }, 30);
    const auto pitch = player.frequency (measured);
    ASSERT_GT (pitch, 0.0);
    player.play ({ juce::MidiMessage::noteOff (1, 60) }, 30);

    // Factory sound 1 is factory sound 0 tuned up an octave.
    player.play ({ juce::MidiMessage::programChange (1, zarquin::test::PlayableRomSet::octaveUpSound) }, 5);
    player.play ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }, 30);
    EXPECT_NEAR (player.frequency (measured) / pitch, 2.0, 0.004);

    EXPECT_EQ (player.midiOut, 0) << "nothing that came in goes out again";
}

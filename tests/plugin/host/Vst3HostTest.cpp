#include "support/PlayableRomSet.h"
#include "support/TemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a host application would.
namespace
{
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

        static juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
        {
            juce::MemoryBlock block;
            instance.getStateInformation (block);
            return block;
        }
    };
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

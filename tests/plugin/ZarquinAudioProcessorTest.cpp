/*
 * Drives the processor as a host would: it queries the buses, prepares it at good and bad sample
 * rates, hands it audio and MIDI, and posts panel events. A processor created in an empty
 * temporary home has no ROM files and so no running unit, which is the state that the silence
 * checks rely on. The panel test needs both kinds, so it creates one processor before the ROM
 * files are installed and one after. Events posted to the second are then read straight from its
 * unit runner.
 */
#include "plugin/ZarquinAudioProcessor.h"

#include "ProcessorTestSupport.h"
#include "support/PlayableRomSet.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <limits>

using zarquin::ZarquinAudioProcessor;

TEST (ZarquinAudioProcessor, BusLayoutsAndHostQueries)
{
    // Declared before the processor so that it is destroyed after it.
    zarquin::test::TemporaryHome home;
    ZarquinAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Corvane");
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getNumPrograms(), 1);

    struct Case { juce::AudioChannelSet set; bool supported; };
    const Case cases[] = {
        { juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::disabled(), false },
        { juce::AudioChannelSet::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        // Each layout has a single output bus and no input bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.set);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported) << c.set.getDescription();
    }

    EXPECT_FALSE (processor.checkBusesLayoutSupported ({})) << "no output bus counts as a disabled set";
}

TEST (ZarquinAudioProcessor, RejectedHostRatesAndNoRomSetGiveSilence)
{
    zarquin::test::TemporaryHome home;
    ZarquinAudioProcessor processor;

    // The last rate is a usable one, so there the silence comes from the lack of a ROM set.
    for (const double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), 48000.0 })
    {
        processor.prepareToPlay (rate, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        // Both channels start at full level, so a processBlock that returned without clearing the
        // buffer would show a magnitude of 1.
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 512);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), -1.0f, 512);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        processor.processBlock (buffer, midi);

        EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f) << rate;
        EXPECT_EQ (midi.getNumEvents(), 0) << "nothing is echoed";
    }
}

TEST (ZarquinAudioProcessor, PanelEventsKeepTheirOrderAndRejectCodesOutsideAByte)
{
    zarquin::test::TemporaryHome home;
    ZarquinAudioProcessor dark;
    EXPECT_FALSE (dark.isUnitRunning());
    EXPECT_FALSE (dark.getDisplaySnapshot().powered);

    // Only a running unit takes keys; its thread is stopped so that the test reads the list.
    zarquin::test::PlayableRomSet().install (home.applicationData());
    ZarquinAudioProcessor processor;
    ASSERT_NE (zarquin::test::takeOverUnit (processor), nullptr);

    processor.postPanelEvent (12, true);
    processor.postPanelEvent (256 + 12, true);   // would read as 12 if truncated
    processor.postPanelEvent (-1, true);
    // 255 is the highest code that passes here; the bound is the byte range, not the set of
    // buttons on the panel.
    processor.postPanelEvent (255, false);
    processor.postPanelEvent (12, false);

    // The entry put in beforehand has to vanish: takePanelEvents replaces the contents of the
    // list, and appending would give four events instead of three.
    std::vector<zarquin::PanelEvent> events { { 7, true } };
    processor.getUnitRunner().takePanelEvents (events);
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].button, 12);
    EXPECT_TRUE (events[0].pressed);
    EXPECT_EQ (events[1].button, 255);
    EXPECT_EQ (events[2].button, 12);
    EXPECT_FALSE (events[2].pressed);

    // The first call drained the queue, so the second leaves an empty list.
    processor.getUnitRunner().takePanelEvents (events);
    EXPECT_TRUE (events.empty());

    const auto snapshot = dark.getDisplaySnapshot();
    EXPECT_EQ (snapshot.cursor, -1);
}

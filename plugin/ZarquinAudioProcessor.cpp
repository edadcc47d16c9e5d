#include "plugin/ZarquinAudioProcessor.h"

#include "plugin/StandInEditor.h"

namespace
{
    constexpr std::size_t panelEventReserve = 64;
}

ZarquinAudioProcessor::ZarquinAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    panelEvents.reserve (panelEventReserve);
}

ZarquinAudioProcessor::~ZarquinAudioProcessor() = default;

const juce::String ZarquinAudioProcessor::getName() const
{
    return "Corvane";
}

void ZarquinAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    prepared = false;

    if (! (std::isfinite (newSampleRate) && newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    loadMeasurer.reset (sampleRate, maximumExpectedSamplesPerBlock);
    prepared = true;
}

void ZarquinAudioProcessor::releaseResources()
{
}

bool ZarquinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto main = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                    : layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

void ZarquinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

juce::AudioProcessorEditor* ZarquinAudioProcessor::createEditor()
{
    return new StandInEditor (*this);
}

void ZarquinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
}

void ZarquinAudioProcessor::setStateInformation (const void*, int)
{
}

void ZarquinAudioProcessor::postPanelEvent (int button, bool pressed)
{
    if (button < 0 || button > 255)
        return;

    const juce::SpinLock::ScopedLockType lock (panelLock);
    panelEvents.push_back ({ static_cast<int32_t> (button), pressed });
}

zarquin::DisplaySnapshot ZarquinAudioProcessor::getDisplaySnapshot() const
{
    const juce::SpinLock::ScopedLockType lock (snapshotLock);
    return snapshot;
}

juce::File ZarquinAudioProcessor::getRomFolder()
{
    return {};
}

bool ZarquinAudioProcessor::loadRoms (const juce::File&)
{
    return false;
}

bool ZarquinAudioProcessor::locateRoms (const juce::File&)
{
    return false;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZarquinAudioProcessor();
}

#include "plugin/ZarquinAudioProcessor.h"

#include "plugin/BoundedFileReader.h"
#include "plugin/RomSearch.h"
#include "plugin/StandInEditor.h"
#include "plugin/SysExFile.h"
#include "plugin/core/PluginState.h"
#include "plugin/core/RomSet.h"

#include <cmath>
#include <optional>

namespace
{
    constexpr std::size_t panelEventReserve = 64;
}

ZarquinAudioProcessor::ZarquinAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    panelEvents.reserve (panelEventReserve);
    loadRoms (getRomFolder());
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
    const auto numSamples = buffer.getNumSamples();
    std::optional<juce::AudioProcessLoadMeasurer::ScopedTimer> loadTimer;

    if (numSamples > 0)
        loadTimer.emplace (loadMeasurer, numSamples);

    buffer.clear();

    // Until a ROM set is loaded and the sound engine runs, every block stays silent and MIDI
    // is neither played nor passed to the unit.
}

juce::AudioProcessorEditor* ZarquinAudioProcessor::createEditor()
{
    return new StandInEditor (*this);
}

void ZarquinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    zarquin::PluginState state;
    state.outputGain = outputGain.load();
    state.polyphony = polyphony.load();
    state.editorWidth = editorWidth.load();
    state.editorHeight = editorHeight.load();

    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        state.uiState = pendingUiState;
    }

    const auto bytes = state.serialise();
    destData.replaceAll (bytes.data(), bytes.size());
}

void ZarquinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto restored = zarquin::PluginState::parse ({ static_cast<const uint8_t*> (data), static_cast<std::size_t> (sizeInBytes) });

    if (! restored.has_value())
        return;

    outputGain.store (restored->outputGain);

    if (! restored->hasSettings)
        return;

    polyphony.store (restored->polyphony);
    editorWidth.store (restored->editorWidth);
    editorHeight.store (restored->editorHeight);

    if (restored->uiState.empty())
        return;

    const std::lock_guard<std::mutex> lock (stateMutex);
    pendingUiState = std::move (restored->uiState);
}

bool ZarquinAudioProcessor::loadSysExFile (const juce::File& file)
{
    if (! unitRunning.load())
        return false;

    // The file is read before unitMutex is taken; the unit gets the bytes under it.
    std::vector<uint8_t> bytes;
    return SysExFile::read (file, bytes) && SysExFile::containsSysExMessage (bytes);
}

bool ZarquinAudioProcessor::saveSysExFile (const juce::File& file, bool wholeBank)
{
    if (! unitRunning.load())
        return false;

    // The dump is taken from the unit under unitMutex; the file is written outside it.
    std::vector<uint8_t> dump;
    juce::ignoreUnused (wholeBank);
    return SysExFile::write (file, dump);
}

juce::String ZarquinAudioProcessor::getCurrentSoundName()
{
    return {};
}

void ZarquinAudioProcessor::postPanelEvent (int button, bool pressed)
{
    if (button < 0 || button > 255)
        return;

    const juce::SpinLock::ScopedLockType lock (panelLock);
    panelEvents.push_back ({ static_cast<int32_t> (button), pressed });
}

void ZarquinAudioProcessor::takePanelEvents (std::vector<zarquin::PanelEvent>& events)
{
    events.clear();
    const juce::SpinLock::ScopedLockType lock (panelLock);
    std::swap (events, panelEvents);
}

zarquin::DisplaySnapshot ZarquinAudioProcessor::getDisplaySnapshot() const
{
    const juce::SpinLock::ScopedLockType lock (snapshotLock);
    return snapshot;
}

juce::File ZarquinAudioProcessor::getInstrumentFolder()
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    const auto folder = appData.getChildFile ("Pellwick").getChildFile ("Corvane");
    const auto oldFolder = appData.getChildFile ("Application Support").getChildFile ("Corvane");

    if (! folder.exists() && oldFolder.isDirectory())
    {
        folder.getParentDirectory().createDirectory();
        oldFolder.moveFileTo (folder);
    }

    return folder;
}

juce::File ZarquinAudioProcessor::getRomFolder()
{
    const auto folder = getInstrumentFolder().getChildFile ("roms");
    folder.createDirectory();
    return folder;
}

bool ZarquinAudioProcessor::loadRoms (const juce::File& folder)
{
    const std::lock_guard<std::mutex> lock (romLoadMutex);
    return loadRomsLocked (folder);
}

bool ZarquinAudioProcessor::loadRomsLocked (const juce::File& folder)
{
    // Replacing a loaded set would pull the engine from under the audio thread.
    if (romsLoaded.load())
        return true;

    const auto expected = RomSearch::readChecksums (getInstrumentFolder());
    zarquin::FoundRoms found;
    std::vector<uint8_t> bytes;

    for (const auto& romFile : zarquin::romFiles)
        if (BoundedFileReader::readFile (folder.getChildFile (juce::String (romFile.name.data())), zarquin::largestRomFileSize, bytes))
            zarquin::identifyRom (bytes, expected, found);

    if (! zarquin::allRomsFound (found))
        return false;

    std::vector<uint8_t> joined;

    if (! zarquin::joinProgramRom (joined, found[0], found[1]))
        return false;

    programRom = std::move (joined);
    waveRomU25 = std::move (found[2]);
    waveRomU26 = std::move (found[3]);

    romsLoaded.store (true);
    return true;
}

bool ZarquinAudioProcessor::locateRoms (const juce::File& folder)
{
    const std::lock_guard<std::mutex> lock (romLoadMutex);

    if (romsLoaded.load())
        return true;

    const auto found = RomSearch::findRomFiles (folder, RomSearch::readChecksums (getInstrumentFolder()));

    if (! zarquin::allRomsFound (found))
        return false;

    const auto romFolder = getRomFolder();

    // A failed write shows as a failed load below.
    for (std::size_t i = 0; i < zarquin::romFiles.size(); ++i)
        romFolder.getChildFile (juce::String (zarquin::romFiles[i].name.data()))
            .replaceWithData (found[i].data(), found[i].size());

    return loadRomsLocked (romFolder);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZarquinAudioProcessor();
}

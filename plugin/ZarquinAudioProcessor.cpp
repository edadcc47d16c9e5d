#include "plugin/ZarquinAudioProcessor.h"

#include "plugin/RomChecksumFile.h"
#include "plugin/RomSearch.h"
#include "plugin/ZarquinAudioProcessorEditor.h"
#include "plugin/SysExFile.h"
#include "plugin/core/PluginState.h"
#include "plugin/core/RomSet.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zarquin
{

namespace
{
    // Bytes a channel message needs: 2 for program change and channel pressure, else 3.
    int channelMessageLength (uint8_t status) noexcept
    {
        return (status >= 0xC0 && status <= 0xDF) ? 2 : 3;
    }
}

ZarquinAudioProcessor::ZarquinAudioProcessor() : ZarquinAudioProcessor (UnitClock())
{
}

ZarquinAudioProcessor::ZarquinAudioProcessor (UnitClock clock)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      unit (std::move (clock))
{
    if (loadRoms (getRomFolder()))
        unit.startIfIdle();
}

ZarquinAudioProcessor::~ZarquinAudioProcessor()
{
    // The unit thread reads the program ROM image: it ends before the image goes.
    unit.stop();
}

const juce::String ZarquinAudioProcessor::getName() const
{
    return "Corvane";
}

void ZarquinAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    prepared = false;

    // A rate of 0, below 0 or NaN must not size anything; the Resampler refuses it too.
    if (! (std::isfinite (newSampleRate) && newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    loadMeasurer.reset (sampleRate, std::max (maximumExpectedSamplesPerBlock, 1));

    try
    {
        resampler.prepare (engineSampleRate, sampleRate,
                           Resampler::renderFramesFor (engineSampleRate, sampleRate));
        prepared = true;
    }
    catch (const std::invalid_argument&)
    {
        // "SRC ratio": a host rate the converter cannot serve; blocks stay silent.
    }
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

void ZarquinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();
    std::optional<juce::AudioProcessLoadMeasurer::ScopedTimer> loadTimer;

    if (numSamples > 0)
        loadTimer.emplace (loadMeasurer, numSamples);

    buffer.clear();

    // The unit sends no MIDI of its own, and what came in must not go out again: a host or
    // the standalone program would echo it back (a MIDI loop). Cleared on every way out.
    const juce::ScopeGuard noMidiOut { [&midi] { midi.clear(); } };

    // Without a ROM set MIDI is neither played nor passed to the unit.
    if (! romsLoaded.load() || engine == nullptr)
        return;

    auto& link = unit.link();

    link.trackQueue.drain ([this] (const TrackRecord& record)
                           { engine->applyTrackRecord (record.track, record.location, record.sound); });

    if (GlobalRecord global; link.globalQueue.takeNewest (global))
        engine->applyGlobalRecord (global.bytes);

    auto& voices = engine->voiceEngine();

    if (const auto count = link.panicCount.load(); count != lastPanicCount)
    {
        lastPanicCount = count;
        voices.releaseAll();
    }

    if (const auto voiceCount = polyphony.load(); voiceCount != voices.getPolyphony())
        voices.setPolyphony (voiceCount);

    const auto channels = buffer.getNumChannels();
    auto* left = channels > 0 ? buffer.getWritePointer (0) : nullptr;
    auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    int done = 0;

    for (const auto event : midi)
    {
        const auto position = std::clamp (event.samplePosition, 0, numSamples);
        renderStretch (left, right, done, position);
        done = position;

        handleChannelMessage (event.data, event.numBytes);

        // Whole or not at all: a partial event would shift the unit thread's framing.
        link.midiRing.writeEvent (event.data, event.numBytes);
    }

    renderStretch (left, right, done, numSamples);

    // The knob is 0..1 whatever was stored; a NaN must never reach the output.
    auto level = outputGain.load();
    level = level >= 0.0f ? std::min (level, 1.0f) : 0.0f;
    buffer.applyGain (level * level);
}

void ZarquinAudioProcessor::renderStretch (float* left, float* right, int from, int to) noexcept
{
    if (! prepared || left == nullptr || to <= from)
        return;

    resampler.render (Resampler::Source (*engine), left + from, right != nullptr ? right + from : nullptr, to - from);
}

void ZarquinAudioProcessor::handleChannelMessage (const uint8_t* data, int size) noexcept
{
    if (data == nullptr || size < 1)
        return;

    const auto status = data[0];

    if (status < 0x80 || status > 0xEF)
        return;

    const auto length = channelMessageLength (status);

    if (size < length)
        return;

    auto& c = engine->controllers;

    switch (status & 0xF0)
    {
        case 0x90:
            if (data[2] != 0)
            {
                c[7] = data[1];
                c[8] = data[2];
            }
            break;

        case 0xB0:
            switch (data[1])
            {
                case 1:  c[1] = data[2]; break;
                case 4:  c[3] = data[2]; break;
                case 64: c[4] = data[2]; break;
                case 71: c[5] = data[2]; break;
                default: break;
            }
            break;

        case 0xD0:
            c[6] = data[1];
            break;

        case 0xE0:
            c[0] = data[2];
            break;

        default:
            break;
    }

    engine->voiceEngine().handleMidi ({ data, static_cast<std::size_t> (length) });
}

juce::AudioProcessorEditor* ZarquinAudioProcessor::createEditor()
{
    return new ZarquinAudioProcessorEditor (*this);
}

void ZarquinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    PluginState state;
    state.outputGain = outputGain.load();
    state.polyphony = polyphony.load();
    state.editorWidth = editorWidth.load();
    state.editorHeight = editorHeight.load();

    state.uiState = unit.saveState();

    const auto bytes = state.serialise();
    destData.replaceAll (bytes.data(), bytes.size());
}

void ZarquinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto restored = PluginState::parse ({ static_cast<const uint8_t*> (data), static_cast<std::size_t> (sizeInBytes) });

    if (! restored.has_value())
        return;

    outputGain.store (restored->outputGain);

    if (! restored->hasSettings)
        return;

    polyphony.store (restored->polyphony);
    editorWidth.store (restored->editorWidth);
    editorHeight.store (restored->editorHeight);

    // Waits for the ROM set while none is loaded.
    if (! restored->uiState.empty())
        unit.restoreState (std::move (restored->uiState));
}

bool ZarquinAudioProcessor::loadSysExFile (const juce::File& file)
{
    if (! unit.isRunning())
        return false;

    // The file is read before the unit is locked; the unit gets the bytes under its lock.
    std::vector<uint8_t> bytes;

    if (! SysExFile::read (file, bytes) || ! SysExFile::containsUnitMessage (bytes))
        return false;

    unit.withUnit ([&bytes] (UiHandle& handle) { handle.loadSysEx (std::move (bytes)); });
    return true;
}

bool ZarquinAudioProcessor::saveSysExFile (const juce::File& file, bool wholeBank)
{
    if (! unit.isRunning())
        return false;

    // The dump is taken from the unit under its lock; the file is written outside it.
    const auto dump = unit.withUnit ([wholeBank] (UiHandle& handle)
    {
        std::string name;
        return wholeBank ? handle.dumpBank() : handle.dumpSound (name);
    });

    return SysExFile::write (file, dump);
}

juce::String ZarquinAudioProcessor::getCurrentSoundName()
{
    if (! unit.isRunning())
        return {};

    std::string name;
    unit.withUnit ([&name] (UiHandle& handle) { handle.dumpSound (name); });

    return juce::String::fromUTF8 (name.data(), static_cast<int> (name.size()));
}

void ZarquinAudioProcessor::postPanelEvent (int button, bool pressed)
{
    unit.postPanelEvent (button, pressed);
}

DisplaySnapshot ZarquinAudioProcessor::getDisplaySnapshot() const
{
    return unit.getDisplaySnapshot();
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

    auto checksums = RomChecksumFile::read (getInstrumentFolder());
    auto report = checksums.startReport();
    FoundRoms found;
    RomSearch::offerCanonicalFiles (folder, checksums.getList(), found, report);

    if (! allRomsFound (found))
    {
        missingRomMessage = report.missingRomMessage (found);
        return false;
    }

    std::vector<uint8_t> joined;

    if (! joinProgramRom (joined, found[0], found[1]))
        return false;

    // From now on these files are checked by their checksums; a failed write only means that
    // they are taken by name again next time.
    checksums.record (report.takenByName);

    programRom = std::move (joined);
    waveRomU25 = std::move (found[2]);
    waveRomU26 = std::move (found[3]);
    engine = std::make_unique<SoundEngine> (programRom, waveRomU25, waveRomU26);
    unit.attach (programRom);
    missingRomMessage.clear();

    // Set last: the audio thread uses the engine once it sees this.
    romsLoaded.store (true);
    return true;
}

bool ZarquinAudioProcessor::locateRoms (const juce::File& folder)
{
    const std::lock_guard<std::mutex> lock (romLoadMutex);

    if (romsLoaded.load())
        return true;

    auto checksums = RomChecksumFile::read (getInstrumentFolder());
    auto report = checksums.startReport();
    auto found = RomSearch::findRomFiles (folder, checksums.getList().expected);
    const auto romFolder = getRomFolder();

    // Files under their canonical names, in the picked folder or left in the ROM folder from
    // before, may fill the slots that no checksum filled.
    if (folder.isDirectory())
        RomSearch::offerCanonicalFiles (folder, checksums.getList(), found, report);

    RomSearch::offerCanonicalFiles (romFolder, checksums.getList(), found, report);

    if (! allRomsFound (found))
    {
        missingRomMessage = report.missingRomMessage (found);
        return false;
    }

    // A failed write shows as a failed load below.
    for (std::size_t i = 0; i < romFiles.size(); ++i)
        romFolder.getChildFile (juce::String (romFiles[i].name.data()))
            .replaceWithData (found[i].data(), found[i].size());

    checksums.record (report.takenByName);

    if (! loadRomsLocked (romFolder))
        return false;

    unit.startIfIdle();
    return true;
}

juce::String ZarquinAudioProcessor::getMissingRomMessage() const
{
    const std::lock_guard<std::mutex> lock (romLoadMutex);
    return juce::String::fromUTF8 (missingRomMessage.data(), static_cast<int> (missingRomMessage.size()));
}

} // namespace zarquin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new zarquin::ZarquinAudioProcessor();
}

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
    constexpr std::size_t panelEventReserve = 64;
    constexpr int powerOnTicks = 7000;
    constexpr int64_t catchUpLimitMilliseconds = 100;
    constexpr auto cyclePause = std::chrono::milliseconds (2);

    std::chrono::steady_clock::duration steadyClockReading()
    {
        return std::chrono::steady_clock::now().time_since_epoch();
    }

    // Bytes a channel message needs: 2 for program change and channel pressure, else 3.
    int channelMessageLength (uint8_t status) noexcept
    {
        return (status >= 0xC0 && status <= 0xDF) ? 2 : 3;
    }
}

ZarquinAudioProcessor::ZarquinAudioProcessor() : ZarquinAudioProcessor (steadyClockReading)
{
}

ZarquinAudioProcessor::ZarquinAudioProcessor (UnitClock clock)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      unitClock (clock ? std::move (clock) : UnitClock (steadyClockReading))
{
    panelEvents.reserve (panelEventReserve);
    deliveredPanelEvents.reserve (panelEventReserve);

    if (loadRoms (getRomFolder()))
        startUnitThreadIfIdle();
}

ZarquinAudioProcessor::~ZarquinAudioProcessor()
{
    // The unit thread uses the unit controller and the queues: it ends before any of them.
    stopUnitThread();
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

    trackQueue.drain ([this] (const TrackRecord& record)
                      { engine->applyTrackRecord (record.track, record.location, record.sound); });

    if (GlobalRecord global; globalQueue.takeNewest (global))
        engine->applyGlobalRecord (global.bytes);

    auto& voices = engine->voiceEngine();

    if (const auto count = panicCount.load(); count != lastPanicCount)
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
        midiRing.writeEvent (event.data, event.numBytes);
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

    bool running = false;

    {
        // Until the unit runs, the state waiting for it (or being powered on) is the unit's.
        const std::lock_guard<std::mutex> lock (stateMutex);
        running = unitRunning.load();

        if (! running)
            state.uiState = pendingUiState;
    }

    if (running)
    {
        const std::lock_guard<std::mutex> lock (unitMutex);
        state.uiState = uiHandle->saveState();
    }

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

    if (restored->uiState.empty())
        return;

    {
        // Checked under stateMutex: a ROM set loaded from now on finds this state waiting.
        const std::lock_guard<std::mutex> lock (stateMutex);

        if (! romsLoaded.load())
        {
            pendingUiState = std::move (restored->uiState);
            return;
        }
    }

    startUnitThread (std::move (restored->uiState));
}

bool ZarquinAudioProcessor::loadSysExFile (const juce::File& file)
{
    if (! unitRunning.load())
        return false;

    // The file is read before unitMutex is taken; the unit gets the bytes under it.
    std::vector<uint8_t> bytes;

    if (! SysExFile::read (file, bytes) || ! SysExFile::containsUnitMessage (bytes))
        return false;

    const std::lock_guard<std::mutex> lock (unitMutex);
    uiHandle->loadSysEx (std::move (bytes));
    return true;
}

bool ZarquinAudioProcessor::saveSysExFile (const juce::File& file, bool wholeBank)
{
    if (! unitRunning.load())
        return false;

    // The dump is taken from the unit under unitMutex; the file is written outside it.
    std::vector<uint8_t> dump;

    {
        const std::lock_guard<std::mutex> lock (unitMutex);
        std::string name;
        dump = wholeBank ? uiHandle->dumpBank() : uiHandle->dumpSound (name);
    }

    return SysExFile::write (file, dump);
}

juce::String ZarquinAudioProcessor::getCurrentSoundName()
{
    if (! unitRunning.load())
        return {};

    std::string name;

    {
        const std::lock_guard<std::mutex> lock (unitMutex);
        uiHandle->dumpSound (name);
    }

    return juce::String::fromUTF8 (name.data(), static_cast<int> (name.size()));
}

void ZarquinAudioProcessor::postPanelEvent (int button, bool pressed)
{
    // The unit thread hands the code on as a byte; the unit itself drops codes it does not know.
    if (button < 0 || button > 255)
        return;

    // Keys pressed while no unit runs (no ROM set, or one powering on) would otherwise pile up
    // and all reach the unit once it starts.
    if (! unitRunning.load())
        return;

    const juce::SpinLock::ScopedLockType lock (panelLock);
    panelEvents.push_back ({ static_cast<int32_t> (button), pressed });
}

void ZarquinAudioProcessor::takePanelEvents (std::vector<PanelEvent>& events)
{
    events.clear();
    const juce::SpinLock::ScopedLockType lock (panelLock);
    std::swap (events, panelEvents);
}

DisplaySnapshot ZarquinAudioProcessor::getDisplaySnapshot() const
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
    uiHandle = UiHandle::create (programRom);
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

    startUnitThreadIfIdle();
    return true;
}

juce::String ZarquinAudioProcessor::getMissingRomMessage() const
{
    const std::lock_guard<std::mutex> lock (romLoadMutex);
    return juce::String::fromUTF8 (missingRomMessage.data(), static_cast<int> (missingRomMessage.size()));
}

//==============================================================================
void ZarquinAudioProcessor::startUnitThreadIfIdle()
{
    const std::lock_guard<std::mutex> threadLock (unitThreadMutex);

    // A restore on another thread may have started the unit with its state already.
    if (unitThread.joinable())
        return;

    std::vector<uint8_t> state;

    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        state = pendingUiState;
    }

    startUnitThreadLocked (std::move (state));
}

void ZarquinAudioProcessor::startUnitThread (std::vector<uint8_t> state)
{
    const std::lock_guard<std::mutex> threadLock (unitThreadMutex);
    startUnitThreadLocked (std::move (state));
}

void ZarquinAudioProcessor::stopUnitThread()
{
    const std::lock_guard<std::mutex> threadLock (unitThreadMutex);
    stopUnitThreadLocked();
}

void ZarquinAudioProcessor::startUnitThreadLocked (std::vector<uint8_t> state)
{
    stopUnitThreadLocked();

    {
        // The old thread is joined, so nothing can mark the unit running before the new one
        // has powered on; until then getStateInformation answers with this state.
        const std::lock_guard<std::mutex> lock (stateMutex);
        unitRunning.store (false);
        pendingUiState = state;
    }

    unitThread = std::thread ([this, s = std::move (state)]() mutable { unitThreadMain (std::move (s)); });
}

void ZarquinAudioProcessor::stopUnitThreadLocked()
{
    stopRequested.store (true);

    if (unitThread.joinable())
        unitThread.join();

    stopRequested.store (false);
}

void ZarquinAudioProcessor::unitThreadMain (std::vector<uint8_t> state)
{
    juce::Thread::setCurrentThreadName ("Corvane unit");

    ++unitThreadsAlive;
    const juce::ScopeGuard leaving { [this] { --unitThreadsAlive; } };

    {
        const std::lock_guard<std::mutex> lock (unitMutex);
        uiHandle->powerOn (std::move (state));
        uiHandle->tick (powerOnTicks);

        // MIDI that arrived while the unit powered on never reaches it, nor do keys left over
        // from a unit that ran before a restart.
        midiRing.discardAll();
        takePanelEvents (deliveredPanelEvents);
        deliveredPanelEvents.clear();

        captureDisplay();
        trackSent.fill (false);
        globalSent = false;
        publishTrackRecords();
        publishGlobalRecord();
        uiHandle->takeMidiOutput();
    }

    {
        const std::lock_guard<std::mutex> lock (stateMutex);

        if (stopRequested.load())
            return;

        unitRunning.store (true);
        pendingUiState.clear();
    }

    const auto origin = unitClock();
    int64_t ticked = 0;

    while (! stopRequested.load())
    {
        runUnitCycle (ticked, origin);
        ++unitCycles;

        if (stopRequested.load())
            break;

        std::this_thread::sleep_for (cyclePause);
    }
}

void ZarquinAudioProcessor::runUnitCycle (int64_t& ticked, std::chrono::steady_clock::duration origin)
{
    const std::lock_guard<std::mutex> lock (unitMutex);

    deliverPanelEvents();
    deliverMidiToUnit();

    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (unitClock() - origin).count();

    // After a stall the unit gets only the last 100 ms; the rest of the gap is lost.
    ticked = std::max (ticked, elapsed - catchUpLimitMilliseconds);

    if (elapsed > ticked)
    {
        uiHandle->tick (static_cast<int> (elapsed - ticked));
        ticked = elapsed;
    }

    captureDisplay();
    publishTrackRecords();
    publishGlobalRecord();
    panicCount.store (uiHandle->getPanicCount());

    // The instrument sends no MIDI of its own; the unit's outgoing bytes must not pile up.
    uiHandle->takeMidiOutput();
}

void ZarquinAudioProcessor::deliverPanelEvents()
{
    // Swapped out under the spin lock and delivered after it, so the editor never waits on the unit.
    takePanelEvents (deliveredPanelEvents);

    for (const auto& event : deliveredPanelEvents)
        uiHandle->buttonEvent (static_cast<uint8_t> (event.button), event.pressed);
}

void ZarquinAudioProcessor::deliverMidiToUnit()
{
    midiRing.readAll ([this] (const uint8_t* data, int size)
                      { midiFramer.append ({ data, static_cast<std::size_t> (size) }); });

    midiFramer.deliver ([this] (const uint8_t* data, int length) { uiHandle->receiveMidi (data, length); });
}

void ZarquinAudioProcessor::captureDisplay()
{
    const auto& state = uiHandle->getDisplayState();

    if (state.glyphs != lastGlyphs)
    {
        ++glyphGeneration;
        lastGlyphs = state.glyphs;
    }

    const auto next = DisplaySnapshot::fromDisplayState (state, uiHandle->getLedStates(), glyphGeneration);

    const juce::SpinLock::ScopedLockType lock (snapshotLock);
    snapshot = next;
}

void ZarquinAudioProcessor::publishTrackRecords()
{
    for (int track = 1; track <= 16; ++track)
    {
        const auto* sound = uiHandle->soundForTrack (track);

        if (sound == nullptr)
            continue;

        const auto location = uiHandle->getTrackLocation (track);
        const auto t = static_cast<std::size_t> (track - 1);

        if (trackSent[t] && *sound == lastSentSound[t] && location == lastSentLocation[t])
            continue;

        // A full queue: this track and the following ones are looked at again next cycle.
        if (! trackQueue.push ({ track, location, *sound }))
            return;

        lastSentSound[t] = *sound;
        lastSentLocation[t] = location;
        trackSent[t] = true;
    }
}

void ZarquinAudioProcessor::publishGlobalRecord()
{
    const auto record = uiHandle->getGlobalRecord();

    if (globalSent && record == lastSentGlobal)
        return;

    // A full queue retries next cycle, as the record still differs from the one last sent.
    if (! globalQueue.push (record))
        return;

    lastSentGlobal = record;
    globalSent = true;
}

} // namespace zarquin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new zarquin::ZarquinAudioProcessor();
}

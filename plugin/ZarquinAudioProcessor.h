#pragma once

#include "engine/Resampler.h"
#include "engine/SoundEngine.h"
#include "plugin/MidiByteRing.h"
#include "plugin/RecordQueue.h"
#include "plugin/UiHandle.h"
#include "plugin/core/DisplaySnapshot.h"
#include "plugin/core/GlobalRecord.h"
#include "plugin/core/MidiMessageFramer.h"
#include "plugin/core/PanelEvent.h"
#include "plugin/core/TrackRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ZarquinAudioProcessorProbe;

namespace zarquin
{

/**
    The instrument's audio processor, shared by the VST3 plug-in and the standalone program.

    It owns the joined program ROM image and everything built from it, the queues between the
    audio, unit and message threads, and the unit-UI state that waits for a ROM set. Without a
    ROM set it renders silence.

    Threads: the audio thread runs processBlock and takes no lock; the unit thread drives the
    unit controller under unitMutex; the message (or any host) thread calls the rest.
*/
class ZarquinAudioProcessor : public juce::AudioProcessor
{
public:
    /** The unit thread's elapsed-time source: any steady clock's reading. */
    using UnitClock = std::function<std::chrono::steady_clock::duration()>;

    ZarquinAudioProcessor();

    /** As the default constructor, with the unit controller timed by the given clock. */
    explicit ZarquinAudioProcessor (UnitClock unitClock);

    ~ZarquinAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    /** The MIDI output is declared but stays empty: processBlock clears the buffer it is given. */
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /**
        Message thread: queues a panel key for the unit thread. Codes outside 0..255 are dropped,
        and so is every key while the unit is not running.
    */
    void postPanelEvent (int button, bool pressed);

    /**
        Unit thread: moves the queued panel events, oldest first, into `events` (cleared first)
        under the panel lock, so that they can be delivered after the lock is released.
    */
    void takePanelEvents (std::vector<PanelEvent>& events);

    /** Message thread: a copy of the unit's latest display. */
    DisplaySnapshot getDisplaySnapshot() const;

    /**
        The instrument's folder under the user's application data ("Pellwick/Corvane"), which
        holds the ROM folder and the ROM checksum file. Moves the folder of an older version there.
    */
    static juce::File getInstrumentFolder();

    /** The folder that holds the ROM set under its canonical names; created when missing. */
    static juce::File getRomFolder();

    /**
        Loads the ROM set from a folder holding the four canonical file names, each recognised by
        its size and checksum whatever name it has there. A slot that the checksum file does not
        list takes the file of its own name and the right size, and its checksum is recorded.
        False when any is missing or wrong. Once a set is loaded it is kept: a later call returns
        true and changes nothing.
    */
    bool loadRoms (const juce::File& folder);

    /**
        Message thread: searches a folder the user picked (two levels deep, zip files included)
        by checksum, then the picked folder and the ROM folder for the canonical names of the
        slots still empty, copies the set into the ROM folder under the canonical names and
        loads it from there. True at once, touching nothing, when a set is already loaded.
    */
    bool locateRoms (const juce::File& folder);

    /** What the last failed load or search missed, as the text of the missing-ROM message. */
    juce::String getMissingRomMessage() const;

    /**
        Message thread: hands a `.syx` file to the unit. False when the unit is not running yet,
        the file cannot be read, or it holds no SysEx message for the unit.
    */
    bool loadSysExFile (const juce::File& file);

    /**
        Message thread: writes the current sound's or the whole bank's dump to a `.syx` file,
        replacing it only once the new file is complete. False when the unit is not running
        or the file could not be written.
    */
    bool saveSysExFile (const juce::File& file, bool wholeBank);

    /** The name of the sound being played or edited; empty while the unit is not running. */
    juce::String getCurrentSoundName();

    /** True once the unit thread has powered the unit on and runs its cycle. */
    bool isUnitRunning() const noexcept { return unitRunning.load(); }

    /** The joined program ROM image; filled once `romsLoaded` is set and unchanged afterwards. */
    const std::vector<uint8_t>& getProgramRom() const noexcept { return programRom; }

    /** True once the ROM set is loaded; it then stays loaded for the processor's life. */
    std::atomic<bool> romsLoaded { false };

    /** The volume knob, 0..1; the output is scaled by its square. */
    std::atomic<float> outputGain { 1.0f };

    /** The voice count, 1..128. */
    std::atomic<int> polyphony { 32 };

    /** The editor's last size; 0 means none stored. */
    std::atomic<int> editorWidth { 0 }, editorHeight { 0 };

    /** Processing load of the audio thread, shown by the editor. */
    juce::AudioProcessLoadMeasurer loadMeasurer;

private:
    friend struct ::ZarquinAudioProcessorProbe;

    bool loadRomsLocked (const juce::File& folder);

    /** Starts the unit thread if none was started yet, with the waiting unit-UI state. */
    void startUnitThreadIfIdle();

    /**
        Stops and joins a running unit thread, then starts a new one that powers the unit on
        with the state. Callers hold unitThreadMutex, never unitMutex.
    */
    void startUnitThreadLocked (std::vector<uint8_t> state);
    void stopUnitThreadLocked();

    void startUnitThread (std::vector<uint8_t> state);
    void stopUnitThread();

    void unitThreadMain (std::vector<uint8_t> state);
    void runUnitCycle (int64_t& ticked, std::chrono::steady_clock::duration origin);

    // Steps of the unit thread, run with unitMutex held.
    void deliverPanelEvents();
    void deliverMidiToUnit();
    void captureDisplay();
    void publishTrackRecords();
    void publishGlobalRecord();

    /** Audio thread: renders output samples [from, to) of the block, when prepared. */
    void renderStretch (float* left, float* right, int from, int to) noexcept;

    /** Audio thread: the engine's controller bytes and voice engine for one channel message. */
    void handleChannelMessage (const uint8_t* data, int size) noexcept;

    // The ROM images come first: the unit controller and the sound engine read them for their
    // whole lives, so they must be destroyed after both.
    std::vector<uint8_t> programRom;
    std::vector<uint8_t> waveRomU25, waveRomU26;

    std::unique_ptr<UiHandle> uiHandle;
    std::unique_ptr<SoundEngine> engine;

    // Guards every use of the unit controller.
    std::mutex unitMutex;

    // Unit-UI state that no running unit holds yet: restored while no ROM set is loaded, or
    // being powered on. getStateInformation returns it until the unit runs. Guarded by
    // stateMutex, which is taken last and never held while waiting for anything else.
    std::mutex stateMutex;
    std::vector<uint8_t> pendingUiState;

    // Set once the unit controller has powered on and runs its loop.
    std::atomic<bool> unitRunning { false };
    std::atomic<bool> stopRequested { false };

    // Held across every start, stop and join of the unit thread, so that no two race. Never
    // taken while unitMutex or stateMutex is held.
    std::mutex unitThreadMutex;
    std::thread unitThread;

    UnitClock unitClock;

    // Cycles the unit thread has finished, and unit threads running their body, for tests.
    std::atomic<uint64_t> unitCycles { 0 };
    std::atomic<int> unitThreadsAlive { 0 };

    // Serialises ROM set loading between the constructor and host or editor threads, and
    // guards the missing-ROM message of the last failed attempt.
    mutable std::mutex romLoadMutex;
    std::string missingRomMessage;

    // Unit thread to audio thread: changed track sounds, and the global settings of which the
    // audio thread applies only the newest.
    RecordQueue<TrackRecord, 64> trackQueue;
    RecordQueue<GlobalRecord, 16> globalQueue;

    // Audio thread to unit thread: every incoming MIDI event's raw bytes, whole or not at all.
    MidiByteRing midiRing;

    // What the unit thread last queued, for its change detection.
    std::array<SoundRecord, 16> lastSentSound {};
    std::array<int32_t, 16> lastSentLocation {};
    std::array<bool, 16> trackSent {};
    GlobalRecord lastSentGlobal {};
    bool globalSent = false;

    // The unit's panic count as the unit thread last published it, and as the audio thread
    // last acted on it.
    std::atomic<int32_t> panicCount { 0 };
    int32_t lastPanicCount = 0;

    Resampler resampler;
    double sampleRate = 44100.0;
    bool prepared = false;

    // Unit thread only: reassembles the ring's bytes into whole messages.
    MidiMessageFramer midiFramer;
    std::vector<PanelEvent> deliveredPanelEvents;
    std::array<uint8_t, 64> lastGlyphs {};
    int32_t glyphGeneration = 0;

    juce::SpinLock panelLock;
    std::vector<PanelEvent> panelEvents;

    mutable juce::SpinLock snapshotLock;
    DisplaySnapshot snapshot = DisplaySnapshot::initial();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZarquinAudioProcessor)
};

} // namespace zarquin

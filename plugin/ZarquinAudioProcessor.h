#pragma once

#include "plugin/MidiByteRing.h"
#include "plugin/RecordQueue.h"
#include "plugin/core/DisplaySnapshot.h"
#include "plugin/core/GlobalRecord.h"
#include "plugin/core/PanelEvent.h"
#include "plugin/core/TrackRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

/**
    The instrument's audio processor, shared by the VST3 plug-in and the standalone program.

    It owns the joined program ROM image and everything built from it, the queues between the
    audio, unit and message threads, and the unit-UI state that waits for a ROM set. Until the
    sound engine and the unit controller are joined to it, it renders silence.
*/
class ZarquinAudioProcessor : public juce::AudioProcessor
{
public:
    ZarquinAudioProcessor();
    ~ZarquinAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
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

    /** Message thread: queues a panel key for the unit thread. Codes outside 0..255 are dropped. */
    void postPanelEvent (int button, bool pressed);

    /**
        Unit thread: moves the queued panel events, oldest first, into `events` (cleared first)
        under the panel lock, so that they can be delivered after the lock is released.
    */
    void takePanelEvents (std::vector<zarquin::PanelEvent>& events);

    /** Message thread: a copy of the unit's latest display. */
    zarquin::DisplaySnapshot getDisplaySnapshot() const;

    /**
        The instrument's folder under the user's application data ("Pellwick/Corvane"), which
        holds the ROM folder and the ROM checksum file. Moves the folder of an older version there.
    */
    static juce::File getInstrumentFolder();

    /** The folder that holds the ROM set under its canonical names; created when missing. */
    static juce::File getRomFolder();

    /**
        Loads the ROM set from a folder holding the four canonical file names, each recognised by
        its size and checksum whatever name it has there. False when any is missing or wrong.
        Once a set is loaded it is kept: a later call returns true and changes nothing.
    */
    bool loadRoms (const juce::File& folder);

    /**
        Message thread: searches a folder the user picked (two levels deep, zip files included),
        copies the set into the ROM folder under the canonical names and loads it from there.
        True at once, touching nothing, when a set is already loaded.
    */
    bool locateRoms (const juce::File& folder);

    /**
        Message thread: hands a `.syx` file to the unit. False when the unit is not running yet,
        the file cannot be read, or nothing in it is a SysEx message.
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
    bool loadRomsLocked (const juce::File& folder);

    // The ROM images come first: the unit controller and the sound engine read them for their
    // whole lives, so they must be destroyed after both.
    std::vector<uint8_t> programRom;
    std::vector<uint8_t> waveRomU25, waveRomU26;

    // Unit-UI state restored while no unit runs; handed to the unit when it starts, and
    // returned by getStateInformation until the unit runs. Guarded by stateMutex, as several
    // host threads may save and restore at once.
    std::mutex stateMutex;
    std::vector<uint8_t> pendingUiState;

    // Set once the unit controller has powered on and runs its loop.
    std::atomic<bool> unitRunning { false };

    // Serialises ROM set loading between the constructor and host or editor threads.
    std::mutex romLoadMutex;

    // Unit thread to audio thread: changed track sounds, and the global settings of which the
    // audio thread applies only the newest.
    RecordQueue<zarquin::TrackRecord, 64> trackQueue;
    RecordQueue<zarquin::GlobalRecord, 16> globalQueue;

    // Audio thread to unit thread: every incoming MIDI event's raw bytes, whole or not at all.
    MidiByteRing midiRing;

    double sampleRate = 44100.0;
    bool prepared = false;

    juce::SpinLock panelLock;
    std::vector<zarquin::PanelEvent> panelEvents;

    mutable juce::SpinLock snapshotLock;
    zarquin::DisplaySnapshot snapshot = zarquin::DisplaySnapshot::initial();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZarquinAudioProcessor)
};

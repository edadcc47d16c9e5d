#pragma once

#include "engine/Resampler.h"
#include "engine/SoundEngine.h"
#include "plugin/UnitRunner.h"
#include "plugin/core/DisplaySnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zarquin
{

/**
    The instrument's audio processor, shared by the VST3 plug-in and the standalone program.

    It owns the joined program ROM image, the sound engine built from it and the `UnitRunner`
    that runs the unit controller, and it loads the ROM set and the plug-in state. Without a ROM
    set it renders silence.

    Threads: the audio thread runs processBlock and takes no lock; the unit thread is the
    runner's; the message (or any host) thread calls the rest. The lock order is the runner's.
*/
class ZarquinAudioProcessor : public juce::AudioProcessor
{
public:
    /** The unit thread's elapsed-time source: any steady clock's reading. */
    using UnitClock = UnitRunner::Clock;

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
    bool isUnitRunning() const noexcept { return unit.isRunning(); }

    /** The runner of the unit controller, its thread and its records; for tests and diagnostics. */
    UnitRunner& getUnitRunner() noexcept { return unit; }

    /**
        The sound engine once the ROM set is loaded, else nullptr; for tests and diagnostics.
        While audio runs only the audio thread may use it.
    */
    SoundEngine* getSoundEngine() noexcept { return engine.get(); }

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

    /** Audio thread: renders output samples [from, to) of the block, when prepared. */
    void renderStretch (float* left, float* right, int from, int to) noexcept;

    /** Audio thread: the engine's controller bytes and voice engine for one channel message. */
    void handleChannelMessage (const uint8_t* data, int size) noexcept;

    // The ROM images come first: the unit controller and the sound engine read them for their
    // whole lives, so they must be destroyed after both.
    std::vector<uint8_t> programRom;
    std::vector<uint8_t> waveRomU25, waveRomU26;

    std::unique_ptr<SoundEngine> engine;
    UnitRunner unit;

    // Serialises ROM set loading between the constructor and host or editor threads, and
    // guards the missing-ROM message of the last failed attempt.
    mutable std::mutex romLoadMutex;
    std::string missingRomMessage;

    // The unit's panic count as the audio thread last acted on it.
    int32_t lastPanicCount = 0;

    Resampler resampler;
    double sampleRate = 44100.0;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZarquinAudioProcessor)
};

} // namespace zarquin

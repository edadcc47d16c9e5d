// A project saved in a host and reopened: the state goes through the VST3 bundle into a fresh
// instance, which must end its power-on playing what the saving instance played.
#include "plugin/core/PluginState.h"
#include "support/PlayableRomSet.h"
#include "support/TemporaryHome.h"
#include "ui/SysExMessages.h"
#include "ui/Ui.h"
#include "ui/modes/PowerOnScreens.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

namespace
{
    using namespace zarquin;
    using ui::TrackSlot;
    using ui::UnitMemory;
    using Bytes = std::vector<uint8_t>;
    using Spectrum = std::vector<double>;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr uint8_t noteKey = 60;

    /** Semitones of each preset track and of the edit, all apart, so that each voice has its own pitch. */
    constexpr std::array<int8_t, 3> trackTransposes { 0, 7, 12 };
    constexpr uint8_t editedCoarseTune = 4;
    constexpr std::size_t coarseTuneOfLayer0 = 30;
    constexpr std::size_t firstEffectParameter = 193;

    class Vst3StateRestore : public ::testing::Test
    {
    protected:
        test::TemporaryHome home;
        test::PlayableRomSet roms;
        juce::VST3PluginFormat format;
        std::unique_ptr<juce::PluginDescription> description;

        void SetUp() override
        {
            // A greeting as short as a unit's own: the power-on screens are then over when the
            // unit thread first publishes the tracks, so what the engine gets is what follows them.
            const uint8_t greeting[] = { 'C', 'O', 'R', 'V', 'A', 'N', 'E', 0x9F };
            auto& program = roms.rom.voice.rom;
            program.writeBytes (ui::greetingText, greeting);
            roms.set.programImage = program.image();
            roms.set.files[0] = program.upperHalf();
            roms.set.files[1] = program.lowerHalf();
            roms.install (home.applicationData());

            juce::OwnedArray<juce::PluginDescription> found;
            const auto bundle = juce::File (CORVANE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
            format.findAllTypesForFile (found, bundle.getFullPathName());
            ASSERT_EQ (found.size(), 1);
            description = std::make_unique<juce::PluginDescription> (*found[0]);
        }

        std::unique_ptr<juce::AudioPluginInstance> instantiate()
        {
            juce::String error;
            auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
            EXPECT_TRUE (error.isEmpty()) << error;
            if (instance != nullptr)
            {
                instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
                instance->prepareToPlay (sampleRate, blockSize);
            }
            return instance;
        }

        /** A unit controller of our own over the same program ROM: it writes blobs and SysEx as a unit does. */
        std::unique_ptr<ui::Ui> makeUnit() const
        {
            auto unit = std::make_unique<ui::Ui> (roms.set.programImage);
            unit->powerOn ({});
            unit->tick (7000);
            unit->midiOutput.take();
            return unit;
        }

        UnitMemory memoryOf (const Bytes& uiState) const
        {
            UnitMemory memory (roms.set.programImage);
            EXPECT_TRUE (memory.loadState (uiState));
            return memory;
        }
    };

    /** The state as the host keeps it in its project. */
    Bytes stateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        return { bytes, bytes + block.getSize() };
    }

    void restore (juce::AudioPluginInstance& instance, const Bytes& state)
    {
        instance.setStateInformation (state.data(), static_cast<int> (state.size()));
    }

    // JUCE's VST3 hosting keeps the plug-in's own state (its PluginState, followed by the VST3
    // wrapper's private data, which the wrapper takes off again) base64-coded in an XML element.
    constexpr const char* componentElement = "IComponent";

    Bytes hostStateWith (Bytes uiState)
    {
        PluginState state;
        state.uiState = std::move (uiState);
        const auto bytes = state.serialise();

        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement (componentElement)->addTextElement (juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        const auto* data = static_cast<const uint8_t*> (block.getData());
        return { data, data + block.getSize() };
    }

    Bytes uiStateIn (const Bytes& hostState)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.data(), static_cast<int> (hostState.size()));
        const auto* component = xml != nullptr ? xml->getChildByName (componentElement) : nullptr;
        juce::MemoryBlock bytes;
        if (component == nullptr || ! bytes.fromBase64Encoding (component->getAllSubText()))
            return {};
        const auto restored = PluginState::parse ({ static_cast<const uint8_t*> (bytes.getData()), bytes.getSize() });
        return restored.has_value() ? restored->uiState : Bytes {};
    }

    Bytes uiStateOf (juce::AudioPluginInstance& instance) { return uiStateIn (stateOf (instance)); }

    /** Renders one block with the given MIDI; returns the larger channel peak. */
    float render (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
        midi.clear();
        return std::max (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
    }

    /** Renders blocks in about real time, so that the unit thread keeps up with them. */
    void renderFor (juce::AudioPluginInstance& instance, int blocks, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            render (instance, buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    /**
        Plays notes until one sounds: the unit then has published its tracks, and MIDI from now on
        reaches it (what arrives while it powers on is dropped). Lets the note die away.
    */
    bool waitUntilSounding (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        for (int b = 0; b < 1000 && peak == 0.0f; ++b)
        {
            if (b % 50 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, noteKey, (juce::uint8) 100), 0);
            if (b % 50 == 25)
                midi.addEvent (juce::MidiMessage::noteOff (1, noteKey), 0);
            peak = render (instance, buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        midi.addEvent (juce::MidiMessage::noteOff (1, noteKey), 0);
        renderFor (instance, 200, midi);
        return peak > 0.0f;
    }

    /** Hands each SysEx message of a byte string to the instance as MIDI input. */
    void sendSysEx (juce::AudioPluginInstance& instance, const Bytes& bytes)
    {
        for (auto start = std::find (bytes.begin(), bytes.end(), ui::sysExStart); start != bytes.end();)
        {
            const auto end = std::find (start, bytes.end(), ui::sysExEnd);
            if (end == bytes.end())
                break;
            juce::MidiBuffer midi;
            midi.addEvent (&*start, static_cast<int> (end - start + 1), 0);
            renderFor (instance, 2, midi);
            start = std::find (end, bytes.end(), ui::sysExStart);
        }
    }

    /** Renders until the unit's saved state shows what is asked (for at most about 5 s). */
    bool waitForState (juce::AudioPluginInstance& instance, const UnitMemory& blank, std::function<bool (const UnitMemory&)> shows)
    {
        for (int attempt = 0; attempt < 500; ++attempt)
        {
            auto memory = blank;
            if (memory.loadState (uiStateOf (instance)) && shows (memory))
                return true;
            renderFor (instance, 4);
        }
        return false;
    }

    /** Magnitudes of a Hann-windowed stretch of one channel, up to 6 kHz. */
    Spectrum magnitudes (const std::vector<float>& samples)
    {
        const auto n = samples.size();
        const auto bins = static_cast<std::size_t> (6000.0 / sampleRate * static_cast<double> (n));
        Spectrum spectrum (bins);
        for (std::size_t k = 1; k < bins; ++k)
        {
            double re = 0.0, im = 0.0;
            for (std::size_t i = 0; i < n; ++i)
            {
                const auto window = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * static_cast<double> (i) / static_cast<double> (n));
                const auto phase = 2.0 * std::numbers::pi * static_cast<double> (k * i % n) / static_cast<double> (n);
                re += window * samples[i] * std::cos (phase);
                im -= window * samples[i] * std::sin (phase);
            }
            spectrum[k] = std::hypot (re, im);
        }
        return spectrum;
    }

    /** The spectrum of both channels while a note on the base channel has settled. */
    Spectrum noteSpectrum (juce::AudioPluginInstance& instance)
    {
        constexpr int settleBlocks = 30, measuredBlocks = 8;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, noteKey, (juce::uint8) 100), 0);

        std::array<std::vector<float>, 2> channels;
        for (int b = 0; b < settleBlocks + measuredBlocks; ++b)
        {
            render (instance, buffer, midi);
            if (b >= settleBlocks)
                for (int c = 0; c < 2; ++c)
                    channels[static_cast<std::size_t> (c)].insert (channels[static_cast<std::size_t> (c)].end(),
                                                                  buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
        }

        midi.addEvent (juce::MidiMessage::noteOff (1, noteKey), 0);
        renderFor (instance, 200, midi);

        auto spectrum = magnitudes (channels[0]);
        const auto right = magnitudes (channels[1]);
        spectrum.insert (spectrum.end(), right.begin(), right.end());
        return spectrum;
    }

    /** How far apart two spectra are, relative to the first: 0 the same, 1 nothing in common. */
    double spectralDistance (const Spectrum& a, const Spectrum& b)
    {
        double difference = 0.0, total = 0.0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        {
            difference += std::abs (a[i] - b[i]);
            total += a[i];
        }
        return total > 0.0 ? difference / total : 1.0;
    }
}

TEST_F (Vst3StateRestore, AReopenedProjectPlaysTheTracksEditAndEffectItWasSavedWith)
{
    // The saving instance starts from a state written the way it was before the unit kept where
    // it was (the memory's blob alone), with SysEx reception on so that the test can play it.
    const auto sender = makeUnit();
    const UnitMemory blank (roms.set.programImage);
    auto start = blank;
    start.globals[ui::globalSetting::sysExReception] = 1;

    auto saver = instantiate();
    ASSERT_NE (saver, nullptr);
    restore (*saver, hostStateWith (start.saveState()));
    ASSERT_TRUE (waitUntilSounding (*saver));

    // A preset arrives by SysEx: tracks 1-3 play factory sound 0 a fifth and an octave apart.
    auto& m = sender->memory;
    for (std::size_t t = 1; t <= trackTransposes.size(); ++t)
    {
        ui::TrackBlockBytes block { 0, 0, 0, 0x7F, 0x80, 0, 0, 1, 0, 4, 1, 1, static_cast<uint8_t> (t - 1), 21, 108,
                               static_cast<uint8_t> (trackTransposes[t - 1]) };
        m.tracks[t].setBlock (TrackSlot::blockA, block);
        m.tracks[t].setBlock (TrackSlot::blockB, block);
    }
    m.presetBuffer.selectedTracks = { 1, 2, 3 };
    m.presetEdited = true;
    sender->sysEx.requestStore (false, {});
    sender->tick (1000);    // no acknowledge comes back: the preset follows the announcement
    sendSysEx (*saver, sender->midiOutput.take());

    // Then an edit of track 1's sound, not stored: four semitones up, and its effect's first parameter.
    auto edited = m.sounds[0];
    edited[coarseTuneOfLayer0] = editedCoarseTune;
    edited[firstEffectParameter] = 40;
    sendSysEx (*saver, ui::makeSysExMessage (*sender, ui::SysExType::sound, edited));

    ASSERT_TRUE (waitForState (*saver, blank, [&] (const UnitMemory& s)
    {
        return s.selectedTracks == Bytes { 1, 2, 3 } && s.tracks[1][TrackSlot::playsEditBuffer] != 0 && s.editBuffer == edited;
    }));
    renderFor (*saver, 200);    // the sound-received message goes, the records settle
    const auto saved = stateOf (*saver);
    const auto savedMemory = memoryOf (uiStateIn (saved));
    ASSERT_EQ (savedMemory.namedValues.at (ui::resumeValue::mode), (Bytes { 1, 1, 0 }));   // editing, from preset play
    ASSERT_EQ (savedMemory.effectParams[0], 40);
    ASSERT_NE (savedMemory.effectParams[0], savedMemory.sounds[0][firstEffectParameter]);
    const auto savedSound = noteSpectrum (*saver);

    // Reopened in a fresh instance.
    auto reopened = instantiate();
    ASSERT_NE (reopened, nullptr);
    restore (*reopened, saved);
    ASSERT_TRUE (waitUntilSounding (*reopened));
    EXPECT_LT (spectralDistance (savedSound, noteSpectrum (*reopened)), 0.05);

    // The running unit saves what it was given: every field the engine's track and global
    // records are built from (sounds, locations, selected tracks, track settings, layering,
    // effect) is as the saving instance had it.
    EXPECT_EQ (stateOf (*reopened), saved);

    // The same project as the unit saved it before: the memory's blob alone. It still loads, and
    // starts as the unit does at power-on: sound selection, the current track alone, its stored
    // sound and that sound's effect, the edit kept in the buffer.
    auto oldFormat = savedMemory;
    for (const auto* key : { ui::resumeValue::mode, ui::resumeValue::soundEdit, ui::resumeValue::layering })
        ASSERT_EQ (oldFormat.namedValues.erase (key), 1u) << key;

    auto reopenedOld = instantiate();
    ASSERT_NE (reopenedOld, nullptr);
    restore (*reopenedOld, hostStateWith (oldFormat.saveState()));
    ASSERT_TRUE (waitUntilSounding (*reopenedOld));
    const auto oldSound = noteSpectrum (*reopenedOld);

    const auto started = memoryOf (uiStateOf (*reopenedOld));
    EXPECT_EQ (started.namedValues.at (ui::resumeValue::mode), (Bytes { 0, 0, 1 }));
    EXPECT_EQ (started.selectedTracks, Bytes { 1 });
    EXPECT_EQ (started.tracks[1][TrackSlot::playsEditBuffer], 0);
    EXPECT_TRUE (started.editBuffer == edited);
    EXPECT_EQ (started.effectParams[0], started.sounds[0][firstEffectParameter]);
    EXPECT_GT (spectralDistance (savedSound, oldSound), 0.5);
}

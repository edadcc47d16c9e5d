#pragma once

#include "engine/DecodedSound.h"
#include "engine/EffectsProcessor.h"
#include "engine/SampleMemory.h"
#include "engine/SoundRecord.h"
#include "engine/VoiceEngine.h"
#include "engine/WaveGenerator.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zarquin
{

/** The fixed rate at which the engine renders, in Hz (about 29761.905). */
constexpr double engineSampleRate = 625000.0 / 21.0;

/** One of the engine's track sound slots: a decoded sound and where it came from. */
struct TrackSoundSlot
{
    int32_t location = -1;      ///< bank x 100 + number + 1, 0 for the sound edit buffer, -1 while free
    DecodedSound sound {};

    bool isFree() const noexcept { return location < 0; }
};

/**
    The unit's sound hardware and sound firmware in one object: sample memory,
    the 80 factory sounds, the wave generator, the voice engine, the effects
    processor and the track sound slots.

    It renders stereo at engineSampleRate, running one control tick per
    millisecond of engine time. Every method runs on the audio thread; nothing
    allocates after construction, takes a lock or throws. The program ROM
    image is read through the bounded reader and must outlive the engine; the
    wave ROM images are copied. Any images (short, empty, hostile) are taken.

    The engine is callable as (left, right, count), so it can be handed to
    Resampler::render as its source.
*/
class SoundEngine : private FactorySoundSource
{
public:
    static constexpr int trackSlotCount = 146;
    static constexpr int initialPolyphony = 32;
    static constexpr std::size_t controllerCount = 10;

    /** Builds everything, decodes the factory sounds and installs the effect of factory sound 0. */
    SoundEngine (std::span<const uint8_t> programRom,
                 std::span<const uint8_t> firstWaveRom,
                 std::span<const uint8_t> secondWaveRom);
    ~SoundEngine() override;

    SoundEngine (const SoundEngine&) = delete;
    SoundEngine& operator= (const SoundEngine&) = delete;

    //==============================================================================
    /** Renders count engine samples into both channels (values in [-1, 1)); count <= 0 renders nothing. */
    void render (float* left, float* right, int count) noexcept;

    /** The same as render(), for use as a Resampler source. */
    void operator() (float* left, float* right, int count) noexcept { render (left, right, count); }

    /**
        Installs a sound on a track block (1..16 for the unit's tracks, 0 the
        performance block). Records for a block outside 0..16 or with a
        negative location are ignored. The same location again reuses its slot,
        so voices sounding from it take the new parameters at their next update.
    */
    void applyTrackRecord (int track, int location, std::span<const uint8_t, soundRecordSize> sound) noexcept;

    /** Applies a 209-byte GlobalRecord: the voice engine's settings, then the effect program (bytes 198..208). */
    void applyGlobalRecord (std::span<const uint8_t, VoiceEngine::globalRecordSize> record) noexcept;

    /** Program selection of the effects; numbers above 12 are ignored. */
    void applyGlobalSettings (uint8_t effectProgram, std::span<const uint8_t, 10> params) noexcept;

    /**
        The slot a TrackRecord goes to: the last slot holding the location; else
        the first slot that is free or not marked in used; else the slot
        numbered like the track. -1 when that number is not a slot.
    */
    static int chooseTrackSlot (std::span<const TrackSoundSlot> slots, int location, int track,
                                const std::bitset<trackSlotCount>& used) noexcept;

    //==============================================================================
    /** The voice engine, for MIDI, panic and polyphony changes from the plug-in shell. */
    VoiceEngine& voiceEngine() noexcept { return *voices; }
    const VoiceEngine& voiceEngine() const noexcept { return *voices; }

    EffectsProcessor& effects() noexcept { return *effectsProcessor; }
    const EffectsProcessor& effects() const noexcept { return *effectsProcessor; }

    const WaveGenerator& waveGenerator() const noexcept { return generator; }

    /** Factory sound 0..79 as decoded at construction; nullptr for any other number. */
    const DecodedSound* factorySound (int number) const noexcept override;

    /** Slot 0..145 (others are clamped into range). */
    const TrackSoundSlot& trackSlot (int index) const noexcept;

    /** The index of the slot that holds a sound, or -1 when it is not one of the slots. */
    int slotIndexOf (const DecodedSound* sound) const noexcept;

    /** Control ticks run since construction. */
    int64_t tickCount() const noexcept { return tickCounter; }

    /** The six effect inputs of the last rendered sample (pair 1 left, right, pair 2, pair 3). */
    const std::array<int16_t, 6>& lastEffectInputs() const noexcept { return effectInputs; }

    //==============================================================================
    /**
        The performance controllers for the effects' real-time control: [0]
        pitch-bend MSB, [1] CC 1, [2] unused, [3] CC 4, [4] CC 64, [5] CC 71,
        [6] channel pressure, [7] key and [8] velocity of the last note-on.
        The plug-in shell writes [0]..[8]; the engine writes [9], the voice
        engine's effect trigger flag.
    */
    std::array<uint8_t, controllerCount> controllers { 64, 0, 0, 0, 0, 0, 0, 0, 0, 0 };

    /** The effect program and parameters last handed to the effects processor. */
    uint8_t lastEffectNumber = 0;
    EffectParameters lastEffectParameters {};

private:
    void runControlTick() noexcept;
    void renderVoices (int length) noexcept;

    std::span<const uint8_t> programRom;
    SampleMemory sampleMemory;
    std::vector<DecodedSound> factorySounds;
    WaveGenerator generator;
    std::unique_ptr<VoiceEngine> voices;
    std::unique_ptr<EffectsProcessor> effectsProcessor;
    std::vector<TrackSoundSlot> slots;

    std::array<int16_t, 6> effectInputs {};

    // The four stereo voice sums of each sample of a stretch.
    WaveGenerator::StretchSums stretchSums {};

    int32_t samplesLeft = 0;
    double tickAccumulator = 0.0;
    int64_t tickCounter = 0;
};

} // namespace zarquin

#pragma once

#include "engine/DecodedSound.h"
#include "engine/VoiceEngine.h"
#include "support/SyntheticRom.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace zarquin::test
{

/** A wave descriptor to write: addresses in wave-generator format (word index << 9). */
struct DescriptorSpec
{
    int16_t rootOffset = 0;
    uint32_t start = 0;       ///< low byte: the zone's top note
    uint32_t loopStart = 0;   ///< low byte: wave flag table index (bit 7: position-modulated)
    uint32_t loopEnd = 0;
};

/**
    The voice engine's program-ROM tables on a SyntheticProgramRom, with
    simple values a test can work out by hand.

    Write the entries a test cares about first, then writeDefaults() fills
    every table byte that is still unwritten:
    - envelope rates: entry i = 300 (i + 1);
    - pan table: 128 everywhere; level curve: entry i = 2 i;
    - velocity curves: entry v = v (all four curves);
    - filter table: entry i = 4 (i mod 1024);
    - pitch table: entry i = round (256 x 2^(i / 768)) (see pitchTableEntry);
    - update counts at polyphony 21: 2, 2, 2, 1 repeated (21 in all); ramp steps: 1 per tick.
    LFO rates and waveforms, the pitch modulation table and the wave flags stay 0.
*/
class VoiceRomFixture
{
public:
    /** Entries a test writes before the tables are filled. */
    using Overrides = std::function<void (VoiceRomFixture&)>;

    SyntheticProgramRom rom;

    void writeRate (int index, int16_t rate);
    void writeVelocityCurveEntry (int curve, int velocity, uint8_t value);
    void writeWaveFlags (uint8_t index, uint8_t flags);
    void writeUpdateCountsAt21 (const std::array<uint8_t, 12>& counts);
    void writeRampSteps (const std::array<uint8_t, 12>& steps);

    /** Descriptor n at 0xC1C480 + 14 n. Returns its unit address. */
    uint32_t writeDescriptor (int n, const DescriptorSpec& d);

    /** Points a wave number at its first descriptor. */
    void writeWaveOffset (int wave, int firstDescriptor);

    /** Wave-window list entry n (the 32-bit value at 0xC1C490 + 14 n; it is descriptor n + 1's start). */
    void writeWaveWindowEntry (int n, uint32_t value);

    void writeDefaults();

    /**
        Fills every still unwritten table byte with values that differ from
        entry to entry and from table half to table half, so that a table read
        at a wrong index, from the wrong curve or the wrong half gives another
        number; then writeDefaults() for the rest (update counts, ramp steps).
        - envelope rates: entry i = 211 + 53 i (indices 100 and up run into the LFO rates);
        - LFO rates: entry i = 291 (i + 1), i = 0..99;
        - pan table: entry i = 20 + 3 i / 2 (20..210); level curve: entry i = i + i^2 / 128 (0..253);
        - velocity curve c: entry v = (5 v + 51 c) mod 128;
        - filter table: entry i = 3 i + 7 in the first half, 2 i + 1001 in the second (i = 0..1023);
        - pitch table: entry i = 256 + (5 i mod 256);
        - pitch modulation table: entry m = 64 m + 5, m = 0..128;
        - LFO waveform w: byte j = (7 j + 16 w) mod 256, read as a signed byte.
        Divisions truncate.
    */
    void writeDistinctTables();

    RomReader reader() const noexcept { return rom.reader(); }

    static int16_t defaultRate (int index) noexcept { return static_cast<int16_t> (300 * (index + 1)); }
    static uint16_t pitchTableEntry (int index) noexcept;

private:
    void writeWordIfFree (uint32_t address, uint16_t value);
    void writeByteIfFree (uint32_t address, uint8_t value);
};

/** Byte offsets within a 59-byte layer block and a 10-byte envelope block. */
namespace layerByte
{
    constexpr int envelope1 = 0, envelope2 = 10, envelope3 = 20;
    constexpr int envLevel1 = 0, envRate1 = 1, envLevel2 = 2, envRate2 = 3, envLevel3 = 4, envRate3 = 5,
                  envLevel4 = 6, envRate4 = 7, envMode = 8, envSensitivity = 9;
    constexpr int coarseTune = 30, fineTune = 31, pitchEnvelopeDepth = 32, lfoPitchDepth = 33;
    constexpr int modeAndSource = 34;   ///< bits 7-6 filter mode, 5-4 key mode, 3-0 pitch mod source
    constexpr int pitchModAmount = 35;
    constexpr int trackingAndCutoff = 36, filter1KeyTracking = 37, envelope2ToFilter1 = 38;
    constexpr int panAndFilterSource = 39, filterModAmount = 40, filter2 = 41, filter2KeyTracking = 42,
                  envelope2ToFilter2 = 43;
    constexpr int keyRangeFade = 44, lowKey = 45, highKey = 46, level = 47, classAndOutput = 48, levelModAmount = 49;
    constexpr int randomAndLfoSource = 50;
    constexpr int lfoRestartAndDepth = 51, lfoRate = 52, lfoFadeAndWave = 53;
    constexpr int waveNumber = 54, velocitySwitch = 55, wavePosModAmount = 56, wavePosition = 57, startDelay = 58;
}

/**
    A one-layer sound (layer 1 on) that sounds steadily: all envelope levels
    127, rate index 10, sustain, full key range, keyboard tracking, cut-offs
    127, filter mode 3, layer level 127, no modulation sources.
*/
SoundRecord steadyLayerSound (int wave);

/** Layer block n (0-2) of a record. */
inline uint8_t* layerBlock (SoundRecord& record, int layer) { return record.data() + 59 * layer; }

/** A drum kit whose entry 0 covers lowKey-highKey with a wave; all other entries cover no key. */
SoundRecord drumSound (int wave, int lowKey, int highKey);

/**
    A GlobalRecord with mode, base channel 0, controllers and program changes
    on, bend range 2, copy and program change track 1, layering group 1-8
    with track 1 selected; every block: channel (block - 1) & 15, plays,
    pressure mode 1, sustain acts, keys 0-127, volume 127, pan 0 (centre),
    output select 0, layering enabled.
*/
std::array<uint8_t, VoiceEngine::globalRecordSize> defaultGlobalRecord (int midiMode = 0);

/** Byte of block b (0-16) field f (0-9) within a GlobalRecord. */
constexpr std::size_t globalBlockByte (int b, int field) { return static_cast<std::size_t> (28 + 10 * b + field); }

/** A FactorySoundSource over decoded sounds held by the test. */
class TestFactorySounds : public FactorySoundSource
{
public:
    TestFactorySounds() : sounds (factorySoundCount) {}

    const DecodedSound* factorySound (int number) const noexcept override
    {
        return number >= 0 && number < factorySoundCount ? &sounds[static_cast<std::size_t> (number)] : nullptr;
    }

    std::vector<DecodedSound> sounds;
};

} // namespace zarquin::test

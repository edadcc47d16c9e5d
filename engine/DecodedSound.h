#pragma once

#include "engine/SoundRecord.h"

#include <array>
#include <cstdint>

namespace zarquin
{

/** One of a layer's three envelopes (pitch, filter, amplitude) as decoded. */
struct EnvelopeParams
{
    std::array<uint8_t, 4> level {};            ///< levels 1-4, 0..127
    std::array<uint8_t, 4> rate {};             ///< rates 1-4 as whole bytes (rate 4 is used as a signed byte)
    uint8_t endMode = 0;                        ///< bit 0: no sustain, bit 1: loop to the attack
    uint8_t velocityCurve = 0;                  ///< 0-3
    int8_t rateKeyScaling = 0;                  ///< -8..7
    uint8_t levelVelocitySensitivity = 0;       ///< 0-15
    uint8_t rate1VelocitySensitivity = 0;       ///< 0-15
};

/** One layer of a sound, a field per setting (the engine's working form of a 59-byte layer block). */
struct VoiceParams
{
    std::array<EnvelopeParams, 3> envelope {};  ///< 0: pitch, 1: filter, 2: amplitude
    int8_t coarseTune = 0;
    int8_t fineTune = 0;
    int8_t pitchEnvelopeDepth = 0;
    int8_t lfoPitchDepth = 0;
    uint8_t pitchModSource = 15;                ///< 15: no source
    int8_t pitchModAmount = 0;
    uint8_t keyboardTracking = 0;
    uint8_t filterMode = 0;
    uint8_t filter1Cutoff = 0;
    int8_t filter1KeyTracking = 0;
    int8_t envelope2ToFilter1 = 0;
    uint8_t filterModSource = 15;
    int8_t filterModAmount = 0;
    uint8_t filter2Follows = 0;
    uint8_t filter2Cutoff = 0;
    int8_t filter2KeyTracking = 0;
    int8_t envelope2ToFilter2 = 0;
    int8_t pan = 0;                             ///< -8..7
    int8_t keyRangeFade = 0;                    ///< -128: hard key range
    uint8_t lowKey = 0;
    uint8_t highKey = 0;
    uint8_t levelBoost = 0;
    uint8_t layerLevel = 0;
    uint8_t levelModSource = 15;
    int8_t levelModAmount = 0;
    uint8_t priorityClass = 0;                  ///< 0-3
    uint8_t outputPairSelect = 0;               ///< 0-3
    uint8_t randomPeriod = 0;
    uint8_t lfoDepthModSource = 15;
    uint8_t reserved = 0;
    uint8_t lfoPhaseRestart = 0;
    uint8_t lfoDepth = 0;
    uint8_t lfoRate = 0;
    uint8_t lfoFadeIn = 0;
    uint8_t lfoWaveform = 0;
    uint8_t reverse = 0;
    uint8_t waveNumber = 0;                     ///< 0-127
    int8_t velocitySwitch = 0;                  ///< -8..7
    uint8_t wavePosModSource = 0;
    int8_t wavePosModAmount = 0;
    uint8_t wavePosition = 0;
    uint8_t startDelay = 0;                     ///< control ticks; 251: start at note-off
    uint8_t keyMode = 0;                        ///< 0: polyphonic, 1-3
};

/** One entry of a drum key map as decoded. */
struct KeyMapEntry
{
    uint8_t ignoreNoteOff = 0;
    uint8_t holdRate = 0;
    uint8_t decayRate = 0;
    uint8_t keyTracking = 0;
    uint8_t reverse = 0;
    uint8_t waveNumber = 0;                     ///< 120: the entry plays nothing
    int8_t semitoneOffset = 0;
    uint8_t velocitySensitivity = 0;
    uint8_t fineTune = 0;                       ///< 1/16 semitone
    uint8_t lowKey = 0;
    uint8_t highKey = 0;
    uint8_t cutoffHigh = 0;                     ///< filter cutoff bits 7-4
    uint8_t cutoffLow = 0;                      ///< filter cutoff bits 3-0, also the velocity-to-cutoff amount
    uint8_t levelBoost = 0;
    uint8_t level = 0;
    uint8_t velocityCurve = 0;
    uint8_t outputPairSelect = 0;
    int8_t pan = 0;                             ///< -8..7
};

/** The 16 characters of a sound name; characters below 32 are kept as they are. */
using SoundName = std::array<char, soundRecord::nameLength>;

/**
    A `SoundRecord` in the form the voice engine reads. Fixed size and free of
    heap memory, so a sound can be decoded on the audio thread.
*/
struct DecodedSound
{
    SoundName name {};
    std::array<uint8_t, 3> layerOn {};          ///< bits 5, 6, 7 of byte 203 (0 or 1)
    std::array<VoiceParams, 3> layers {};
    std::array<KeyMapEntry, soundRecord::keyMapEntryCount> keyMap {};
    uint8_t glideTime = 0;
    uint8_t cutOffRate = 0;
    std::array<uint8_t, soundRecord::effectParameterCount> effectParameters {};
    uint8_t effectNumber = 0;                   ///< 0-31; only 0-12 are effect programs

    bool isDrumKit() const noexcept { return (layerOn[0] | layerOn[1] | layerOn[2]) == 0; }
};

/** Unpacks the 16 seven-bit characters of a name from the 14 bytes at record offset 177. */
SoundName unpackSoundName (const uint8_t* nameBytes) noexcept;

/** Decodes one 59-byte layer block. */
VoiceParams decodeVoiceBlock (const uint8_t* block) noexcept;

/** Decodes one 10-byte drum key map entry. */
KeyMapEntry decodeKeyMapEntry (const uint8_t* entry) noexcept;

/** Decodes a whole 204-byte record; every byte value is accepted. */
DecodedSound decodeSound (const uint8_t* record) noexcept;

inline DecodedSound decodeSound (const SoundRecord& record) noexcept { return decodeSound (record.data()); }

} // namespace zarquin

#pragma once

#include "engine/DecodedSound.h"
#include "engine/Envelope.h"
#include "engine/Lfo.h"
#include "engine/PitchGlide.h"
#include "engine/RandomSource.h"
#include "engine/VoiceRamps.h"

#include <array>
#include <cstdint>

namespace zarquin
{

/** One voice: the state behind one wave-generator slot. */
struct VoiceRecord
{
    enum State : uint8_t { freeState = 0, sounding = 1, sustained = 2, releasing = 3, cutting = 4, sostenutoHeld = 5 };

    int32_t slot = 0;
    uint8_t state = freeState;
    uint8_t startPending = 0;           ///< started on a slot that was still audible: programmed at its next update

    int32_t track = 0;
    int32_t layer = 0;
    int32_t key = 0;                    ///< as received
    int32_t soundingKey = 0;            ///< transposed, 21-108 (0 for drum voices)
    int32_t sourceBlock = 0;
    int32_t serial = -1;

    const DecodedSound* sound = nullptr;
    const VoiceParams* params = nullptr;     ///< layer voices
    const KeyMapEntry* entry = nullptr;      ///< drum voices

    uint8_t panLeft = 0;
    uint8_t panRight = 0;

    int32_t velocity = 0;
    int32_t velocityLow = 0;

    uint8_t pressureMode = 0;           ///< 0 none, 1 follows the key's poly pressure, 2 holds its value
    uint8_t effectivePressure = 0;
    uint8_t heldPressure = 0;

    uint8_t priorityClass = 0;
    uint8_t startType = 0;              ///< key mode it was started with

    std::array<Envelope, 3> envelopes {};    ///< pitch, filter, amplitude

    Lfo lfo;
    VoiceRandom random;

    int16_t bendValue = 0;
    int16_t rootOffset = 0;
    PitchGlide pitch;
    uint32_t descriptor = 0;            ///< unit address of the wave descriptor

    int16_t filter1KeyOffset = 0;
    int16_t filter2KeyOffset = 0;
    uint16_t filter2TableOffset = 0;
    uint8_t filter2ModSource = 15;
    int16_t levelOffset = 0;

    VoiceRamps ramps;

    bool isDrum() const noexcept { return entry != nullptr; }
};

} // namespace zarquin

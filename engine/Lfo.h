#pragma once

#include "engine/DecodedSound.h"
#include "engine/FixedPoint.h"
#include "engine/VoiceRomTables.h"

#include <cstdint>

namespace zarquin
{

/** A voice's LFO: a ROM waveform read at a 16-bit phase, its depth faded in up to a maximum. */
struct Lfo
{
    int32_t fadeRate = 0;
    int32_t fadeDepth = 0;
    int32_t maxDepth = 0;
    uint16_t phase = 0;
    int16_t output = 0;

    /** The set-up at a layer voice's start: the depth fades in from 0; the phase is 0, or a random word without phase restart. */
    void start (const VoiceRomTables& tables, const VoiceParams& p, uint16_t randomWord) noexcept
    {
        maxDepth = p.lfoDepth << 8;
        fadeDepth = 0;
        fadeRate = (tables.rateTableEntry (4 * p.lfoFadeIn) * p.lfoDepth) >> 8;
        phase = p.lfoPhaseRestart != 0 ? uint16_t { 0 } : randomWord;
    }

    /** One update; depthModulation is the value of the layer's LFO depth source, read before the update. */
    void update (const VoiceRomTables& tables, const VoiceParams& p, int16_t depthModulation) noexcept
    {
        fadeDepth = sext32 (static_cast<int64_t> (fadeDepth) + fadeRate);
        if (fadeDepth > maxDepth)
        {
            fadeDepth = maxDepth;
            fadeRate = 0;
        }
        phase = low16 (phase + tables.lfoRate (p.lfoRate));
        const int16_t w = sext16 ((static_cast<uint8_t> (tables.lfoWaveform (p.lfoWaveform, phase >> 8)) << 8) | (phase & 0xFF));
        const int64_t depth = clampTo (static_cast<int64_t> (fadeDepth) + depthModulation, 0, 0x7FFF);
        output = sext16 ((depth * w * 2) >> 16);
    }
};

} // namespace zarquin

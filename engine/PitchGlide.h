#pragma once

#include "engine/FixedPoint.h"
#include "engine/VoiceRomTables.h"

#include <cstdint>

namespace zarquin
{

/** A voice's pitch in 1/256 semitone: the current pitch glides to the target by a fixed step per update. */
struct PitchGlide
{
    int16_t current = 0;
    int16_t target = 0;
    int16_t step = 0;

    /** Starts at startPitch and glides to the target at a rate-table index; rate 0: at the target at once. */
    void start (const VoiceRomTables& tables, int16_t startPitch, int rate) noexcept
    {
        if (rate != 0)
        {
            current = startPitch;
            const int64_t distance = sext16 (target - startPitch);
            step = sext16 ((distance * tables.rateTableEntry (rate) * 2) >> 16);
        }
        else
        {
            current = target;
            step = 0;
        }
    }

    /** One update: a step toward the target; reaching or passing it ends the glide there. */
    void update() noexcept
    {
        if (step == 0)
        {
            current = target;
            return;
        }
        const int32_t next = current + step;
        if ((step > 0 && next >= target) || (step < 0 && next <= target))
        {
            current = target;
            step = 0;
        }
        else
        {
            current = sext16 (next);
        }
    }
};

} // namespace zarquin

#pragma once

#include "engine/FixedPoint.h"

#include <cstdint>

namespace zarquin
{

/** The voice engine's random generator, shared by every voice: two 16-bit words stepped (a, b) -> (b + 2a, a + b). */
class RandomSource
{
public:
    /** Steps the generator and returns the new word a. */
    uint16_t next() noexcept
    {
        const uint16_t old = a;
        a = low16 (b + 2 * old);
        b = low16 (old + b);
        return a;
    }

    /** The word a, without a step. */
    uint16_t word() const noexcept { return a; }

private:
    uint16_t a = 1761;
    uint16_t b = 10;
};

/** A voice's random modulation, fed by the RandomSource: a value drawn once a period and a walk that sums it up. */
struct VoiceRandom
{
    int16_t value = 0;
    int16_t walk = 0;
    uint16_t countdown = 0;     ///< updates until the next draw (from 0, period 0 draws every 65536 updates)

    /** The countdown of a period (0-15 from the sound). */
    static uint16_t countdownFor (int period) noexcept { return static_cast<uint16_t> ((-((period << 3) | (period >> 1))) & 0x7F); }

    /** At a voice's start: a fresh draw for both the value and the walk. */
    void restart (int period, RandomSource& source) noexcept
    {
        countdown = countdownFor (period);
        value = walk = sext16 (source.next());
    }

    /** One update: a draw when the countdown runs out; the walk adds value / 16, saturated. */
    void update (int period, RandomSource& source) noexcept
    {
        countdown = low16 (countdown - 1);
        if (countdown == 0)
        {
            countdown = countdownFor (period);
            value = sext16 (source.next());
        }
        walk = static_cast<int16_t> (clampTo (walk + (value >> 4), -32768, 32767));
    }
};

} // namespace zarquin

#pragma once

#include "engine/DelayMemory.h"
#include "engine/EffectRegisters.h"
#include "engine/FixedPoint.h"
#include "engine/Oscillator.h"

#include <array>
#include <cstdint>

namespace zarquin
{

/** Effect algorithm 2: a two-channel reverberator with two feedback branches and two modulated taps. */
class EffectAlgorithm2
{
public:
    /** The registers the algorithm copies, in state order. */
    static constexpr std::array<uint8_t, 23> registerMap { 125, 124, 123, 122, 127, 110, 5, 6, 7, 108, 1, 2,
                                                           3, 4, 8, 11, 16, 17, 24, 27, 106, 109, 41 };

    /** Clears the delay memory and sets the variables to their reset values; keeps the coefficients. */
    void reset() noexcept;

    /** One engine sample. */
    void process (const int16_t in[6], int16_t out[2]) noexcept;

    bool operator== (const EffectAlgorithm2&) const = default;

    EffectRegisters reg {};     ///< register copies; only those of registerMap are loaded
    DelayMemory memory;

    int32_t wet0 = 0, wet1 = 0;
    int32_t lpL = 0, dampL = 0, smoothL = 0;
    int32_t lpR = 0, dampR = 0, smoothR = 0;
    int32_t mL = 0, mR = 0;     ///< modulated reads of the last sample
    Oscillator oscillator { 0x7FFFFD, 0 };

private:
    void runBranch (int32_t a, int32_t b, int32_t c, int d, int e, int f, int g, int h) noexcept;
    int64_t inputLattice (int r1, int r2, int w) noexcept;
};

} // namespace zarquin

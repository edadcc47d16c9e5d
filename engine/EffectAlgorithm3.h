#pragma once

#include "engine/DelayMemory.h"
#include "engine/EffectRegisters.h"
#include "engine/FixedPoint.h"
#include "engine/Oscillator.h"

#include <array>
#include <cstdint>

namespace zarquin
{

/** Effect algorithm 3: a reverberator with fixed input lattices and two eight-tap output sums. */
class EffectAlgorithm3
{
public:
    /** The registers the algorithm copies, in state order. */
    static constexpr std::array<uint8_t, 19> registerMap { 125, 124, 123, 122, 127, 110, 5, 6, 7, 1,
                                                           2, 3, 4, 8, 11, 17, 106, 109, 41 };

    /** Clears the delay memory and sets the variables to their reset values; keeps the coefficients. */
    void reset() noexcept;

    /** One engine sample. */
    void process (const int16_t in[6], int16_t out[2]) noexcept;

    bool operator== (const EffectAlgorithm3&) const = default;

    EffectRegisters reg {};     ///< register copies; only those of registerMap are loaded
    DelayMemory memory;

    int32_t wet0 = 0, wet1 = 0;
    int32_t lp = 0;             ///< input low-pass
    int32_t damp = 0;
    Oscillator oscillator { 0x7FFFFD, 0 };
};

} // namespace zarquin

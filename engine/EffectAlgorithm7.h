#pragma once

#include "engine/DelayMemory.h"
#include "engine/EffectRegisters.h"
#include "engine/FixedPoint.h"
#include "engine/Oscillator.h"

#include <array>
#include <cstdint>

namespace zarquin
{

/** Effect algorithm 7: two twelve-stage all-pass chains swept by an oscillator, with feedback through short delays. */
class EffectAlgorithm7
{
public:
    /** The registers the algorithm copies, in state order. */
    static constexpr std::array<uint8_t, 11> registerMap { 125, 124, 123, 122, 127, 129, 134, 140, 141, 110, 136 };

    /** Clears the delay memory and sets the variables to their reset values; keeps the coefficients. */
    void reset() noexcept;

    /** One engine sample. */
    void process (const int16_t in[6], int16_t out[2]) noexcept;

    bool operator== (const EffectAlgorithm7&) const = default;

    static constexpr int32_t hReset = 0x399999;

    EffectRegisters reg {};     ///< register copies; only those of registerMap are loaded
    DelayMemory memory;

    int32_t wet0 = 0, wet1 = 0;
    int32_t h = hReset;         ///< coefficient of the second feedback tap; the negated reg129 after the first sample
    int32_t d = 0;              ///< the chains' second coefficient of the last sample
    Oscillator oscillator { 0x7FFFFE, 0 };
    std::array<int32_t, 13> chain1 {};
    std::array<int32_t, 13> chain2 {};
};

} // namespace zarquin

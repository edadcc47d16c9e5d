#pragma once

#include "engine/DelayMemory.h"
#include "engine/EffectRegisters.h"
#include "engine/FixedPoint.h"
#include "engine/Oscillator.h"
#include "engine/ReverbSection.h"

#include <array>
#include <cstdint>

namespace zarquin
{

/** Effect algorithm 8: reverberation section A in series with a swept twelve-stage all-pass chain on input pair 2. */
class EffectAlgorithm8
{
public:
    /** The registers the algorithm copies, in state order. */
    static constexpr std::array<uint8_t, 25> registerMap { 125, 124, 123, 122, 127, 110, 5, 6, 7, 108, 1, 2, 3,
                                                           4, 8, 11, 14, 106, 109, 41, 134, 140, 141, 142, 136 };

    /** Clears the delay memory and sets the variables to their reset values; keeps the coefficients. */
    void reset() noexcept;

    /** One engine sample. */
    void process (const int16_t in[6], int16_t out[2]) noexcept;

    bool operator== (const EffectAlgorithm8&) const = default;

    static constexpr Oscillator oscillatorReset { -0x800000, 0 };

    EffectRegisters reg {};     ///< register copies; only those of registerMap are loaded
    DelayMemory memory;

    int32_t f = 0;              ///< the chain output of the last sample
    int32_t negatedCoefficient = 0;     ///< the chain's second coefficient of the last sample
    Oscillator oscillator = oscillatorReset;
    std::array<int32_t, 13> chain {};
    ReverbSection section = ReverbSection::sectionA (oscillatorReset);
};

} // namespace zarquin

#pragma once

#include "engine/DelayMemory.h"
#include "engine/EffectRegisters.h"
#include "engine/ReverbSection.h"

#include <array>
#include <cstdint>

namespace zarquin
{

/** Effect algorithm 1: reverberation section A fed with the mono sum of the sends. */
class EffectAlgorithm1
{
public:
    /** The registers the algorithm copies, in state order. */
    static constexpr std::array<uint8_t, 20> registerMap { 125, 124, 123, 122, 127, 110, 5, 6, 7, 108,
                                                           1, 2, 3, 4, 8, 11, 14, 106, 109, 41 };

    /** Clears the delay memory and sets the variables to their reset values; keeps the coefficients. */
    void reset() noexcept;

    /** One engine sample. */
    void process (const int16_t in[6], int16_t out[2]) noexcept;

    bool operator== (const EffectAlgorithm1&) const = default;

    EffectRegisters reg {};     ///< register copies; only those of registerMap are loaded
    DelayMemory memory;
    ReverbSection section = ReverbSection::sectionA();
};

} // namespace zarquin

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

/** Effect algorithm 6: four modulated taps on input pair 2 with cross feedback, followed by reverberation section B. */
class EffectAlgorithm6
{
public:
    /** The registers the algorithm copies, in state order. */
    static constexpr std::array<uint8_t, 20> registerMap { 125, 124, 123, 122, 127, 110, 5, 6, 7, 1, 2,
                                                           133, 107, 104, 103, 100, 99, 141, 134, 136 };

    /** Clears the delay memory and sets the variables to their reset values; keeps the coefficients. */
    void reset() noexcept;

    /** One engine sample. */
    void process (const int16_t in[6], int16_t out[2]) noexcept;

    bool operator== (const EffectAlgorithm6&) const = default;

    EffectRegisters reg {};     ///< register copies; only those of registerMap are loaded
    DelayMemory memory;

    int32_t cL = 0, cR = 0;     ///< processed pair 2 of the last sample
    std::array<int32_t, 4> t {}; ///< the four tap values t1..t4
    Oscillator o1 { 0x7FFFFD, 0 };
    Oscillator o2 { 0x7FFFFD, 0 };
    ReverbSection section = ReverbSection::sectionB();
};

} // namespace zarquin

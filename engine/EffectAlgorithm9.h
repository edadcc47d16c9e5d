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

/** Effect algorithm 9: a saturating stage on input pair 2, two modulated taps with cross feedback, then section B. */
class EffectAlgorithm9
{
public:
    /** The registers the algorithm copies, in state order. */
    static constexpr std::array<uint8_t, 19> registerMap { 125, 124, 123, 122, 127, 110, 5, 6, 7, 1,
                                                           2, 143, 133, 104, 100, 141, 134, 118, 119 };

    /** Clears the delay memory and sets the variables to their reset values; keeps the coefficients. */
    void reset() noexcept;

    /** One engine sample. */
    void process (const int16_t in[6], int16_t out[2]) noexcept;

    /** The cubic shaper: g - g^3 / 2 added to g, each sum saturated. */
    static int32_t shape (int32_t g) noexcept;

    bool operator== (const EffectAlgorithm9&) const = default;

    EffectRegisters reg {};     ///< register copies; only those of registerMap are loaded
    DelayMemory memory;

    int32_t cL = 0, cR = 0;     ///< processed pair 2 of the last sample
    int32_t t1 = 0, t2 = 0;     ///< the two tap values
    Oscillator oscillator { 0x7FFFFD, 0 };
    int32_t z = 0;              ///< the shaped sample of the last sample
    int32_t y = 0;              ///< its smoothed value
    ReverbSection section = ReverbSection::sectionB();
};

} // namespace zarquin

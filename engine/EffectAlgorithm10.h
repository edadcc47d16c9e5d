#pragma once

#include "engine/DelayMemory.h"
#include "engine/EffectRegisters.h"
#include "engine/FixedPoint.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zarquin
{

/**
    Effect algorithm 10: a level-dependent stage (envelope follower, gate and
    two ROM lookup tables) followed by a reverberator with feedback.

    Its delay memory circulates over words 0..8061 only; table B sits at
    words 8062..8126 and table A at 8127..8191. A reset clears the tables
    too: load them again afterwards.
*/
class EffectAlgorithm10
{
public:
    /** The registers the algorithm copies, in state order. */
    static constexpr std::array<uint8_t, 19> registerMap { 125, 124, 123, 122, 127, 110, 0, 3, 4, 1,
                                                           2, 133, 134, 137, 143, 153, 145, 146, 41 };

    /** First words of the two tables. */
    static constexpr std::size_t tableAWord = 8127;
    static constexpr std::size_t tableBWord = 8062;

    /** Clears the delay memory (tables included) and sets the variables to their reset values; keeps the coefficients. */
    void reset() noexcept;

    /** One engine sample. */
    void process (const int16_t in[6], int16_t out[2]) noexcept;

    /** Writes the two ROM tables above the ring. */
    void loadTables (const std::array<int16_t, 65>& tableA, const std::array<int16_t, 65>& tableB) noexcept;

    bool operator== (const EffectAlgorithm10&) const = default;

    EffectRegisters reg {};     ///< register copies; only those of registerMap are loaded
    DelayMemory memory { DelayMemory::shortMask };

    int32_t s = 0;              ///< the processed signal
    int32_t wet0 = 0, wet1 = 0;
    int32_t x0 = 0, x1 = 0;     ///< the inputs of the last two samples
    int32_t h = 0;              ///< input high-pass state
    int32_t env = 0, e = 0;     ///< envelope peak and follower
    int32_t lp = 0;             ///< gain follower
    int32_t mask = 0;
    int32_t gain = 0xFFFF;
    int32_t thr = 2048;
    int32_t halfInput = 0;
    int32_t fbk = 0;
    int32_t y = 0, h2 = 0;
    int32_t idx = 0;
    int32_t w = 0x7FFFFE;       ///< modulation oscillator, with z
    int32_t z = 0;
    int32_t e2 = 0;             ///< modulated read of the input line
    int32_t m0 = 0, m1 = 0, m2 = 0;
    int64_t k1 = 8304721;       ///< may exceed 24 bits: 0x7FFFFF - reg145
    int32_t k2 = -83887;
    int32_t k3 = 1677720;
    int32_t f1 = 0, f2 = 0, f3 = 0, f4 = 0;
    int32_t d = 0;
};

} // namespace zarquin

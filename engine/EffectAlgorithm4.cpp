/*
 * Reads eight oscillator-swept taps from two delay lines written at offsets 0 and 4001, mixes them
 * into a wet pair and feeds two of the taps back along with the sends. The outputs are mixed first
 * from the previous call's wet pair; the oscillators then advance before the tap addresses are
 * formed.
 */
#include "engine/EffectAlgorithm4.h"

#include "engine/EffectsDsp.h"

namespace zarquin
{

void EffectAlgorithm4::reset() noexcept
{
    memory.reset();
    wet0 = wet1 = 0;
    oscillators = oscillatorStart;
}

void EffectAlgorithm4::process (const int16_t in[6], int16_t out[2]) noexcept
{
    auto& m = memory;
    EffectsDsp::commonOutputs (reg, in, wet0, wet1, toQ23 (in[2]), toQ23 (in[3]), out);

    const int32_t send0 = EffectsDsp::send (reg, toQ23 (in[2]), toQ23 (in[4]));
    const int32_t send1 = EffectsDsp::send (reg, toQ23 (in[3]), toQ23 (in[5]));

    for (std::size_t j = 0; j < 8; ++j)
    {
        // Oscillators 3 and 7 also start at 0x3FFFFD instead of 0x7FFFFD in oscillatorStart, so
        // consider step kind and start value together.
        if (j == 3 || j == 7)
            EffectsDsp::oscillatorStepB (oscillators[j], reg[frequencyRegisters[j]]);
        else
            EffectsDsp::oscillatorStepA (oscillators[j], reg[frequencyRegisters[j]]);
    }

    // Depth, step and mask come from delay memory and are written near the end of the call, so the
    // first call after reset reads what reset left there.
    const int32_t depth = m.tap (8005);
    const int32_t step = m.tap (8003);
    const int32_t mask = m.tap (8007);

    // One carry chain over the taps, so each address inherits the fraction of the one before.
    static constexpr std::array<std::size_t, 8> chainOrder { 0, 4, 1, 5, 2, 6, 3, 7 };
    std::array<int32_t, 8> address {};
    int64_t a = 0;
    for (std::size_t i = 0; i < 8; ++i)
    {
        const std::size_t j = chainOrder[i];
        a = (i == 0 ? product (q23Max, reg[centreRegisters[j]]) : carry (reg[centreRegisters[j]], a))
          + product (oscillators[j].x0, depth);
        address[j] = rd48 (a);
    }

    std::array<int32_t, 8> r {};
    std::array<int32_t, 8> h {};
    for (std::size_t j = 0; j < 8; ++j)
    {
        r[j] = EffectsDsp::readInterpolated (m, address[j], mask, step);
        h[j] = scaleByHalf (r[j]);
    }

    const int32_t p = sat24 (int64_t { h[1] } + h[2]);
    const int32_t n = sat24 (int64_t { h[5] } + h[6]);
    // The weights add up to 16777214, just under 2^24, so equal p and n pass almost unchanged;
    // wet1 leans on p and wet0 on n.
    const int32_t newWet1 = sat24 (int64_t { h[7] } + sat24 (int64_t { rd48 (5335154LL * n + 11442060LL * p) } + h[3]));
    const int64_t b = 5335154LL * p + 11442060LL * n;
    const int32_t newWet0 = sat24 (int64_t { h[4] } + sat24 (int64_t { rd48 (b) } + h[0]));

    const int64_t feedback0 = carry (send0, b) + product (reg[134], r[6]);
    m.write (0, rd48 (feedback0));
    m.write (4001, rd48 (carry (send1, feedback0) + product (reg[134], r[3])));

    m.write (8004, reg[110]);
    m.writeWord (8002, 1);
    m.writeWord (8006, -1);

    wet0 = newWet0;
    wet1 = newWet1;
    m.step();
}

} // namespace zarquin

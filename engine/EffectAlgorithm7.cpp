/*
 * Sweeps two all-pass chains with one oscillator and returns delayed results to their inputs
 * through four taps. From a1 to a6 each accumulator hands its fraction to the next through carry,
 * so the order of these sums affects the low bits. The wet pair is formed from the chain ends
 * before allpassChain runs, hence from the previous call's chain state.
 */
#include "engine/EffectAlgorithm7.h"

#include "engine/EffectsDsp.h"

namespace zarquin
{

void EffectAlgorithm7::reset() noexcept
{
    memory.reset();
    wet0 = wet1 = 0;
    h = hReset;
    d = 0;
    oscillator = { 0x7FFFFE, 0 };
    chain1 = {};
    chain2 = {};
    chain1[6] = -1;
}

void EffectAlgorithm7::process (const int16_t in[6], int16_t out[2]) noexcept
{
    auto& m = memory;
    EffectsDsp::commonOutputs (reg, in, wet0, wet1, toQ23 (in[2]), toQ23 (in[3]), out);

    const int64_t a0 = product (reg[124], toQ23 (in[2])) + product (reg[122], toQ23 (in[4]));
    const int64_t a1 = product (reg[124], toQ23 (in[3])) + product (reg[122], toQ23 (in[5]));
    const int64_t a2 = carry (rd48 (a0), a1) + product (reg[129], m.tap (946));
    const int64_t a3 = carry (rd48 (a1), a2) + product (h, m.tap (767));
    const int64_t a4 = carry (rd48 (a2), a3) + product (reg[134], m.tap (26));
    const int64_t a5 = carry (rd48 (a3), a4) + product (reg[134], m.tap (295));

    // The inner sum cancels when h can be negated exactly, leaving -reg[129]. a3 has already used
    // the old h, so a new reg[129] reaches tap 767 one call after tap 946.
    h = sat24 (int64_t { neg24 (reg[129]) } + sat24 (int64_t { neg24 (h) } + h));

    const int64_t a6 = carry (reg[140], a5) + product (reg[141], oscillator.x0);
    const int32_t c = rd48 (a6);
    // This reduces to -c in the same way: c = 0x200000 gives d = -0x200000.
    d = sat24 (int64_t { neg24 (c) } + sat24 (int64_t { neg24 (d) } + d));

    EffectsDsp::oscillatorStepA (oscillator, reg[110]);

    const int64_t b0 = weightHalf (chain1[12]) + product (reg[136], rd48 (a2) >> 1);
    wet0 = rd48 (b0);
    m.write (512, wet0);
    const int64_t b1 = weightHalf (chain2[12]) + product (reg[136], rd48 (a3) >> 1);
    wet1 = rd48 (b1);
    m.write (768, wet1);

    const int64_t d1 = EffectsDsp::allpassChain (chain1, b1, rd48 (a4), c, d);
    m.write (0, rd48 (d1));
    const int64_t d2 = EffectsDsp::allpassChain (chain2, d1, rd48 (a5), c, d);
    m.write (256, rd48 (d2));

    m.step();
}

} // namespace zarquin

/*
 * Runs a reverberation section and a swept all-pass chain on one delay memory. The section is fed
 * from f, the result of the previous call, so it can run before the chain. Its returned
 * accumulator is carried into the chain's input sum, which fixes the order of the two.
 */
#include "engine/EffectAlgorithm8.h"

#include "engine/EffectsDsp.h"

namespace zarquin
{

void EffectAlgorithm8::reset() noexcept
{
    memory.reset();
    f = 0;
    negatedCoefficient = 0;
    oscillator = oscillatorReset;
    chain = {};
    section.reset();
}

void EffectAlgorithm8::process (const int16_t in[6], int16_t out[2]) noexcept
{
    auto& m = memory;
    EffectsDsp::commonOutputs (reg, in, section.wet0, section.wet1, f, f, out);

    // The two halves are summed exactly.
    const int32_t x = (EffectsDsp::send (reg, f, toQ23 (in[4])) >> 1) + (EffectsDsp::send (reg, f, toQ23 (in[5])) >> 1);
    const int64_t sectionResult = section.process (x, ReverbSection::coefficientsA (reg), m);

    const int32_t r = m.tap (7191);
    // Averages the pair on a scale of 256: inputs 100 and 50 give 19200, which is 75 * 256.
    const int32_t a = (int32_t { in[2] } + in[3]) * 128;

    const int64_t m1 = carry (a, sectionResult) + product (reg[134], r);
    const int32_t c = rd48 (carry (reg[140], m1) + product (reg[141], oscillator.x0));
    const int32_t d = sat24 (int64_t { neg24 (c) } + sat24 (int64_t { neg24 (negatedCoefficient) } + negatedCoefficient));

    EffectsDsp::oscillatorStepA (oscillator, reg[142]);

    // The last chain element is read here before allpassChain works on the chain.
    const int64_t v = weightHalf (chain[12]) + product (reg[136], a >> 1);
    const int64_t chainResult = EffectsDsp::allpassChain (chain, v, rd48 (m1), c, d);
    m.write (7168, rd48 (chainResult));

    f = rd48 (v);
    negatedCoefficient = d;
    m.step();
}

} // namespace zarquin

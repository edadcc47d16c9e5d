/*
 * Overdrives in[2] through a cubic curve, smooths it, adds in[3] and writes the sum p into two
 * modulated delay lines with crossed feedback. Their mix, cL and cR, reaches the outputs and the
 * reverberation section on the next call. z is renewed after y has used it, so the smoother lags
 * the shaper by one call.
 */
#include "engine/EffectAlgorithm9.h"

#include "engine/EffectsDsp.h"

namespace zarquin
{

void EffectAlgorithm9::reset() noexcept
{
    memory.reset();
    cL = cR = 0;
    t1 = t2 = 0;
    oscillator = { 0x7FFFFD, 0 };
    z = y = 0;
    section.reset();
}

int32_t EffectAlgorithm9::shape (int32_t g) noexcept
{
    const int32_t g2 = mul24 (g, g);
    const int32_t g3 = mul24 (g, g2);
    // For g = 0x400000, one half, g3 is 1/8, e is 7/16 and the result is 15/16, or 0x780000.
    const int32_t e = sat24 (int64_t { g } + neg24 (g3 >> 1));
    return sat24 (int64_t { g } + e);
}

void EffectAlgorithm9::process (const int16_t in[6], int16_t out[2]) noexcept
{
    auto& m = memory;
    EffectsDsp::commonOutputs (reg, in, section.wet0, section.wet1, cL, cR, out);

    const int32_t send0 = EffectsDsp::send (reg, cL, toQ23 (in[4]));
    const int32_t send1 = EffectsDsp::send (reg, cR, toQ23 (in[5]));

    // An input of 2048 reaches 2^23 and is clipped; 2047 gives 8384512 and is not.
    const int32_t g = sat24 (int64_t { in[2] } * 4096);

    // 3y + q (...) stays exact: it feeds a product, not a saturating sum.
    y = rd48 (2 * int64_t { 0x200000 } * (3 * int64_t { y } + rd48 (product (reg[143], z))));
    const int32_t p = sat24 (int64_t { y } + toQ23 (in[3]));

    z = shape (g);

    const int32_t k = m.tap (1021);
    const int32_t mask = m.tap (1023);
    const int32_t s = m.tap (1019);

    EffectsDsp::oscillatorStepB (oscillator, reg[133]);

    const int64_t a = product (q23Max, reg[104]) + product (oscillator.x0, k);
    const int32_t a1 = rd48 (a);
    const int32_t a2 = rd48 (carry (reg[100], a) + product (oscillator.x1, k));

    m.writeWord (1022, -1);
    // These are taken before t1 and t2 are replaced, because cL and cR are mixed from the old
    // taps.
    const int32_t b1 = scaleBySqrtHalf (t1);
    const int32_t b2 = scaleBySqrtHalf (t2);

    m.write (1020, reg[141]);
    m.write (0, rd48 (product (q23Max, p) + product (reg[134], t2)));
    m.write (509, rd48 (product (q23Max, p) + product (reg[134], t1)));

    t1 = EffectsDsp::readInterpolated (m, a1, mask, s);
    t2 = EffectsDsp::readInterpolated (m, a2, mask, s);

    cR = rd48 (product (reg[119], p) + product (reg[118], b2));
    cL = rd48 (product (reg[119], p) + product (reg[118], b1));

    m.writeWord (1018, 1);

    section.process (scaleBySqrtHalf (sat24 (int64_t { send1 } + send0)), ReverbSection::coefficientsB (reg), m);
    m.step();
}

} // namespace zarquin

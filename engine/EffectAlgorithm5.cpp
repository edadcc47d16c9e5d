/*
 * Runs four modulated delay taps on input pair 2 and feeds the result to a reverberation section
 * in the same delay memory. The outputs and sends use cL, cR and the section's wet pair from the
 * previous call, so they come before these are renewed. The memory steps once, after the section
 * has finished with it.
 */
#include "engine/EffectAlgorithm5.h"

#include "engine/EffectsDsp.h"

namespace zarquin
{

void EffectAlgorithm5::reset() noexcept
{
    memory.reset();
    cL = cR = 0;
    t = {};
    o1 = o2 = { 0x7FFFFD, 0 };
    section.reset();
}

void EffectAlgorithm5::process (const int16_t in[6], int16_t out[2]) noexcept
{
    auto& m = memory;
    EffectsDsp::commonOutputs (reg, in, section.wet0, section.wet1, cL, cR, out);

    const int32_t sendL = EffectsDsp::send (reg, cL, toQ23 (in[4]));
    const int32_t sendR = EffectsDsp::send (reg, cR, toQ23 (in[5]));

    EffectsDsp::oscillatorStepB (o1, reg[133]);
    EffectsDsp::oscillatorStepB (o2, reg[107]);

    const int32_t k = m.tap (1021);
    const int32_t s = m.tap (1019);
    const int32_t mask = m.tap (1023);

    const int64_t a1 = product (q23Max, reg[104]) + product (o1.x0, k);
    // Carry order differs from tap order: a2 addresses t[2] and a3 addresses t[1], so t[0] and
    // t[1] follow the x0 values, t[2] and t[3] the x1 values.
    const int64_t a2 = carry (reg[100], a1) + product (o1.x1, k);
    const int64_t a3 = carry (reg[103], a2) + product (o2.x0, k);
    const int64_t a4 = carry (reg[99], a3) + product (o2.x1, k);

    m.writeWord (1022, -1);
    m.write (1020, reg[141]);

    const int32_t in2 = toQ23 (in[2]);
    const int32_t in3 = toQ23 (in[3]);
    // Feedback crosses over: this line takes t[2], which is mixed into eR, and the line at 509
    // takes t[1], which is mixed into eL.
    m.write (0, rd48 (product (q23Max, in2) + product (reg[134], t[2])));
    m.write (509, rd48 (product (q23Max, in3) + product (reg[134], t[1])));

    const int32_t eL = sat24 (int64_t { scaleBySqrtHalf (t[0]) } + scaleBySqrtHalf (t[1]));
    const int32_t eR = sat24 (int64_t { scaleBySqrtHalf (t[3]) } + scaleBySqrtHalf (t[2]));
    cL = rd48 (product (reg[119], in2) + product (reg[118], eL));
    cR = rd48 (product (reg[118], eR) + product (reg[119], in3));

    t[0] = EffectsDsp::readInterpolated (m, rd48 (a1), mask, s);
    t[1] = EffectsDsp::readInterpolated (m, rd48 (a3), mask, s);
    t[2] = EffectsDsp::readInterpolated (m, rd48 (a2), mask, s);
    t[3] = EffectsDsp::readInterpolated (m, rd48 (a4), mask, s);

    m.writeWord (1018, 1);

    section.process (scaleBySqrtHalf (sat24 (int64_t { sendL } + sendR)), ReverbSection::coefficientsB (reg), m);
    m.step();
}

} // namespace zarquin

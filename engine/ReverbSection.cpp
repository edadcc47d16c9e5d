/*
 * Runs one sample at a time through a reverb network whose long state sits in the caller's delay
 * memory and whose short state sits in members. An algorithm builds a coefficient block for
 * section A or B and passes it to process() with each sample. Values computed late in one call,
 * such as damp and mod, feed the next, so calls must follow sample order.
 */
#include "engine/ReverbSection.h"

#include "engine/EffectsDsp.h"

namespace zarquin
{

ReverbSection::Coefficients ReverbSection::coefficientsA (const EffectRegisters& reg) noexcept
{
    return { reg[110], reg[5], reg[6], reg[7], reg[108], reg[1], reg[2], reg[3], reg[4],
             reg[8], reg[11], reg[14], reg[106], reg[109], reg[41] };
}

ReverbSection::Coefficients ReverbSection::coefficientsB (const EffectRegisters& reg) noexcept
{
    // The low-pass pair 62914 and 8325693 sums to 8388607, one below 2^23.
    return { reg[110], reg[5], reg[6], reg[7], 471859, reg[1], reg[2], 62914, 8325693,
             0x333333, -0x333334, 7046430, 4864, 2048, 0x1FFF00 };
}

void ReverbSection::reset() noexcept
{
    // The delay memory, weights and tap base stay as they are.
    wet0 = wet1 = lp = damp = smooth = mod = 0;
    oscillator = oscillatorStart;
}

int64_t ReverbSection::process (int32_t x, const Coefficients& c, DelayMemory& m) noexcept
{
    const int b = base;

    const int32_t a1 = m.tap (6061 + b);
    const int32_t g = m.tap (4351 + b);
    int64_t a = product (c[2], g) + product (c[3], a1);
    // Only the stored word is rounded; carry() below still gets the full accumulator.
    m.write (6062 + b, rd48 (a));
    const int64_t x1 = carry (g, a) + product (c[1], a1);

    const int32_t u = rd48 (EffectsDsp::latticeStep (m, 5048 + b, 5049 + b, x1));
    // mod is still the previous sample's modulated read here.
    EffectsDsp::latticeWrites (m, mod, u, 4352 + b, 0 + b);

    lp = rd48 (product (c[7], lp) + product (c[8], x));
    // Weights 7 to 1, taken from the previous damp, which is replaced only at the end.
    smooth = rd48 (product (0x700000, smooth) + product (0x100000, damp));

    const int64_t i = product (c[5], damp) + product (c[6], m.tap (7167 + b));
    const int32_t d = rd48 (i);

    const int64_t j = carry (lp, i);
    const int64_t s = product (c[0], d) + product (c[4], smooth);
    const int32_t e1 = m.tap (1155 + b);
    const int64_t k = j + s;
    m.write (987 + b, rd48 (k + product (c[9], e1)));
    const int32_t ak = rd48 (k);

    const int32_t bq = rd48 (product (c[10], ak) + product (c[11], e1));
    const int32_t e2 = m.tap (1432 + b);
    const int64_t q = product (c[10], bq) + product (c[11], e2);
    m.write (1433 + b, rd48 (q));
    m.write (1156 + b, rd48 (carry (bq, q) + product (c[9], e2)));

    // Read before the oscillator steps, so this sample uses the current value.
    const int32_t modulation = rd48 (product (c[13], oscillator.x0));
    EffectsDsp::oscillatorStepA (oscillator, c[12]);

    const int32_t newWet0 = rd48 (product (weights.k0, m.tap (1437 + b)) + product (weights.k1, m.tap (4135 + b))
                                  + product (weights.k2, m.tap (6446 + b)));

    // The two taps are summed as words, exactly, before the product.
    const int32_t h12 = m.tap (1675 + b) + m.tap (4289 + b);
    // The base is not added, so c[14] must hold the complete address; the mask keeps its low 24
    // bits.
    const int32_t h3 = m.tapAt (static_cast<uint32_t> (c[14]) & 0xFFFFFF);

    // Tap numbers are scaled by 256, so a modulation of 256 equals one tap; the 64-bit sum cannot
    // overflow before sat24.
    const int32_t newMod = EffectsDsp::readInterpolated (m, sat24 (int64_t { modulation } + (921 + b) * 256), -256, 256);

    const int32_t newWet1 = rd48 (product (weights.k0, h12) + product (weights.k2, h3));

    const int32_t a4 = m.tap (4108 + b);
    const int32_t g2 = m.tap (2188 + b);
    a = product (c[2], g2) + product (c[3], a4);
    m.write (4109 + b, rd48 (a));
    const int64_t x3 = carry (g2, a) + product (c[1], a4);

    const int64_t x4 = EffectsDsp::latticeStep (m, 3558 + b, 3559 + b, x3);
    m.write (2189 + b, rd48 (x4));

    wet0 = newWet0;
    wet1 = newWet1;
    damp = d;
    mod = newMod;
    return x4;
}

} // namespace zarquin

/*
 * Runs one sample of a stereo reverberator built from lattices and two mirrored branches over one
 * delay memory. The outputs are mixed first, so the wet pair heard is the one computed on the
 * previous call. The sends enter through lpL and lpR, pass through runBranch and circulate through
 * the lattices and the modulated reads mL and mR. Many taps sit one offset below the write that
 * starts the next line, such as 1432 and 1433, so offsets cannot be changed singly.
 */
#include "engine/EffectAlgorithm2.h"

#include "engine/EffectsDsp.h"

namespace zarquin
{

void EffectAlgorithm2::reset() noexcept
{
    memory.reset();
    wet0 = wet1 = 0;
    lpL = dampL = smoothL = 0;
    lpR = dampR = smoothR = 0;
    mL = mR = 0;
    oscillator = { 0x7FFFFD, 0 };
}

// Coefficient all-pass: reads x0 at r1 and d at r2, writes at w; returns the accumulator carried on.
int64_t EffectAlgorithm2::inputLattice (int r1, int r2, int w) noexcept
{
    const int32_t x0 = memory.tap (r1);
    const int32_t d = memory.tap (r2);
    const int64_t a = product (reg[6], x0) + product (reg[7], d);
    memory.write (w, rd48 (a));
    return carry (x0, a) + product (reg[5], d);
}

// The doubling is left out of s, so the same exact sum serves both w and the write at e, which
// adds the reg[8] share of v before rounding.
void EffectAlgorithm2::runBranch (int32_t a, int32_t b, int32_t c, int d, int e, int f, int g, int h) noexcept
{
    auto& m = memory;
    const int64_t s = int64_t { reg[110] } * b + int64_t { reg[108] } * c;
    const int32_t w = rd48 (weightHalf (a) + 2 * s);
    const int32_t v = m.tap (d);
    m.write (e, rd48 (weightHalf (a) + 2 * (s + int64_t { reg[8] } * v)));
    const int32_t hv = m.tap (f);
    const int32_t j = rd48 (product (reg[11], w) + product (reg[16], v));
    const int64_t k = product (reg[24], j) + product (reg[27], hv);
    m.write (g, rd48 (k));
    m.write (h, rd48 (carry (j, k) + product (reg[17], hv)));
}

void EffectAlgorithm2::process (const int16_t in[6], int16_t out[2]) noexcept
{
    auto& m = memory;
    EffectsDsp::commonOutputs (reg, in, wet0, wet1, toQ23 (in[2]), toQ23 (in[3]), out);

    const int32_t send0 = EffectsDsp::send (reg, toQ23 (in[2]), toQ23 (in[4]));
    const int32_t send1 = EffectsDsp::send (reg, toQ23 (in[3]), toQ23 (in[5]));

    int64_t x = inputLattice (1432, 2453, 2454);
    const int32_t e1 = rd48 (EffectsDsp::latticeStep (m, 1802, 1803, x));
    EffectsDsp::latticeWrites (m, mR, e1, 1433, 0);

    x = inputLattice (3090, 4198, 1218);
    EffectsDsp::latticeWrites (m, m.tap (3965), rd48 (x), 3966, 3091);

    // The branch takes lpR, dampR and smoothR from the previous call, so it must run before the
    // three are updated below.
    runBranch (lpR, dampR, smoothR, 4429, 4341, 4340, 2462, 4199);
    lpR = rd48 (product (reg[4], send1) + product (reg[3], lpR));
    {
        const int32_t k = m.tap (7467);
        dampR = rd48 (product (reg[1], dampR) + product (reg[2], k));
        // The weights are 7/8 and 1/8 in Q23: starting from zero, k = 0x80000 moves smoothR to
        // 0x10000.
        smoothR = rd48 (product (0x700000, smoothR) + product (0x100000, k));
    }

    {
        const int32_t g = m.tap (6791);
        // The mask turns a negative register value into an unsigned 24-bit address, so -1 becomes
        // 0xFFFFFF.
        const int32_t o = m.tapAt (static_cast<uint32_t> (reg[41]) & 0xFFFFFF);
        const int64_t a = product (reg[6], o) + product (reg[7], g);
        m.write (6792, rd48 (a));
        x = carry (o, a) + product (reg[5], g);
    }
    const int32_t b = rd48 (EffectsDsp::latticeStep (m, 6173, 6174, x));
    EffectsDsp::latticeWrites (m, mL, b, 5749, 677);

    const int32_t u = rd48 (product (reg[109], oscillator.x0));
    EffectsDsp::oscillatorStepA (oscillator, reg[106]);
    const int32_t centre = sat24 (int64_t { u } + 611 * 256);

    const int32_t newWet1 = rd48 (product (0x100000, m.tap (7017)) + product (0x400000, m.tap (7638))
                                  + product (0x380000, m.tap (4440)) - product (0x380000, m.tap (1292)));
    const int32_t newWet0 = rd48 (product (0x100000, m.tap (2457)) + product (0x780000, m.tap (2563))
                                  + product (0x380000, m.tap (1381)) - product (0x380000, m.tap (4561)));

    // The low 8 bits of centre are a fraction of one delay word. With u = 384, centre is 156800,
    // or word 612.5: base is word 612, f is 0x400000, and words 612 and 613 get about equal
    // weight.
    const int32_t f = (centre & 0xFF) * 32768;
    const int32_t base = centre & 0xFFFF00;
    const int32_t next = sat24 (int64_t { base } + 256);
    auto interpolate = [&] (int32_t nextAddress, int32_t baseAddress)
    {
        return rd48 (2 * (int64_t { f } * m.tapAt (static_cast<uint32_t> (nextAddress) & 0xFFFFFF)
                          + int64_t { q23Max - f } * m.tapAt (static_cast<uint32_t> (baseAddress) & 0xFFFFFF)));
    };
    const int32_t newMR = interpolate (next, base);
    // This read sits 541 words further on, between words 1153 and 1154 in that example, with the
    // same f.
    const int32_t newML = interpolate (sat24 (int64_t { next } + 541 * 256), sat24 (int64_t { base } + 541 * 256));

    x = inputLattice (8086, 5748, 4430);
    EffectsDsp::latticeWrites (m, m.tap (5412), rd48 (x), 5413, 4576);

    runBranch (lpL, dampL, smoothL, 8189, 8087, 7636, 7637, 7468);
    lpL = rd48 (product (reg[4], send0) + product (reg[3], lpL));
    {
        const int32_t k = m.tap (2461);
        dampL = rd48 (product (reg[1], dampL) + product (reg[2], k));
        smoothL = rd48 (product (0x700000, smoothL) + product (0x100000, k));
    }

    wet0 = newWet0;
    wet1 = newWet1;
    mR = newMR;
    mL = newML;
    m.step();
}

} // namespace zarquin

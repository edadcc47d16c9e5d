/*
 * Runs one sample of a reverberator whose delay lines share one memory. The outputs are mixed
 * first from the wet pair of the previous call. The sends are then summed to mono into the
 * low-pass lp, go through lattice stages and the damping filter, and return to the lines. Several
 * sums stay as unrounded 64-bit accumulators so that more than one result can be built on the same
 * exact value.
 */
#include "engine/EffectAlgorithm3.h"

#include "engine/EffectsDsp.h"

namespace zarquin
{

void EffectAlgorithm3::reset() noexcept
{
    memory.reset();
    wet0 = wet1 = lp = damp = 0;
    oscillator = { 0x7FFFFD, 0 };
}

void EffectAlgorithm3::process (const int16_t in[6], int16_t out[2]) noexcept
{
    auto& m = memory;
    EffectsDsp::commonOutputs (reg, in, wet0, wet1, toQ23 (in[2]), toQ23 (in[3]), out);

    const int32_t send0 = EffectsDsp::send (reg, toQ23 (in[2]), toQ23 (in[4]));
    const int32_t send1 = EffectsDsp::send (reg, toQ23 (in[3]), toQ23 (in[5]));

    {
        const int32_t a = m.tap (3392);
        const int32_t b = m.tap (2824);
        m.write (0, rd48 (product (reg[110], b) + product (reg[5], a)));
        m.write (3393, rd48 (product (reg[6], rd48 (product (reg[110], b))) + product (reg[7], a)));
    }
    {
        const int32_t c = m.tap (6357);
        const int32_t d = m.tap (4887);
        const int32_t x = rd48 (product (reg[110], d));
        m.write (4888, rd48 (product (reg[110], d) + product (0x3C0000, c)));
        // The two constants belong together: with g = 0x3C0000 = 15/32, 1 - g * g is 799/1024 =
        // 0x63E000, which makes the stage all-pass. Change both or neither.
        m.write (6358, rd48 (product (0x63E000, c) - product (0x3C0000, x)));
    }

    // The halved sends are summed exactly: no saturation is applied here.
    const int64_t a = 2 * (int64_t { reg[4] } * ((send0 >> 1) + (send1 >> 1))) + product (reg[3], lp);
    lp = rd48 (a);
    const int32_t e = m.tap (404);
    m.write (206, rd48 (a - product (0x580000, e)));

    const int32_t f = m.tap (547);
    // The same pairing with the opposite sign: g is 11/16 and 0x438000 is 135/256 = 1 - g * g. The
    // lp used here is already the new value.
    const int64_t lattice = product (0x438000, e) + product (0x580000, lp);
    const int32_t y = rd48 (lattice);
    m.write (405, rd48 (lattice + product (reg[8], f)));
    const int64_t allpass = product (reg[11], y) + product (reg[17], f);
    m.write (548, rd48 (allpass));

    const int32_t g = m.tap (7157);
    const int32_t h = m.tap (957);
    const int32_t z = rd48 (allpass + product (reg[110], g));
    // This reads the old damp; loop then stays unrounded for the write at 555, while damp keeps
    // the rounded value.
    const int64_t loop = product (reg[2], z) + product (reg[1], damp);
    damp = rd48 (loop);
    m.write (555, rd48 (loop + product (reg[5], h)));

    const int32_t newWet0 = rd48 (product (0x300000, m.tap (50)) + product (0x300000, m.tap (904))
                                  + product (0x240000, m.tap (4296)) - product (0x2C0000, m.tap (1860))
                                  - product (0x280000, m.tap (3779)) - product (0x300000, m.tap (5260))
                                  + product (0x440000, m.tap (549)) + product (0x2C0000, m.tap (6501)));

    // The eighth tap, j, joins at the end, so the sum is rounded only once.
    const int64_t sum = product (0x300000, m.tap (1408))
                      + product (0x300000, m.tapAt (static_cast<uint32_t> (reg[41]) & 0xFFFFFF))
                      + product (0x300000, m.tap (5129)) - product (0x2C0000, m.tap (2009))
                      - product (0x2C0000, m.tap (4072)) - product (0x2C0000, m.tap (6001))
                      + product (0x280000, m.tap (6698));

    m.write (958, rd48 (product (reg[6], damp) + product (reg[7], h)));

    const int32_t j = m.tap (554);
    const int32_t u = rd48 (product (reg[109], oscillator.x0));
    EffectsDsp::oscillatorStepA (oscillator, reg[106]);
    // With u = 0 the address is 0x8C00, which is word 140 with no fraction.
    m.write (2825, EffectsDsp::readInterpolated (m, sat24 (int64_t { u } + 140 * 256), -256, 256));

    wet0 = newWet0;
    wet1 = rd48 (sum + product (0x440000, j));
    m.step();
}

} // namespace zarquin

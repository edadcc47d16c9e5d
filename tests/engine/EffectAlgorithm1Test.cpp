#include "engine/EffectsDsp.h"
#include "support/EffectsDspFixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zarquin;
using namespace zarquin::test;

// Send of pair 2 at full level, input low-pass open (reg4 = 1, reg3 = 0), the second all-pass's direct
// weight at 1 (reg11), every other coefficient 0. A tap reads what the nearest write at or below its
// offset stored, so the impulse written at 1433 reaches the wet0 tap at 1437 after 4 samples and the
// wet1 tap at 1675 after 242; nothing else carries it on.
//   in2 = 10000: send0 = 2560000 - 1, x = 1279999, lp = 1279998, b = 1279997, Q = 1279996: word 4999.
//   wet = 4999 * 256 * 0.625 (k0 = 0x500000) = 799840 on the tap's sample; the output one sample
//   later is (799840 - 1) >> 8 = 3124.
TEST (EffectAlgorithm1, ImpulseReachesEachOutputAfterItsTapDistance)
{
    auto r = uniformRegisters (0);
    r[124] = 0x7FFFFF;
    r[127] = 0x7FFFFF;
    r[4] = 0x7FFFFF;
    r[11] = 0x7FFFFF;
    auto dsp = makeEffectsDsp (1, r);

    std::vector<int16_t> left, right;
    for (int n = 0; n < 3000; ++n)
    {
        const int16_t in[6] { 0, 0, static_cast<int16_t> (n == 0 ? 10000 : 0), 0, 0, 0 };
        int16_t out[2];
        dsp->process (in, out);
        left.push_back (out[0]);
        right.push_back (out[1]);
    }

    for (int n = 0; n < 3000; ++n)
    {
        EXPECT_EQ (left[static_cast<std::size_t> (n)], n == 5 ? 3124 : 0) << n;
        EXPECT_EQ (right[static_cast<std::size_t> (n)], n == 243 ? 3124 : 0) << n;
    }
}

#include "engine/EffectsDsp.h"
#include "support/EffectsDspFixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace zarquin;
using namespace zarquin::test;

namespace
{
    /** Zero depth and feedback, full send of pair 2, full output level, tap j centred at centres[j] words. */
    EffectRegisters pureDelays (const std::array<int, 8>& centres)
    {
        auto r = uniformRegisters (0);
        r[124] = 0x7FFFFF;
        r[127] = 0x7FFFFF;
        for (std::size_t j = 0; j < 8; ++j)
            r[EffectAlgorithm4::centreRegisters[j]] = centres[j] * 256;
        return r;
    }
}

// in2 = 10001 stores the word 10000 at offset 0; tap j reads it at its centre, the output one sample later.
//   Exact taps (1..7): r = 2560000 - 1, h = 1279999; alone on a side (taps 3, 4, 7) (1279999 - 1) >> 8 = 4999.
//   Taps 1, 2 (p) and 5, 6 (n) are mixed: q (5335154 * 1279999) = 407039 -> 1589, q (11442060 * 1279999) = 872959 -> 3409.
//   Tap 0's address comes out one unit below its centre (2 * 0x7FFFFF * centre rounds down): weight 255/256 on the
//   centre word (r = 2550000, h = 1274999 -> 4980) and 1/256 on the word before, a sample earlier (r = 9999, h = 4999 -> 19).
TEST (EffectAlgorithm4, ZeroDepthTapsReadAtTheirCentresThenFallSilent)
{
    const std::array<int, 8> centres { 100, 200, 300, 400, 500, 600, 700, 800 };
    auto dsp = makeEffectsDsp (4, pureDelays (centres));

    const std::map<int, int16_t> expectedLeft { { 100, 19 }, { 101, 4980 }, { 201, 1589 }, { 301, 1589 },
                                                { 501, 4999 }, { 601, 3409 }, { 701, 3409 } };
    const std::map<int, int16_t> expectedRight { { 201, 3409 }, { 301, 3409 }, { 401, 4999 },
                                                 { 601, 1589 }, { 701, 1589 }, { 801, 4999 } };

    for (int n = 0; n < 3000; ++n)
    {
        const int16_t in[6] { 0, 0, static_cast<int16_t> (n == 0 ? 10001 : 0), 0, 0, 0 };
        int16_t out[2];
        dsp->process (in, out);
        const auto l = expectedLeft.find (n);
        const auto r = expectedRight.find (n);
        EXPECT_EQ (out[0], l == expectedLeft.end() ? 0 : l->second) << n;
        EXPECT_EQ (out[1], r == expectedRight.end() ? 0 : r->second) << n;
    }
}

// Tap 4 at 50 words: in2 = v stores v - 1, the output shows ((v - 1) * 128 - 2) >> 8 at sample 51:
// 16 for v = 34, 17 for v = 36. The other taps sit at 5000 words, on the silent second line (written
// at 4001) and below the constant words from 8002 up. The silence hold counts from the sample after
// the impulse.
TEST (EffectAlgorithm4, SilenceHoldRestartsOnASwingAboveSixteen)
{
    struct Case { int16_t impulse; int16_t peak; int32_t countAfterPeak; };
    const Case cases[] = {
        { 34, 16, 51 },     // a swing of 16 keeps counting
        { 36, 17, 0 },      // 17 restarts the count
    };
    for (const auto& c : cases)
    {
        auto dsp = makeEffectsDsp (4, pureDelays ({ 5000, 5000, 5000, 5000, 50, 5000, 5000, 5000 }));
        int16_t out[2];
        for (int n = 0; n <= 51; ++n)
        {
            const int16_t in[6] { 0, 0, static_cast<int16_t> (n == 0 ? c.impulse : 0), 0, 0, 0 };
            dsp->process (in, out);
            if (n == 50)
            {
                EXPECT_EQ (dsp->holdCount(), 50);
            }
        }
        EXPECT_EQ (out[0], c.peak);
        EXPECT_EQ (dsp->holdCount(), c.countAfterPeak) << c.impulse;

        const int16_t silence[6] {};
        dsp->process (silence, out);
        EXPECT_EQ (dsp->holdCount(), c.countAfterPeak + 1) << c.impulse;

        // Held exactly from the threshold on.
        const int32_t remaining = dsp->holdThreshold - dsp->holdCount();
        for (int32_t i = 0; i < remaining; ++i)
            dsp->process (silence, out);
        const auto position = dsp->algorithm<EffectAlgorithm4>().memory.position;
        dsp->process (silence, out);
        EXPECT_EQ (dsp->algorithm<EffectAlgorithm4>().memory.position, position) << c.impulse;
    }
}

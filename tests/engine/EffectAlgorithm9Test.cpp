#include "engine/EffectsDsp.h"
#include "support/EffectsDspFixture.h"

#include <gtest/gtest.h>

using namespace zarquin;
using namespace zarquin::test;

// z = g + (g - (g^3 >> 1)), g = in2 * 4096 clamped, products by mul24:
//   g = 0x200000: g^2 = 0x80000, g^3 = 0x20000 -> 0x200000 + 0x1F0000
//   g = 0x400000: g^2 = 0x200000, g^3 = 0x100000 -> 0x400000 + 0x380000
//   g = 0x7FFFFF: g^2 = 0x7FFFFE, g^3 = 0x7FFFFD -> the sum saturates
//   g = -0x800000: g^2 = 0x7FFFFF (saturated), g^3 = -0x7FFFFF -> saturates low
TEST (EffectAlgorithm9, ShaperDrivesToTheLimitFromIn2Of2048)
{
    struct Case { int16_t in2; int32_t shaped; };
    const Case cases[] = {
        { 0, 0 },
        { 512, 0x3F0000 },
        { -512, -0x3F0000 },
        { 1024, 0x780000 },
        { 2048, 0x7FFFFF },
        { 3000, 0x7FFFFF },
        { -2048, -0x800000 },
        { -32768, -0x800000 },
    };
    for (const auto& c : cases)
    {
        auto dsp = makeEffectsDsp (9, uniformRegisters (0x100000));
        const int16_t in[6] { 0, 0, c.in2, 0, 0, 0 };
        int16_t out[2];
        dsp->process (in, out);
        EXPECT_EQ (dsp->algorithm<EffectAlgorithm9>().z, c.shaped) << c.in2;
    }
}

/*
 * Runs algorithm 7 with several values of register 129 and checks that h holds a fixed value until
 * the first sample, then equals the wrapped negation of the register.
 */
#include "engine/EffectsDsp.h"
#include "support/EffectsDspFixture.h"

#include <gtest/gtest.h>

using namespace zarquin;
using namespace zarquin::test;

TEST (EffectAlgorithm7, FeedbackCoefficientStartsFixedThenFollowsTheNegatedRegister)
{
    struct Case { int32_t reg129; int32_t afterFirst; };
    const Case cases[] = {
        { 0x200000, -0x200000 },
        { 0, 0 },
        { -0x300000, 0x300000 },
        { 0x7FFFFF, -0x7FFFFF },
        { -0x800000, -0x800000 },   // the negation wraps
    };
    const int16_t in[6] { 100, -100, 2000, -3000, 400, 500 };
    for (const auto& c : cases)
    {
        auto r = uniformRegisters (0x100000);
        r[129] = c.reg129;
        auto dsp = makeEffectsDsp (7, r);
        // Read before the first process call, which replaces h. The value is the same in each row,
        // so it does not depend on reg129.
        EXPECT_EQ (dsp->algorithm<EffectAlgorithm7>().h, 0x399999);
        EXPECT_EQ (dsp->algorithm<EffectAlgorithm7>().chain1[6], -1);

        int16_t out[2];
        for (int n = 0; n < 3; ++n)
        {
            dsp->process (in, out);
            EXPECT_EQ (dsp->algorithm<EffectAlgorithm7>().h, c.afterFirst) << c.reg129 << " sample " << n;
        }
    }
}

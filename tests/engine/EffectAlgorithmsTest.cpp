/*
 * Puts algorithms 1 to 10 through the same four checks: the exact dry path of pair 1, a complete
 * reset, a decaying tail that ends in the hold, and the response to swapped sides. Each test
 * builds its instances per algorithm from one of the register programs below and feeds them
 * silence or noise. The generators are seeded from the algorithm number, so a failing sample index
 * can be reproduced.
 */
#include "engine/EffectsDsp.h"
#include "support/EffectsDspFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zarquin;
using namespace zarquin::test;

namespace
{
    constexpr int16_t silence[6] {};

    /** A full-scale output level (reg127 = 1) converts x * 256 back to x, less one for positive x (floor rounding). */
    int16_t passedDry (int16_t x)
    {
        // For x = 1000, 256000 * (1 - 2^-23) floors to 255999, and >> 8 gives 999. For x = -1000
        // the product floors back to -256000, so negative values, like zero, come through
        // unchanged.
        return static_cast<int16_t> (x > 0 ? x - 1 : x);
    }

    /** A program with every register at one half, pair 2 and 3 dry levels off, full output level. */
    EffectRegisters halfProgram()
    {
        auto r = uniformRegisters (0x400000);
        r[125] = 0;
        r[123] = 0;
        r[127] = 0x7FFFFF;
        return r;
    }

    /**
        A program whose coefficients are all one quarter (loop gains well below one, output level
        included), with the tap centres and depths of the modulated delays kept below the constant
        words that algorithms 4, 5, 6 and 9 keep in their memory.
    */
    EffectRegisters decayProgram()
    {
        auto r = uniformRegisters (0x200000);
        r[125] = 0;
        r[123] = 0;
        // Centres run from 300 to 580 words in steps of 40; the factor 256 leaves the low eight
        // bits as the fraction of a word.
        for (const int centre : { 97, 98, 99, 100, 101, 102, 103, 104 })
            r[static_cast<std::size_t> (centre)] = (300 + 40 * (centre - 97)) * 256;
        r[110] = 0x4000;    // algorithm 4's depth: 64 words
        r[141] = 0x4000;    // algorithms 5, 6 and 9's depth
        return r;
    }

    // Entries 31 and 32 are -step and +step, so algorithm 10's table sum cancels at rest and
    // leaves no constant level in the tail. Steps above 504 would overflow int16_t at entry 64,
    // which is 65 * step.
    std::array<int16_t, 65> tableRamp (int step)
    {
        std::array<int16_t, 65> t {};
        for (int i = 0; i < 65; ++i)
            t[static_cast<std::size_t> (i)] = static_cast<int16_t> ((2 * i - 63) * step);
        return t;
    }
}

TEST (EffectAlgorithms, PairOnePassesDryToItsOwnSideWithTheNetworkSilent)
{
    auto r = uniformRegisters (0);
    r[127] = 0x7FFFFF;
    r[125] = 0x7FFFFF;      // pair 2 and 3 dry levels: nothing must come through them either
    r[123] = 0x7FFFFF;

    for (int algorithm = 1; algorithm <= 10; ++algorithm)
    {
        auto dsp = makeEffectsDsp (algorithm, r);
        int16_t out[2];
        for (int i = 0; i < 200; ++i)   // lets the reset values of algorithm 7's chain pass out
            dsp->process (silence, out);

        std::mt19937 random (static_cast<unsigned> (algorithm));
        for (int i = 0; i < 3000; ++i)
        {
            auto in = randomInputs (random);
            in[2] = in[3] = in[4] = in[5] = 0;
            // With the right input at zero and the left one still running, any leak across the
            // sides shows up as a nonzero right output.
            if (i % 3 == 0)
                in[1] = 0;      // one side alone
            dsp->process (in.data(), out);
            ASSERT_EQ (out[0], passedDry (in[0])) << "algorithm " << algorithm << " sample " << i;
            ASSERT_EQ (out[1], passedDry (in[1])) << "algorithm " << algorithm << " sample " << i;
        }
    }
}

TEST (EffectAlgorithms, ResetAndLoadReproduceAFreshInstance)
{
    const auto tableA = tableRamp (100);
    const auto tableB = tableRamp (37);

    for (int algorithm = 1; algorithm <= 10; ++algorithm)
    {
        std::mt19937 random (static_cast<unsigned> (100 + algorithm));
        const auto program = halfProgram();
        auto fresh = makeEffectsDsp (algorithm, program, &tableA, &tableB);
        auto used = makeEffectsDsp (algorithm, randomRegisters (random), &tableA, &tableB);

        int16_t out[2];
        for (int i = 0; i < 5000; ++i)
            used->process (randomInputs (random).data(), out);
        // Guards the comparison below: if the noise and random registers had not moved the state
        // away from the fresh one, a reset that did nothing would pass too.
        EXPECT_FALSE (sameAlgorithmState (*fresh, *used, algorithm)) << algorithm;

        used->resetAlgorithm (algorithm);
        used->loadRegisters (program);
        // The tables must be loaded after the reset, which clears them along with the delay
        // memory.
        used->loadDelayTables (tableA, tableB);
        EXPECT_TRUE (sameAlgorithmState (*fresh, *used, algorithm)) << algorithm;

        // Equal outputs under the same noise also cover state that the direct comparison might not
        // look at.
        for (int i = 0; i < 3000; ++i)
        {
            const auto in = randomInputs (random, 8000);
            int16_t a[2], b[2];
            fresh->process (in.data(), a);
            used->process (in.data(), b);
            ASSERT_EQ (a[0], b[0]) << "algorithm " << algorithm << " sample " << i;
            ASSERT_EQ (a[1], b[1]) << "algorithm " << algorithm << " sample " << i;
        }
    }
}

TEST (EffectAlgorithms, TailsDecayAndTheHoldEngagesWithinTenSeconds)
{
    const auto tableA = tableRamp (100);
    const auto tableB = tableRamp (37);
    constexpr int second = 29762;

    for (int algorithm = 1; algorithm <= 10; ++algorithm)
    {
        auto dsp = makeEffectsDsp (algorithm, decayProgram(), &tableA, &tableB);
        std::mt19937 random (static_cast<unsigned> (algorithm));
        int16_t out[2];
        for (int i = 0; i < second; ++i)
            dsp->process (randomInputs (random, 8000).data(), out);

        std::vector<double> variance;
        bool held = false;
        // Stops after the window in which the hold engages, so there may be fewer than ten
        // variances, or just one.
        for (int window = 0; window < 10 && ! held; ++window)
        {
            double sum = 0.0, squares = 0.0;
            for (int i = 0; i < second; ++i)
            {
                dsp->process (silence, out);
                const double x = out[0] + out[1];
                sum += x;
                squares += x * x;
                held = held || dsp->holdCount() >= dsp->holdThreshold;
            }
            // Subtracting the squared mean ignores a constant offset: outputs stuck at -1 and -1
            // give x = -2 and a variance of 4 - 4 = 0.
            variance.push_back (squares / second - (sum / second) * (sum / second));
        }

        EXPECT_TRUE (held) << "algorithm " << algorithm;
        // Each window must be quieter than the one before, unless its variance is already below
        // 1.0, where rounding noise may rise and fall.
        for (std::size_t k = 1; k < variance.size(); ++k)
            EXPECT_TRUE (variance[k] < variance[k - 1] || variance[k] < 1.0)
                << "algorithm " << algorithm << " window " << k << ": " << variance[k] << " after " << variance[k - 1];

        // Held: the outputs stay at the last value, which is silence give or take floor rounding.
        for (int i = 0; i < 10; ++i)
        {
            dsp->process (silence, out);
            EXPECT_GE (out[0], -1) << algorithm;
            EXPECT_LE (out[0], 0) << algorithm;
            EXPECT_GE (out[1], -1) << algorithm;
            EXPECT_LE (out[1], 0) << algorithm;
        }
    }
}

TEST (EffectAlgorithms, MonoSumAlgorithmsIgnoreALeftRightSwapOfPairsTwoAndThree)
{
    for (int algorithm = 1; algorithm <= 10; ++algorithm)
    {
        const bool monoSum = algorithm == 1 || algorithm == 3 || algorithm == 8 || algorithm == 10;
        auto straight = makeEffectsDsp (algorithm, halfProgram());
        auto swapped = makeEffectsDsp (algorithm, halfProgram());
        std::mt19937 random (static_cast<unsigned> (algorithm));

        bool differ = false;
        for (int i = 0; i < 20000; ++i)
        {
            auto in = randomInputs (random, 8000);
            // Pair 1 goes dry to its own side, so it is silenced to leave just the swapped pairs
            // at work.
            in[0] = in[1] = 0;
            const int16_t mirrored[6] { 0, 0, in[3], in[2], in[5], in[4] };
            int16_t a[2], b[2];
            straight->process (in.data(), a);
            swapped->process (mirrored, b);
            differ = differ || a[0] != b[0] || a[1] != b[1];
        }
        // Checked both ways: the mono-sum algorithms must match on all 20000 samples, while the
        // others must differ at least once, which shows that the swap is audible to the test.
        EXPECT_EQ (differ, ! monoSum) << "algorithm " << algorithm;
    }
}

/*
 * Pins down the fixed-point helpers at the edges of their ranges. Samples and coefficients are
 * signed 24-bit values, where 0x800000 would be one, and sums are held with 24 more fraction bits
 * below them. One table holds the cases, each with a name that is printed when it fails.
 */
#include "engine/EffectsMath.h"

#include <gtest/gtest.h>

using namespace zarquin;

namespace
{
    // One past the largest accumulator value: bit47 - 1 reads back as 0x7FFFFF, and -bit47 as
    // -0x800000.
    constexpr int64_t bit47 = int64_t { 1 } << 47;
}

TEST (EffectsMath, PrimitivesAtTheirEdges)
{
    struct Case { const char* what; int64_t got; int64_t expected; };
    // Saturation is not uniform. mul24 clips -1 times -1 to 0x7FFFFF, but neg24 leaves -0x800000
    // as it is and sext24 wraps. Products round down: 0x7FFFFF squared and shifted by 23 gives
    // 0x7FFFFE, and -1 times 1 stays -1.
    const Case cases[] = {
        { "sat24 above",              sat24 (0x800000),               0x7FFFFF },
        { "sat24 below",              sat24 (-0x800001),              -0x800000 },
        { "sat24 inside",             sat24 (-5),                     -5 },
        { "rd48 floor of -1",         rd48 (-1),                      -1 },
        { "rd48 one unit",            rd48 (0x1000000),               1 },
        { "rd48 just below a unit",   rd48 (0xFFFFFF),                0 },
        { "rd48 top of range",        rd48 (bit47 - 1),               0x7FFFFF },
        { "rd48 bottom of range",     rd48 (-bit47),                  -0x800000 },
        { "rd48 saturates high",      rd48 (int64_t { 1 } << 50),     0x7FFFFF },
        { "rd48 saturates low",       rd48 (-(int64_t { 1 } << 50)),  -0x800000 },
        { "mul24 -1 x -1",            mul24 (-0x800000, -0x800000),   0x7FFFFF },
        { "mul24 max x max",          mul24 (0x7FFFFF, 0x7FFFFF),     0x7FFFFE },
        { "mul24 -1 x max",           mul24 (-0x800000, 0x7FFFFF),    -0x7FFFFF },
        { "mul24 half x half",        mul24 (0x400000, 0x400000),     0x200000 },
        { "mul24 rounds down",        mul24 (-1, 1),                  -1 },
        { "neg24 most negative",      neg24 (-0x800000),              -0x800000 },
        { "neg24 max",                neg24 (0x7FFFFF),               -0x7FFFFF },
        { "carry keeps the fraction", carry (-1, 0x123456789),        -0x1000000 + 0x456789 },
        { "carry to the top",         carry (0x7FFFFF, -1),           bit47 - 1 },
        { "sext24 wraps",             sext24 (0x800000),              -0x800000 },
        { "sext24 of a 32-bit value", sext24 (static_cast<int64_t> (0x12FFFFFF)), -1 },
        { "1/sqrt2 scaling",          scaleBySqrtHalf (0x100000),     741448 },
        { "1/sqrt2 of -1",            scaleBySqrtHalf (-0x800000),    -5931584 },
        { "half scaling of -1",       scaleByHalf (-0x800000),        -0x3FFFFF },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, c.expected) << c.what;
}

/*
 * Checks single calls of the fixed-point helpers against literal expected values, in two tables.
 * Every helper is called while its array is being built, and a loop then compares the rows, so a
 * wrong row is named by its text and the rows after it are still checked. The first table covers
 * 24-bit values and the 48-bit values they are cut from or packed into, where some helpers
 * saturate and others wrap. The second covers other widths, shifts, clamps and rounding toward
 * zero.
 */
#include "engine/FixedPoint.h"

#include <gtest/gtest.h>

using namespace zarquin;

namespace
{
    // One past the largest signed 48-bit value. Shifted right by 24 bits, bit47 - 1 and -bit47
    // become 0x7FFFFF and -0x800000, the ends of the 24-bit range, so rd48 reaches both without
    // clamping.
    constexpr int64_t bit47 = int64_t { 1 } << 47;
}

TEST (FixedPoint, Q23PrimitivesAtTheirEdges)
{
    struct Case { const char* what; int64_t got; int64_t expected; };
    // With 1.0 as 2^23, max x max is (2^23 - 1)^2 / 2^23, just over 2^23 - 2, and floors to
    // 0x7FFFFE. -1 x -1 would be 2^23 and saturates, while neg24 and sext24 wrap to -0x800000. The
    // 1/sqrt2 rows pin the helper's own factor: 0x100000 / sqrt2 is about 741455, yet 741448 is
    // expected.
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

TEST (FixedPoint, WidthsWrapAndRoundingIsAsStated)
{
    struct Case { const char* what; int64_t got; int64_t expected; };
    // Sign extension keeps the low bits and lets the top one kept decide the sign: 0x17F leaves
    // 0x7F, which is 127. The clampTo row with 2^40 needs a 64-bit parameter, because cutting the
    // value to 32 bits first would give 0 instead of 127.
    const Case cases[] = {
        { "sext8 of 0x80",                  sext8 (0x80),                          -128 },
        { "sext8 keeps the low byte",       sext8 (0x17F),                         127 },
        { "sext16 of 0x8000",               sext16 (0x8000),                       -32768 },
        { "sext16 of -1 - 0x10000",         sext16 (-0x10001),                     -1 },
        { "sext19 of 0x40000",              sext19 (0x40000),                      -0x40000 },
        { "sext19 of 0x3FFFF",              sext19 (0x3FFFF),                      0x3FFFF },
        { "sext19 drops bit 19",            sext19 (0x80001),                      1 },
        { "sext32 of 2^31",                 sext32 (int64_t { 1 } << 31),          -(int64_t { 1 } << 31) },
        { "sext32 of 2^32 + 5",             sext32 ((int64_t { 1 } << 32) + 5),    5 },
        { "low16 of -1",                    low16 (-1),                            0xFFFF },
        { "shiftLeft of -1 by 16",          shiftLeft (-1, 16),                    -65536 },
        { "shiftLeft drops bit 32",         shiftLeft (0x18000, 16),               -0x80000000LL },   // 0x1_8000_0000 -> 0x8000_0000
        { "clampTo below",                  clampTo (-5, 0, 127),                  0 },
        { "clampTo above, from 64 bits",    clampTo (int64_t { 1 } << 40, 0, 127), 127 },
        { "clampTo inside",                 clampTo (-3, -128, 127),               -3 },
        { "halveTowardZero of -3",          halveTowardZero (-3),                  -1 },     // -1.5 -> -1; >> 1 alone gives -2
        { "halveTowardZero of 3",           halveTowardZero (3),                   1 },
        { "mulShift<12> of -1 x 1",         mulShiftTowardZero<12> (-1, 1),        0 },      // -1/4096 -> 0
        { "mulShift<12> of -4097 x 1",      mulShiftTowardZero<12> (-4097, 1),     -1 },     // -1.0002 -> -1
        { "mulShift<13> of 8191 x 3",       mulShiftTowardZero<13> (8191, 3),      2 },      // 24573 / 8192 = 2.9996 -> 2
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, c.expected) << c.what;
}

#pragma once

#include <cstdint>

namespace zarquin
{

/**
    The fixed-point helpers of the engine and the unit controller, all in one
    place. The firmware's registers wrap, the effects chip saturates: each
    helper says which it does and how it rounds, so call sites need no
    comment. Every helper is defined for any input of its type (negative
    values included) and none has undefined behaviour.
*/

//==============================================================================
// Widths: keep the low bits, never saturate.

/** The low 8 bits of x as a signed value (wraps). */
constexpr int8_t sext8 (int64_t x) noexcept { return static_cast<int8_t> (static_cast<uint8_t> (x)); }

/** The low 16 bits of x as a signed value (wraps). */
constexpr int16_t sext16 (int64_t x) noexcept { return static_cast<int16_t> (static_cast<uint16_t> (x)); }

/** The low 19 bits of x as a signed value (wraps). */
constexpr int32_t sext19 (int64_t x) noexcept { return static_cast<int32_t> (((x & 0x7FFFF) ^ 0x40000) - 0x40000); }

/** The low 24 bits of x as a signed value (wraps). */
constexpr int32_t sext24 (int64_t x) noexcept { return static_cast<int32_t> (((x & 0xFFFFFF) ^ 0x800000) - 0x800000); }

/** The low 32 bits of x as a signed value (wraps); sums and products are formed in 64 bits first. */
constexpr int32_t sext32 (int64_t x) noexcept { return static_cast<int32_t> (static_cast<uint32_t> (x)); }

/** The low 16 bits of x as an unsigned value (wraps). */
constexpr uint16_t low16 (int64_t x) noexcept { return static_cast<uint16_t> (x); }

/** x × 2^bits kept to 32 bits (wraps), for negative x too: the shift of the two's-complement pattern. */
constexpr int32_t shiftLeft (int64_t x, int bits) noexcept { return sext32 (static_cast<int64_t> (static_cast<uint64_t> (x) << bits)); }

//==============================================================================
// Limits and rounding.

/** x limited to low..high (low <= high): no wrap, no rounding. */
constexpr int32_t clampTo (int64_t x, int32_t low, int32_t high) noexcept
{
    return x < low ? low : (x > high ? high : static_cast<int32_t> (x));
}

/** x / 2 rounded toward zero (the arithmetic shift alone would round toward minus infinity). */
constexpr int64_t halveTowardZero (int64_t x) noexcept { return (x + static_cast<int64_t> (static_cast<uint64_t> (x) >> 63)) >> 1; }

/**
    (x k) / 2^shift rounded toward zero, for k >= 0. The product has the sign
    of x (or is 0), so the correction that makes the arithmetic shift truncate
    comes from x, off the product's critical path.
*/
template <int shift>
constexpr int64_t mulShiftTowardZero (int64_t x, int64_t k) noexcept
{
    return (x * k + ((x >> 63) & ((int64_t { 1 } << shift) - 1))) >> shift;
}

//==============================================================================
/*
    The effects chip's Q23 arithmetic. Samples and coefficients are signed
    24-bit values held in int32; products are formed exactly in 64 bits and
    summed in a 64-bit accumulator that stands for the chip's 48-bit one.
    Multiplication (never a left shift) scales negative values.
*/
constexpr int32_t q23Max = 0x7FFFFF;
constexpr int32_t q23Min = -0x800000;

/** x clamped to the 24-bit range (saturates); used on every saturating sum. */
constexpr int32_t sat24 (int64_t x) noexcept
{
    return x > q23Max ? q23Max : (x < q23Min ? q23Min : static_cast<int32_t> (x));
}

/** Negation that wraps in 24 bits: neg24 (-0x800000) is -0x800000. */
constexpr int32_t neg24 (int32_t x) noexcept { return sext24 (-static_cast<int64_t> (x)); }

/** The chip's multiply: 2 k x, exact. */
constexpr int64_t product (int32_t k, int32_t x) noexcept { return 2 * static_cast<int64_t> (k) * x; }

/** The high part of a 48-bit accumulator: a >> 24 (floor), saturated outside the 48-bit range. */
constexpr int32_t rd48 (int64_t a) noexcept
{
    constexpr int64_t limit = int64_t { 1 } << 47;
    if (a >= limit)
        return q23Max;
    if (a < -limit)
        return q23Min;
    return static_cast<int32_t> (a >> 24);
}

/** Saturated Q23 product of two 24-bit values, rounded toward minus infinity. */
constexpr int32_t mul24 (int32_t a, int32_t b) noexcept { return rd48 (product (a, b)); }

/** A new accumulator holding v in bits 24 up and the fraction (bits 0..23) of a: exact. */
constexpr int64_t carry (int32_t v, int64_t a) noexcept { return static_cast<int64_t> (v) * 0x1000000 + (a & 0xFFFFFF); }

/** v placed with weight one half in the accumulator (v × 2^23): exact. */
constexpr int64_t weightHalf (int32_t v) noexcept { return static_cast<int64_t> (v) * 0x800000; }

/** A 16-bit delay word or input as a 24-bit value (x × 256): exact. */
constexpr int32_t toQ23 (int32_t x) noexcept { return x * 256; }

/** Scaling by about 1/√2: (x × 92681) >> 17, floor. */
constexpr int32_t scaleBySqrtHalf (int32_t x) noexcept { return static_cast<int32_t> ((static_cast<int64_t> (x) * 92681) >> 17); }

/** Scaling by about one half: (x × 0x3FFFFF) >> 23, floor. */
constexpr int32_t scaleByHalf (int32_t x) noexcept { return static_cast<int32_t> ((static_cast<int64_t> (x) * 0x3FFFFF) >> 23); }

} // namespace zarquin

#pragma once

#include <cstdint>

namespace zarquin
{

/**
    Fixed-point primitives of the effects chip. Samples and coefficients are
    signed 24-bit Q23 values held in int32; products are formed exactly in
    64 bits and summed in a 64-bit accumulator that stands for the chip's
    48-bit one. Multiplication (never a left shift) scales negative values,
    so every helper is defined for any 24-bit input.
*/
constexpr int32_t q23Max = 0x7FFFFF;
constexpr int32_t q23Min = -0x800000;

/** Clamps to the 24-bit range; used on every saturating sum. */
constexpr int32_t sat24 (int64_t x) noexcept
{
    return x > q23Max ? q23Max : (x < q23Min ? q23Min : static_cast<int32_t> (x));
}

/** The low 24 bits of x as a signed value (wraps, no saturation). */
constexpr int32_t sext24 (int64_t x) noexcept
{
    return static_cast<int32_t> (((x & 0xFFFFFF) ^ 0x800000) - 0x800000);
}

/** Negation that wraps in 24 bits: neg24 (-0x800000) is -0x800000. */
constexpr int32_t neg24 (int32_t x) noexcept
{
    return sext24 (-static_cast<int64_t> (x));
}

/** The chip's multiply: 2 * k * x, exact. */
constexpr int64_t product (int32_t k, int32_t x) noexcept
{
    return 2 * static_cast<int64_t> (k) * x;
}

/** Reads the high part of a 48-bit accumulator: A >> 24 (floor), saturated outside the 48-bit range. */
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
constexpr int32_t mul24 (int32_t a, int32_t b) noexcept
{
    return rd48 (product (a, b));
}

/** A new accumulator holding v in bits 24 up and the fraction (bits 0..23) of a. */
constexpr int64_t carry (int32_t v, int64_t a) noexcept
{
    return static_cast<int64_t> (v) * 0x1000000 + (a & 0xFFFFFF);
}

/** A value placed with weight one half in the accumulator (v × 2^23). */
constexpr int64_t weightHalf (int32_t v) noexcept
{
    return static_cast<int64_t> (v) * 0x800000;
}

/** A 16-bit delay word or input as a 24-bit value (x × 256). */
constexpr int32_t toQ23 (int32_t x) noexcept
{
    return x * 256;
}

/** Scaling by about 1/√2: (x × 92681) >> 17, floor. */
constexpr int32_t scaleBySqrtHalf (int32_t x) noexcept
{
    return static_cast<int32_t> ((static_cast<int64_t> (x) * 92681) >> 17);
}

/** Scaling by about one half: (x × 0x3FFFFF) >> 23, floor. */
constexpr int32_t scaleByHalf (int32_t x) noexcept
{
    return static_cast<int32_t> ((static_cast<int64_t> (x) * 0x3FFFFF) >> 23);
}

/** A quadrature oscillator state (x0, x1). */
struct Oscillator
{
    int32_t x0 = 0;
    int32_t x1 = 0;

    bool operator== (const Oscillator&) const = default;
};

} // namespace zarquin

#pragma once

#include "engine/EffectsMath.h"

#include <cstdint>

namespace zarquin
{

// sext24 lives with the other 24-bit helpers in EffectsMath.h.

/** The low 8 bits of x as a signed number. */
constexpr int32_t sext8 (int64_t x) noexcept { return static_cast<int8_t> (static_cast<uint8_t> (x & 0xFF)); }

/** The low 16 bits of x as a signed number. */
constexpr int32_t sext16 (int64_t x) noexcept { return static_cast<int16_t> (static_cast<uint16_t> (x & 0xFFFF)); }

/** x << bits on the 32-bit two's-complement pattern; negative values shift like the hardware's. */
constexpr int32_t shiftLeft (int32_t x, int bits) noexcept
{
    return static_cast<int32_t> (static_cast<uint32_t> (x) << bits);
}

} // namespace zarquin

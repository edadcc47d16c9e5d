#pragma once

#include <cstdint>

namespace zarquin::voicemath
{

/** The low 16 bits as a signed value: the firmware's 16-bit registers wrap. */
constexpr int16_t wrap16 (int64_t v) noexcept { return static_cast<int16_t> (static_cast<uint16_t> (v)); }

/** The low 16 bits as an unsigned value. */
constexpr uint16_t wrapU16 (int64_t v) noexcept { return static_cast<uint16_t> (v); }

/** The low 8 bits as a signed value. */
constexpr int8_t wrap8 (int64_t v) noexcept { return static_cast<int8_t> (static_cast<uint8_t> (v)); }

/** The low 32 bits as a signed value (sums and products formed in 64 bits). */
constexpr int32_t wrap32 (int64_t v) noexcept { return static_cast<int32_t> (static_cast<uint32_t> (v)); }

/** v limited to lo..hi. */
constexpr int32_t limit (int64_t v, int32_t lo, int32_t hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : static_cast<int32_t> (v));
}

/** v << s in 32 bits with wrap-around, defined for negative v. */
constexpr int32_t shiftLeft32 (int64_t v, int s) noexcept { return wrap32 (static_cast<int64_t> (static_cast<uint64_t> (v) << s)); }

} // namespace zarquin::voicemath

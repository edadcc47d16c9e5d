#pragma once

#include <array>
#include <cstdint>

namespace zarquin
{

/** Register image of the effects DSP: 256 signed 32-bit entries holding 24-bit values; the DSP reads those below 192. */
using EffectRegisters = std::array<int32_t, 256>;

} // namespace zarquin

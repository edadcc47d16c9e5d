#pragma once

#include <cstdint>

namespace zarquin
{

/** The state (x0, x1) of one of the effects chip's quadrature sine oscillators; EffectsDsp steps it. */
struct Oscillator
{
    int32_t x0 = 0;
    int32_t x1 = 0;

    bool operator== (const Oscillator&) const = default;
};

} // namespace zarquin

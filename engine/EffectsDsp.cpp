// STAND-IN: see EffectsDsp.h; replaced by the real DSP when the branches are merged.

#include "engine/EffectsDsp.h"

namespace zarquin
{

int algorithmForType (int type) noexcept
{
    static constexpr std::array<int, 11> algorithms { 1, 2, 2, 3, 4, 5, 9, 6, 7, 8, 10 };
    return type >= 0 && type < static_cast<int> (algorithms.size()) ? algorithms[static_cast<std::size_t> (type)] : 0;
}

EffectsDsp::EffectsDsp() = default;

void EffectsDsp::process (const int16_t[6], int16_t outputs[2]) noexcept
{
    outputs[0] = 0;
    outputs[1] = 0;
}

void EffectsDsp::loadRegisters (const EffectRegisters&) noexcept {}

void EffectsDsp::resetAlgorithm (int newType) noexcept
{
    type = newType >= 0 && newType <= 10 ? newType : 0;
}

void EffectsDsp::loadDelayTables (const std::array<int16_t, 65>&, const std::array<int16_t, 65>&) noexcept {}

int32_t EffectsDsp::runningType() const noexcept { return type; }

int32_t EffectsDsp::holdCount() const noexcept { return 0; }

} // namespace zarquin

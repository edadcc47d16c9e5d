#pragma once

#include "engine/DelayMemory.h"
#include "engine/EffectRegisters.h"

#include <array>
#include <cstdint>

namespace zarquin
{

/** Effect algorithm 9. */
class EffectAlgorithm9
{
public:
    static constexpr std::array<uint8_t, 5> registerMap { 125, 124, 123, 122, 127 };

    void reset() noexcept;
    void process (const int16_t in[6], int16_t out[2]) noexcept;

    bool operator== (const EffectAlgorithm9&) const = default;

    EffectRegisters reg {};
    DelayMemory memory;
};

} // namespace zarquin

#pragma once

#include "engine/DelayMemory.h"
#include "engine/EffectRegisters.h"

#include <array>
#include <cstdint>

namespace zarquin
{

/** Effect algorithm 10. */
class EffectAlgorithm10
{
public:
    static constexpr std::array<uint8_t, 5> registerMap { 125, 124, 123, 122, 127 };

    void reset() noexcept;
    void process (const int16_t in[6], int16_t out[2]) noexcept;

    /** Writes the two ROM tables above the ring: A at words 8127..8191, B at 8062..8126. */
    void loadTables (const std::array<int16_t, 65>& tableA, const std::array<int16_t, 65>& tableB) noexcept;

    bool operator== (const EffectAlgorithm10&) const = default;

    EffectRegisters reg {};
    DelayMemory memory { DelayMemory::shortMask };
};

} // namespace zarquin

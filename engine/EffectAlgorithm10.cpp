#include "engine/EffectAlgorithm10.h"

#include "engine/EffectsDsp.h"

namespace zarquin
{

void EffectAlgorithm10::reset() noexcept
{
    memory.reset();
}

void EffectAlgorithm10::process (const int16_t in[6], int16_t out[2]) noexcept
{
    EffectsDsp::commonOutputs (reg, in, 0, 0, toQ23 (in[2]), toQ23 (in[3]), out);
    memory.step();
}

void EffectAlgorithm10::loadTables (const std::array<int16_t, 65>& tableA, const std::array<int16_t, 65>& tableB) noexcept
{
    for (std::size_t i = 0; i < 65; ++i)
    {
        memory.words[8127 + i] = tableA[i];
        memory.words[8062 + i] = tableB[i];
    }
}

} // namespace zarquin

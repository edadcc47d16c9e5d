/*
 * Passes the inputs to commonOutputs with both wet values at zero, then steps the delay memory.
 */
#include "engine/EffectAlgorithm6.h"

#include "engine/EffectsDsp.h"

namespace zarquin
{

void EffectAlgorithm6::reset() noexcept
{
    memory.reset();
}

void EffectAlgorithm6::process (const int16_t in[6], int16_t out[2]) noexcept
{
    EffectsDsp::commonOutputs (reg, in, 0, 0, toQ23 (in[2]), toQ23 (in[3]), out);
    memory.step();
}

} // namespace zarquin

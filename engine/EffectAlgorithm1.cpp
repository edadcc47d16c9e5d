/*
 * Feeds one reverb section with a mono mix of two sends, one sample per call.
 */
#include "engine/EffectAlgorithm1.h"

#include "engine/EffectsDsp.h"

namespace zarquin
{

void EffectAlgorithm1::reset() noexcept
{
    memory.reset();
    section.reset();
}

void EffectAlgorithm1::process (const int16_t in[6], int16_t out[2]) noexcept
{
    // Runs before the section, so it uses the wet values left by the previous call.
    EffectsDsp::commonOutputs (reg, in, section.wet0, section.wet1, toQ23 (in[2]), toQ23 (in[3]), out);

    const int32_t send0 = EffectsDsp::send (reg, toQ23 (in[2]), toQ23 (in[4]));
    const int32_t send1 = EffectsDsp::send (reg, toQ23 (in[3]), toQ23 (in[5]));
    // Each send is halved before adding, which averages the two.
    const int32_t x = sat24 (int64_t { send1 >> 1 } + (send0 >> 1));

    section.process (x, ReverbSection::coefficientsA (reg), memory);
    memory.step();
}

} // namespace zarquin

#include "engine/WaveGenerator.h"

namespace zarquin
{

void WaveGenerator::passBound (VoiceRegisters& v, uint32_t next) noexcept
{
    if (v.loopEnabled == 0)
    {
        v.stopped = 1;
        v.address = next;
    }
    else if (v.bidirectional == 0)
    {
        // The overshoot carries over into the loop.
        v.address = (v.backward != 0 ? next + (v.loopEnd - v.loopStart) : next + (v.loopStart - v.loopEnd)) & addressMask;
    }
    else
    {
        const uint32_t bound = v.backward != 0 ? v.loopStart : v.loopEnd;
        v.address = (2u * bound - next) & addressMask;
        v.backward = v.backward != 0 ? 0 : 1;
    }
}

} // namespace zarquin

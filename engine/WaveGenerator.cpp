/*
 * Renders a stretch of samples for the active voices and handles a voice that passes its bound.
 * renderStretch() picks the scalar or AVX2 path; the scalar one advances each voice through
 * renderVoice(), which calls passBound() only when a step crosses the bound.
 */
#include "engine/WaveGenerator.h"

#include <algorithm>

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
        // Mirrors the overshoot about the bound: with loopEnd 5000 and next 5200 the voice lands
        // on 4800 and turns backward.
        v.address = (2u * bound - next) & addressMask;
        v.backward = v.backward != 0 ? 0 : 1;
    }
}

void WaveGenerator::renderStretch (StretchSums& sums, int length, SimdPath path) noexcept
{
    // The sums hold maxStretch samples per pair, so a longer stretch would write past them.
    length = std::clamp (length, 0, maxStretch);
    if (length == 0)
        return;
    if (path == SimdPath::avx2 && SimdDispatch::cpuHasAvx2())
        renderStretchAvx2 (sums, length);
    else
        renderStretchScalar (sums, length);
}

void WaveGenerator::renderVoiceStretch (VoiceRegisters& slot, PairSums& sums, int length) const noexcept
{
    // Registers change only between stretches, so the voice runs the whole stretch in a local copy.
    VoiceRegisters voice = slot;
    for (int k = 0; k < length; ++k)
    {
        renderVoice (voice, sums[static_cast<std::size_t> (k)].data());
        // Tested after rendering, so the sample in which the voice stops is still added.
        if (voice.stopped != 0)
            break;
    }
    slot = voice;
}

void WaveGenerator::renderStretchScalar (StretchSums& sums, int length) noexcept
{
    // The count is a public field, so it is bounded before it limits the slot index.
    const int active = std::clamp (activeVoiceCount, 0, slotCount);
    for (int v = 0; v < active; ++v)
    {
        VoiceRegisters& slot = slots[static_cast<std::size_t> (v)];
        if (slot.isRendered())
            renderVoiceStretch (slot, sums[slot.outputPair & 3u], length);
    }
}

} // namespace zarquin

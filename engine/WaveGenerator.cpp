#include "engine/WaveGenerator.h"

namespace zarquin
{
namespace
{
    constexpr std::array<int32_t, 256> makeVolumeCurve() noexcept
    {
        std::array<int32_t, 256> curve {};
        for (int i = 0; i < 256; ++i)
            curve[static_cast<std::size_t> (i)] = ((16 + (i % 16)) << (i / 16)) >> 5;
        return curve;
    }

    // Truncating divisions of the products as the chip forms them; 64-bit so no product can overflow.
    inline int32_t mulDiv4096 (int64_t a, int64_t k) noexcept { return static_cast<int32_t> ((a * k) / 4096); }
    inline int32_t mulDiv8192 (int64_t a, int64_t k) noexcept { return static_cast<int32_t> ((a * k) / 8192); }
}

const std::array<int32_t, 256> WaveGenerator::volumeCurve = makeVolumeCurve();

void WaveGenerator::renderVoice (VoiceRegisters& v, int32_t sum[2]) const noexcept
{
    const uint32_t index = v.address >> 9;
    const int32_t f = static_cast<int32_t> (v.address & 0x1FF);
    const int32_t s0 = wordAt (index);
    const int32_t s1 = wordAt ((index + 1) & wordIndexMask);
    const int32_t x = ((512 - f) * s0 + f * s1) >> 9;

    const uint32_t next = (v.backward != 0 ? v.address - v.increment : v.address + v.increment) & addressMask;

    // Only 12 bits of each coefficient reach the chip, which also keeps every stage stable.
    const int32_t k1 = v.k1 & 0xFFF;
    const int32_t k2 = v.k2 & 0xFFF;

    v.stage1 += mulDiv4096 (static_cast<int64_t> (x) - v.stage1, k1);
    const int32_t d = mulDiv4096 (static_cast<int64_t> (v.stage1) - v.stage2, k1);
    v.stage2 += d;

    const int32_t old3 = v.stage3;
    const int32_t old4 = v.stage4;
    switch (v.filterMode & 3)
    {
        case 0:
            v.stage3 = d + old3 / 2 + mulDiv8192 (k2, old3);
            v.stage4 = (v.stage3 - old3) + old4 / 2 + mulDiv8192 (k2, old4);
            break;
        case 1:
            v.stage3 = old3 + mulDiv4096 (static_cast<int64_t> (v.stage2) - old3, k1);
            v.stage4 = (v.stage3 - old3) + old4 / 2 + mulDiv8192 (k2, old4);
            break;
        case 2:
            v.stage3 = old3 + mulDiv4096 (static_cast<int64_t> (v.stage2) - old3, k2);
            v.stage4 = old4 + mulDiv4096 (static_cast<int64_t> (v.stage3) - old4, k2);
            break;
        default:
            v.stage3 = old3 + mulDiv4096 (static_cast<int64_t> (v.stage2) - old3, k1);
            v.stage4 = old4 + mulDiv4096 (static_cast<int64_t> (v.stage3) - old4, k2);
            break;
    }

    sum[0] += static_cast<int32_t> ((static_cast<int64_t> (v.stage4) * volumeCurve[v.volumeLeft]) >> 11);
    sum[1] += static_cast<int32_t> ((static_cast<int64_t> (v.stage4) * volumeCurve[v.volumeRight]) >> 11);

    const bool passed = v.backward != 0 ? next < v.loopStart : next > v.loopEnd;
    if (! passed)
    {
        v.address = next;
    }
    else if (v.loopEnabled == 0)
    {
        v.stopped = 1;
        v.address = next;
    }
    else if (v.bidirectional == 0)
    {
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

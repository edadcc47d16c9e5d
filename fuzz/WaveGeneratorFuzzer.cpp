// Any register values must render without undefined behaviour or a read outside sample memory.
#include "engine/WaveGenerator.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace zarquin;
    constexpr std::size_t registerBytes = 48;
    if (size < registerBytes)
        return 0;

    const auto u32 = [&] (std::size_t at) { uint32_t v; std::memcpy (&v, data + at, 4); return v; };
    const auto i32 = [&] (std::size_t at) { return static_cast<int32_t> (u32 (at)); };

    VoiceRegisters v;
    v.address = u32 (0);
    v.increment = u32 (4);
    v.loopStart = u32 (8);
    v.loopEnd = u32 (12);
    v.loopEnabled = data[16];
    v.bidirectional = data[17];
    v.backward = data[18];
    v.k1 = static_cast<uint16_t> (u32 (19));
    v.k2 = static_cast<uint16_t> (u32 (21));
    v.filterMode = data[23];
    v.stage1 = i32 (24);
    v.stage2 = i32 (28);
    v.stage3 = i32 (32);
    v.stage4 = i32 (36);
    v.volumeLeft = data[40];
    v.volumeRight = data[41];
    v.stopped = 0;
    v.halted = 0;

    // The rest of the input is the sample memory, as short as it comes.
    std::vector<int16_t> memory ((size - registerBytes) / 2);
    if (! memory.empty())
        std::memcpy (memory.data(), data + registerBytes, memory.size() * 2);

    const WaveGenerator generator (memory);
    int32_t sum[2] = { i32 (44), 0 };
    for (int n = 0; n < 256; ++n)
        generator.renderVoice (v, sum);
    return 0;
}

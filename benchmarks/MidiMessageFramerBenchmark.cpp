#include "plugin/core/MidiMessageFramer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// A 200 KB SysEx that trickles in one byte per unit cycle: far past the framer's bound, so it is
// handed on cut at the bound and the rest is dropped. The cost must stay linear in the bytes.
static void BM_FrameLongSysExOneByteAtATime (benchmark::State& state)
{
    std::vector<uint8_t> message (200 * 1024, 0x11);
    message.front() = 0xF0;
    message.back() = 0xF7;

    for (auto _ : state)
    {
        zarquin::MidiMessageFramer framer;
        int handed = 0;

        for (const auto& byte : message)
        {
            framer.append ({ &byte, 1 });
            framer.deliver ([&] (const uint8_t*, int length) { handed += length; });
        }

        benchmark::DoNotOptimize (handed);
    }

    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (message.size()));
}
BENCHMARK (BM_FrameLongSysExOneByteAtATime)->Unit (benchmark::kMillisecond);

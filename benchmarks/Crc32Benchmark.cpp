#include "plugin/core/Crc32.h"

#include "support/SyntheticRom.h"

#include <benchmark/benchmark.h>

// Identifying a ROM set checksums every candidate of a ROM size: a wave ROM is 512 KB.
static void crc32OfAWaveRom (benchmark::State& state)
{
    zarquin::test::SyntheticWaveRom rom;
    rom.writeRamp (0, zarquin::test::SyntheticWaveRom::size);

    for (auto _ : state)
        benchmark::DoNotOptimize (zarquin::crc32 (rom.image()));

    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (rom.image().size()));
}

BENCHMARK (crc32OfAWaveRom)->Unit (benchmark::kMillisecond);

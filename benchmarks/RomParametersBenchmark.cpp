#include "support/ParameterRomFixture.h"
#include "ui/RomParameters.h"

#include <benchmark/benchmark.h>

using namespace zarquin;

namespace
{
    /** A page's worth of entries: four numeric, four string-list descriptors over one 32-value list. */
    struct PageRom
    {
        test::ParameterRomFixture fixture;

        PageRom()
        {
            std::vector<uint8_t> packed (32 * 8 * 7 / 8 + 8, 0x41);
            fixture.rom.writeBytes (0xC06000, packed);
            fixture.writeListRecord ('t' << 8 | 0x00, 0xC06000, 1, 8, 32);
            for (uint32_t i = 0; i < 4; ++i)
            {
                fixture.writeDescriptor (0xC07000 + 8 * i, static_cast<int> (i % 2 == 0 ? 0 : 1), -64, 99);
                fixture.writeListDescriptor (0xC07020 + 8 * i, 5, 't' << 8 | 0x00);
            }
        }
    };
}

// One redraw of a page: describe each entry and format its value.
static void BM_DescribeAndFormatPage (benchmark::State& state)
{
    PageRom rom;
    const auto p = rom.fixture.makeParameters();
    int value = 0;

    for (auto _ : state)
    {
        for (uint32_t i = 0; i < 8; ++i)
        {
            const auto d = p.describe (0xC07000 + 8 * i);
            benchmark::DoNotOptimize (p.valueText (d, value & 31));
        }
        ++value;
    }
}
BENCHMARK (BM_DescribeAndFormatPage);

// A string-list value text once the list is cached.
static void BM_ListValueText (benchmark::State& state)
{
    PageRom rom;
    const auto p = rom.fixture.makeParameters();
    const auto d = p.describe (0xC07020);
    int value = 0;

    for (auto _ : state)
        benchmark::DoNotOptimize (p.valueText (d, value++ & 31));
}
BENCHMARK (BM_ListValueText);

// Unpacking the longest list a record can describe (255 values of 31 characters), uncached.
static void BM_UnpackLongestList (benchmark::State& state)
{
    test::ParameterRomFixture fixture;
    ui::ParameterDescriptor d;
    d.type = 5;
    d.listAddress = 0xC06000;
    d.listShift = 1;
    d.listWidth = 31;
    d.listCount = 255;

    for (auto _ : state)
    {
        const auto p = fixture.makeParameters();
        benchmark::DoNotOptimize (p.stringList (d));
    }
}
BENCHMARK (BM_UnpackLongestList);

#include "ui/Display.h"
#include "ui/Ui.h"
#include "support/SyntheticRom.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace zarquin;

// A full screen drawn from a plain 32-character ROM text.
static void BM_ShowRomTextPlain (benchmark::State& state)
{
    test::SyntheticProgramRom rom;
    std::vector<uint8_t> text { 0x8C };
    for (int i = 0; i < 32; ++i)
        text.push_back (static_cast<uint8_t> ('A' + i % 26));
    text.push_back (0x9F);
    rom.writeBytes (0xC10000, text);

    ui::Display display;
    display.reset (rom.image());
    for (auto _ : state)
    {
        display.showRomText (rom.image(), 0xC10000);
        benchmark::DoNotOptimize (display.text);
    }
}
BENCHMARK (BM_ShowRomTextPlain);

// The worst a hostile ROM can make one text cost: a text that inserts itself at every step.
static void BM_ReadRomTextSelfInserting (benchmark::State& state)
{
    test::SyntheticProgramRom rom;
    std::vector<uint8_t> text;
    for (int i = 0; i < 21; ++i)
    {
        text.push_back ('x');
        text.push_back (0x9E);
        text.push_back (0x00);
    }
    rom.writeBytes (0xC04000, text);
    rom.write16 (0xC05102, 0x4000);

    for (auto _ : state)
    {
        auto result = ui::readRomText (rom.image(), 0xC04000);
        benchmark::DoNotOptimize (result.data());
    }
}
BENCHMARK (BM_ReadRomTextSelfInserting);

// One second of idle unit time: the unit thread advances the Ui by up to 100 ticks per cycle.
static void BM_UiIdleSecond (benchmark::State& state)
{
    test::SyntheticProgramRom rom;
    ui::Ui unit (rom.image());
    unit.powerOn ({});
    for (auto _ : state)
        unit.tick (1000);
}
BENCHMARK (BM_UiIdleSecond);

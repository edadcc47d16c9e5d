#include "ui/Ui.h"
#include "support/ExchangeRomFixture.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace zarquin;

// One note-on and its note-off through every MIDI input handler, forwarded to eight tracks.
static void BM_ForwardNotesToEightTracks (benchmark::State& state)
{
    test::ExchangeRomFixture rom;
    ui::Ui unit (rom.rom.image());
    unit.powerOn ({});
    unit.memory.globals[ui::globalSetting::forwardToTracks] = 1;
    unit.memory.selectedTracks = { 1, 2, 3, 4, 5, 6, 7, 8 };
    for (int t = 1; t <= 8; ++t)
        unit.memory.tracks[static_cast<std::size_t> (t)][ui::TrackSlot::blockA + ui::trackBlock::state] = 0;

    const uint8_t on[] = { 0x90, 60, 100 };
    const uint8_t off[] = { 0x80, 60, 64 };
    for (auto _ : state)
    {
        unit.handleMidiMessage (on, 3);
        unit.handleMidiMessage (off, 3);
        benchmark::DoNotOptimize (unit.midiOutput.take());
    }
}
BENCHMARK (BM_ForwardNotesToEightTracks);

// A whole-bank .syx file (all sounds, announcement and bank image) received into a unit.
static void BM_LoadBankDump (benchmark::State& state)
{
    test::ExchangeRomFixture rom;
    ui::Ui source (rom.rom.image());
    source.powerOn ({});
    const auto dump = source.sysEx.dumpBank();

    ui::Ui unit (rom.rom.image());
    unit.powerOn ({});
    for (auto _ : state)
    {
        unit.sysEx.loadSysEx (dump);
        benchmark::DoNotOptimize (unit.memory.presets);
    }
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (dump.size()));
}
BENCHMARK (BM_LoadBankDump);

// Building the bank dump, as a .syx save does.
static void BM_DumpBank (benchmark::State& state)
{
    test::ExchangeRomFixture rom;
    ui::Ui unit (rom.rom.image());
    unit.powerOn ({});
    for (auto _ : state)
        benchmark::DoNotOptimize (unit.sysEx.dumpBank());
}
BENCHMARK (BM_DumpBank);

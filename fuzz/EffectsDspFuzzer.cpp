// Runs the effects DSP on hostile register images, algorithm numbers, tables and inputs.
#include "engine/EffectsDsp.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>

using namespace zarquin;

namespace
{
    // Half the choices are the signed 24-bit limits or zero, where saturation and sign handling
    // are most likely to matter. The default stays close to zero.
    int32_t registerValue (FuzzedDataProvider& data)
    {
        switch (data.ConsumeIntegralInRange<int> (0, 5))
        {
            case 0:  return 0x7FFFFF;
            case 1:  return -0x800000;
            case 2:  return 0;
            case 3:  return data.ConsumeIntegralInRange<int32_t> (-0x800000, 0x7FFFFF);
            case 4:  return data.ConsumeIntegral<int32_t>();   // beyond 24 bits: the DSP keeps the low 24
            default: return data.ConsumeIntegralInRange<int32_t> (-0x10000, 0x10000);
        }
    }

    // Once the input runs out, the provider returns the low end of each range, so the remaining
    // registers take case 0, 0x7FFFFF.
    EffectRegisters registerImage (FuzzedDataProvider& data)
    {
        EffectRegisters r {};
        for (auto& x : r)
            x = registerValue (data);
        return r;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* bytes, std::size_t size)
{
    auto dsp = std::make_unique<EffectsDsp>();     // fresh per input, so a finding replays alone
    FuzzedDataProvider data (bytes, size);

    // The choices that matter most come first, so short inputs still reach every algorithm.
    const int type = data.ConsumeIntegralInRange<int> (-2, 12);
    const bool defaultHold = data.ConsumeBool();
    // Selects the signal: 0 is full-range noise, 1 jumps between the two 16-bit extremes, 2 is
    // noise within -1000 to 1000, and 3 is that noise with silent stretches.
    const int style = data.ConsumeIntegralInRange<int> (0, 3);
    // At 100000 the switch is never reached, so the first algorithm runs throughout.
    const int switchAt = data.ConsumeIntegralInRange<int> (0, 100000);
    const int nextType = data.ConsumeIntegralInRange<int> (0, 10);
    std::mt19937 random (data.ConsumeIntegral<uint32_t>());     // inputs: every run covers 10^5 samples

    dsp->holdThreshold = defaultHold ? EffectsDsp::defaultHoldThreshold : data.ConsumeIntegralInRange<int32_t> (-1, 300);
    const auto registers = registerImage (data);
    const auto nextRegisters = registerImage (data);
    std::array<int16_t, 65> tableA {}, tableB {};
    for (auto& x : tableA)
        x = data.ConsumeIntegral<int16_t>();
    for (auto& x : tableB)
        x = data.ConsumeIntegral<int16_t>();

    dsp->resetAlgorithm (type);
    dsp->loadRegisters (registers);
    dsp->loadDelayTables (tableA, tableB);

    for (int n = 0; n < 100000; ++n)
    {
        int16_t in[6] {};
        // Samples 20000 to 39999 and 60000 to 79999 are silent, long enough for tails to decay
        // before the signal returns.
        const bool silentStretch = style == 3 && (n / 20000) % 2 == 1;
        for (auto& x : in)
        {
            // Drawn even when the sample is silenced, so the random sequence advances equally in
            // every style.
            const auto v = random();
            x = silentStretch ? int16_t { 0 }
                : style == 0 ? static_cast<int16_t> (v)
                : style == 1 ? static_cast<int16_t> ((v & 1) ? 32767 : -32768)
                : static_cast<int16_t> (static_cast<int32_t> (v % 2001) - 1000);
        }
        // Switches on the same object between two samples, so the new algorithm takes over from a
        // DSP that has already been running.
        if (n == switchAt)
        {
            dsp->resetAlgorithm (nextType);
            dsp->loadRegisters (nextRegisters);
            if (nextType == 10)
                dsp->loadDelayTables (tableA, tableB);
        }
        int16_t out[2];
        // The output is not examined; a failure shows as a crash, a sanitizer report or a timeout.
        dsp->process (in, out);
    }
    return 0;
}

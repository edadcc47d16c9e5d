#include "engine/EffectsDsp.h"

#include <algorithm>
#include <limits>

namespace zarquin
{

int algorithmForType (int type) noexcept
{
    static constexpr std::array<int, 11> algorithms { 1, 2, 2, 3, 4, 5, 9, 6, 7, 8, 10 };
    return type >= 0 && type < static_cast<int> (algorithms.size()) ? algorithms[static_cast<std::size_t> (type)] : 0;
}

namespace
{
    template <typename Algorithm>
    void copyRegisters (Algorithm& algorithm, const EffectRegisters& registers) noexcept
    {
        for (const auto index : Algorithm::registerMap)
            algorithm.reg[index] = sext24 (registers[index]);
    }
}

EffectsDsp::EffectsDsp() = default;

void EffectsDsp::runAlgorithm (const int16_t in[6], int16_t out[2]) noexcept
{
    switch (type)
    {
        case 1:  a1.process (in, out); break;
        case 2:  a2.process (in, out); break;
        case 3:  a3.process (in, out); break;
        case 4:  a4.process (in, out); break;
        case 5:  a5.process (in, out); break;
        case 6:  a6.process (in, out); break;
        case 7:  a7.process (in, out); break;
        case 8:  a8.process (in, out); break;
        case 9:  a9.process (in, out); break;
        case 10: a10.process (in, out); break;
        default: out[0] = 0; out[1] = 0; break;
    }
}

void EffectsDsp::process (const int16_t inputs[6], int16_t outputs[2]) noexcept
{
    if (type == 0)
    {
        outputs[0] = 0;
        outputs[1] = 0;
        return;
    }

    const bool silent = std::all_of (inputs, inputs + 6, [] (int16_t x) { return x == 0; });

    if (silent && holdThreshold > 0 && silentCount >= holdThreshold)
    {
        outputs[0] = lastOutputs[0];
        outputs[1] = lastOutputs[1];
        return;
    }

    runAlgorithm (inputs, outputs);

    if (! silent)
    {
        silentCount = 0;
        return;
    }

    bool swing = false;
    for (std::size_t i = 0; i < 2; ++i)
    {
        if (silentCount == 0)
            outputMin[i] = outputMax[i] = outputs[i];

        outputMin[i] = std::min (outputMin[i], outputs[i]);
        outputMax[i] = std::max (outputMax[i], outputs[i]);
        swing = swing || outputMax[i] - outputMin[i] > 16;
        lastOutputs[i] = outputs[i];
    }

    // With the hold disabled the count would otherwise grow without bound.
    if (swing)
        silentCount = 0;
    else if (silentCount < std::numeric_limits<int32_t>::max())
        ++silentCount;
}

void EffectsDsp::loadRegisters (const EffectRegisters& registers) noexcept
{
    switch (type)
    {
        case 1:  copyRegisters (a1, registers); break;
        case 2:  copyRegisters (a2, registers); break;
        case 3:  copyRegisters (a3, registers); break;
        case 4:  copyRegisters (a4, registers); break;
        case 5:  copyRegisters (a5, registers); break;
        case 6:  copyRegisters (a6, registers); break;
        case 7:  copyRegisters (a7, registers); break;
        case 8:  copyRegisters (a8, registers); break;
        case 9:  copyRegisters (a9, registers); break;
        case 10: copyRegisters (a10, registers); break;
        default: break;
    }
}

void EffectsDsp::resetAlgorithm (int newType) noexcept
{
    type = newType >= 1 && newType <= algorithmCount ? newType : 0;
    silentCount = 0;

    switch (type)
    {
        case 1:  a1.reset(); break;
        case 2:  a2.reset(); break;
        case 3:  a3.reset(); break;
        case 4:  a4.reset(); break;
        case 5:  a5.reset(); break;
        case 6:  a6.reset(); break;
        case 7:  a7.reset(); break;
        case 8:  a8.reset(); break;
        case 9:  a9.reset(); break;
        case 10: a10.reset(); break;
        default: break;
    }
}

void EffectsDsp::loadDelayTables (const std::array<int16_t, 65>& tableA, const std::array<int16_t, 65>& tableB) noexcept
{
    a10.loadTables (tableA, tableB);
}

} // namespace zarquin

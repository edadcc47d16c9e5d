/*
 * Selects an effect algorithm, loads its registers and runs it sample by sample, with a shortcut
 * for silence. resetAlgorithm sets the type, clears that algorithm and chooses processRunning;
 * loadRegisters fills only the selected algorithm's copies, so it has to follow a change of type.
 * For type 0 processRunning is null, and process returns zeros before reaching the call.
 */
#include "engine/EffectsDsp.h"

#include <algorithm>
#include <limits>

namespace zarquin
{

// Types 1 and 2 both map to algorithm 2 and type 6 maps to 9; a type outside 0 to 10 gives 0.
int algorithmForType (int type) noexcept
{
    static constexpr std::array<int, 11> algorithms { 1, 2, 2, 3, 4, 5, 9, 6, 7, 8, 10 };
    return type >= 0 && type < static_cast<int> (algorithms.size()) ? algorithms[static_cast<std::size_t> (type)] : 0;
}

EffectsDsp::EffectsDsp() = default;

void EffectsDsp::process (const int16_t inputs[6], int16_t outputs[2]) noexcept
{
    if (type == 0)
    {
        outputs[0] = 0;
        outputs[1] = 0;
        return;
    }

    const bool silent = std::all_of (inputs, inputs + 6, [] (int16_t x) { return x == 0; });

    // While the hold lasts the algorithm does not run, so its delay memory and oscillators stay
    // frozen until a nonzero input arrives. A threshold of zero or less disables the hold.
    if (silent && holdThreshold > 0 && silentCount >= holdThreshold)
    {
        outputs[0] = lastOutputs[0];
        outputs[1] = lastOutputs[1];
        return;
    }

    processRunning (algorithms, inputs, outputs);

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
        // A range of exactly 16 still counts as steady; 17 clears silentCount, and the next silent
        // sample then starts a new range from its own output.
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
    visitAlgorithm (type, [&registers] (auto& algorithm)
    {
        for (const auto index : algorithm.registerMap)
            algorithm.reg[index] = sext24 (registers[index]);
    });
}

void EffectsDsp::resetAlgorithm (int newType) noexcept
{
    type = newType >= 1 && newType <= algorithmCount ? newType : 0;
    silentCount = 0;
    visitAlgorithm (type, [] (auto& algorithm) { algorithm.reset(); });
    processRunning = type != 0 ? processFunctions[static_cast<std::size_t> (type - 1)] : nullptr;
}

void EffectsDsp::loadDelayTables (const std::array<int16_t, 65>& tableA, const std::array<int16_t, 65>& tableB) noexcept
{
    std::get<EffectAlgorithm10> (algorithms).loadTables (tableA, tableB);
}

} // namespace zarquin

#pragma once

#include "engine/EffectsDsp.h"

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <type_traits>

namespace zarquin::test
{

/** A DSP running one algorithm with the given registers (and, for algorithm 10, tables). */
inline std::unique_ptr<EffectsDsp> makeEffectsDsp (int algorithm, const EffectRegisters& registers,
                                                    const std::array<int16_t, 65>* tableA = nullptr,
                                                    const std::array<int16_t, 65>* tableB = nullptr)
{
    auto dsp = std::make_unique<EffectsDsp>();
    dsp->resetAlgorithm (algorithm);
    dsp->loadRegisters (registers);
    if (tableA != nullptr && tableB != nullptr)
        dsp->loadDelayTables (*tableA, *tableB);
    return dsp;
}

/** Whether two DSPs hold the same state (coefficients, variables, delay memory) for one algorithm. */
inline bool sameAlgorithmState (const EffectsDsp& a, const EffectsDsp& b, int algorithm)
{
    bool same = true;
    a.visitAlgorithm (algorithm, [&b, &same] (const auto& state)
    {
        same = state == b.algorithm<std::decay_t<decltype (state)>>();
    });
    return same;
}

/** The delay memory of one algorithm (1..10; any other number gives algorithm 1's). */
inline const DelayMemory& algorithmMemory (const EffectsDsp& dsp, int algorithm)
{
    const DelayMemory* memory = &dsp.algorithm<EffectAlgorithm1>().memory;
    dsp.visitAlgorithm (algorithm, [&memory] (const auto& state) { memory = &state.memory; });
    return *memory;
}

/** Every register at one value. */
inline EffectRegisters uniformRegisters (int32_t value)
{
    EffectRegisters r;
    r.fill (value);
    return r;
}

/** Registers drawn from the whole 24-bit range, full scale included now and then. */
inline EffectRegisters randomRegisters (std::mt19937& random)
{
    EffectRegisters r;
    std::uniform_int_distribution<int32_t> value (-0x800000, 0x7FFFFF);
    std::uniform_int_distribution<int> pick (0, 7);
    for (auto& x : r)
    {
        const int p = pick (random);
        x = p == 0 ? 0x7FFFFF : (p == 1 ? -0x800000 : value (random));
    }
    return r;
}

/** Six random inputs. */
inline std::array<int16_t, 6> randomInputs (std::mt19937& random, int amplitude = 32767)
{
    std::uniform_int_distribution<int> value (-amplitude - 1, amplitude);
    std::array<int16_t, 6> in {};
    for (auto& x : in)
        x = static_cast<int16_t> (value (random));
    return in;
}

} // namespace zarquin::test

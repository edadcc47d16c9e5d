#pragma once

#include "engine/EffectsDsp.h"

#include <array>
#include <cstdint>
#include <memory>
#include <random>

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
    switch (algorithm)
    {
        case 1:  return a.algorithm1() == b.algorithm1();
        case 2:  return a.algorithm2() == b.algorithm2();
        case 3:  return a.algorithm3() == b.algorithm3();
        case 4:  return a.algorithm4() == b.algorithm4();
        case 5:  return a.algorithm5() == b.algorithm5();
        case 6:  return a.algorithm6() == b.algorithm6();
        case 7:  return a.algorithm7() == b.algorithm7();
        case 8:  return a.algorithm8() == b.algorithm8();
        case 9:  return a.algorithm9() == b.algorithm9();
        case 10: return a.algorithm10() == b.algorithm10();
        default: return true;
    }
}

/** The delay memory of one algorithm. */
inline const DelayMemory& algorithmMemory (const EffectsDsp& dsp, int algorithm)
{
    switch (algorithm)
    {
        case 2:  return dsp.algorithm2().memory;
        case 3:  return dsp.algorithm3().memory;
        case 4:  return dsp.algorithm4().memory;
        case 5:  return dsp.algorithm5().memory;
        case 6:  return dsp.algorithm6().memory;
        case 7:  return dsp.algorithm7().memory;
        case 8:  return dsp.algorithm8().memory;
        case 9:  return dsp.algorithm9().memory;
        case 10: return dsp.algorithm10().memory;
        default: return dsp.algorithm1().memory;
    }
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

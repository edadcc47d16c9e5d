#pragma once

// STAND-IN: a placeholder with the fixed public interface of the effects DSP,
// so the effects processor builds and tests on this branch. It makes no sound.
// The real EffectsDsp (frame and the ten algorithms) replaces this pair of files
// when the branches are merged.

#include "engine/EffectRegisters.h"

#include <array>
#include <cstdint>

namespace zarquin
{

/** The DSP algorithm that runs an effect type: 0..10 -> 1, 2, 2, 3, 4, 5, 9, 6, 7, 8, 10; any other type -> 0 (off). */
int algorithmForType (int type) noexcept;

/** Stand-in for the effects chip: remembers the running algorithm, outputs silence. */
class EffectsDsp
{
public:
    EffectsDsp();

    /** One engine sample: six inputs (three stereo pairs), two outputs. The stand-in outputs zeros. */
    void process (const int16_t inputs[6], int16_t outputs[2]) noexcept;

    /** Copies the registers the running algorithm uses. */
    void loadRegisters (const EffectRegisters& registers) noexcept;

    /** Makes type (0..10, 0 = effects off) the running algorithm and resets its state. */
    void resetAlgorithm (int type) noexcept;

    /** Writes the two 65-word tables into algorithm 10's delay memory. */
    void loadDelayTables (const std::array<int16_t, 65>& tableA, const std::array<int16_t, 65>& tableB) noexcept;

    /** The running algorithm, 0..10. */
    int32_t runningType() const noexcept;

    /** Samples of silent input with steady output. */
    int32_t holdCount() const noexcept;

    /** Silence-hold length in samples. */
    int32_t holdThreshold = 29762;

private:
    int32_t type = 0;
};

} // namespace zarquin

#pragma once

#include "engine/DelayMemory.h"
#include "engine/EffectRegisters.h"
#include "engine/FixedPoint.h"
#include "engine/Oscillator.h"

#include <array>
#include <cstdint>

namespace zarquin
{

/**
    The plate-like reverberation network that several effect algorithms run
    on their own delay memory: input low-pass, damped feedback loop, two
    coefficient all-passes, fixed lattices, a modulated tap and two output sums.

    Section A uses words 0..7167 of the memory, section B the same layout
    1024 words higher. Part of an algorithm's state; audio thread only.
*/
class ReverbSection
{
public:
    /** The three constant output weights of a section. */
    struct Weights
    {
        int32_t k0, k1, k2;
        bool operator== (const Weights&) const = default;
    };

    /** The section's coefficient block c0..c14. */
    using Coefficients = std::array<int32_t, 15>;

    static constexpr Weights weightsA { 0x500000, 0x380000, 0x100000 };
    static constexpr Weights weightsB { 0x555555, 0x3BBBBC, 0x111110 };

    /** Section A's coefficients from an algorithm's register copy. */
    static Coefficients coefficientsA (const EffectRegisters& reg) noexcept;
    /** Section B's coefficients: six registers, the rest fixed. */
    static Coefficients coefficientsB (const EffectRegisters& reg) noexcept;

    /** A section with its weights, its tap base (0 for A, 1024 for B) and its oscillator's reset value. */
    ReverbSection (Weights w, int tapBase, Oscillator oscillatorReset = { 0x7FFFFD, 0 }) noexcept
        : weights (w), base (tapBase), oscillatorStart (oscillatorReset), oscillator (oscillatorReset) {}

    static ReverbSection sectionA (Oscillator oscillatorReset = { 0x7FFFFD, 0 }) noexcept { return { weightsA, 0, oscillatorReset }; }
    static ReverbSection sectionB() noexcept { return { weightsB, 1024 }; }

    /** Sets every network variable to its reset value. */
    void reset() noexcept;

    /** Runs one sample with mono input x; returns the final accumulator of the section. */
    int64_t process (int32_t x, const Coefficients& c, DelayMemory& memory) noexcept;

    bool operator== (const ReverbSection&) const = default;

    Weights weights;
    int base;
    Oscillator oscillatorStart;

    int32_t wet0 = 0;   ///< left wet output of the last sample
    int32_t wet1 = 0;   ///< right wet output of the last sample
    int32_t lp = 0;
    int32_t damp = 0;
    int32_t smooth = 0;
    int32_t mod = 0;    ///< last modulated read
    Oscillator oscillator;
};

} // namespace zarquin

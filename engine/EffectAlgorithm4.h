#pragma once

#include "engine/DelayMemory.h"
#include "engine/EffectRegisters.h"
#include "engine/FixedPoint.h"
#include "engine/Oscillator.h"

#include <array>
#include <cstdint>

namespace zarquin
{

/** Effect algorithm 4: eight oscillator-modulated, interpolated taps on two delay lines with feedback. */
class EffectAlgorithm4
{
public:
    /** The registers the algorithm copies, in state order. */
    static constexpr std::array<uint8_t, 23> registerMap { 125, 124, 123, 122, 127, 108, 107, 106, 105, 128, 129, 130,
                                                           131, 104, 103, 102, 101, 100, 99, 98, 97, 110, 134 };
    /** Frequency register of oscillator j. */
    static constexpr std::array<uint8_t, 8> frequencyRegisters { 108, 107, 106, 105, 128, 129, 130, 131 };
    /** Tap centre register of tap j. */
    static constexpr std::array<uint8_t, 8> centreRegisters { 104, 103, 102, 101, 100, 99, 98, 97 };

    /** Clears the delay memory and sets the variables to their reset values; keeps the coefficients. */
    void reset() noexcept;

    /** One engine sample. */
    void process (const int16_t in[6], int16_t out[2]) noexcept;

    bool operator== (const EffectAlgorithm4&) const = default;

    static constexpr std::array<Oscillator, 8> oscillatorStart { { { 0x7FFFFD, 0 }, { 0x7FFFFD, 0 }, { 0x7FFFFD, 0 }, { 0x3FFFFD, 0 },
                                                                   { 0x7FFFFD, 0 }, { 0x7FFFFD, 0 }, { 0x7FFFFD, 0 }, { 0x3FFFFD, 0 } } };

    EffectRegisters reg {};     ///< register copies; only those of registerMap are loaded
    DelayMemory memory;

    int32_t wet0 = 0, wet1 = 0;
    std::array<Oscillator, 8> oscillators = oscillatorStart;
};

} // namespace zarquin

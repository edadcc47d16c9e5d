#pragma once

#include "support/SyntheticRom.h"

#include <array>
#include <cstdint>

namespace zarquin::test
{

/**
    A program ROM holding what the unit memory reads at its factory reset: both
    ROM sound banks (every byte of every sound distinct in position), the
    descriptors of the 18 global settings with distinct identifiers, a default
    table, the default sounds, the default preset name and default effects.
    The expected values below are the ones written, so tests compare against
    what the ROM holds rather than against what the code reads.
*/
class UnitRomFixture
{
public:
    UnitRomFixture();

    /** The sound written as sound i of ROM bank 1 (0..79) or ROM bank 2 (0..19). */
    static SoundRecord bank1Sound (int i);
    static SoundRecord bank2Sound (int i);

    /** Identifier (raw first two bytes) written into the descriptor of global byte k. */
    static uint16_t globalDescriptorId (int k);

    /** The globals a reset gives with the default table written here. */
    static std::array<uint8_t, 18> expectedGlobals();

    /** The ROM records behind the default sounds. */
    static std::array<uint8_t, 59> defaultLayerBlock();
    static std::array<uint8_t, 27> defaultSoundTail();       ///< name "FACTORY LAYER ZZ"
    static std::array<uint8_t, 170> defaultDrumMap();
    static std::array<uint8_t, 27> defaultDrumTail();        ///< name "FACTORY DRUMS ZZ"

    /** The ten default parameters of effect programs 0 and 3. */
    static std::array<uint8_t, 10> defaultEffectParameters (int program);

    static constexpr const char* presetName = "ABCDEFGhiJKLMNOP";

    SyntheticProgramRom rom;
};

} // namespace zarquin::test

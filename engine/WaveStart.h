#pragma once

#include "engine/DecodedSound.h"
#include "engine/VoiceRomTables.h"
#include "engine/WaveGenerator.h"

#include <cstdint>
#include <span>

namespace zarquin
{

/**
    Where and how a voice's slot starts playing: the start address, the loop
    bounds and the loop flags, from the wave's descriptor and its category by
    wave number (0-83 sampled, 84-110 from a whole sample, 111-119 position
    scanned, 120-127 wave-window ranges), and for sampled layers the start
    offset with its search for a quiet start.
*/
struct WaveStart
{
    uint32_t address = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint8_t loopEnabled = 0;
    uint8_t bidirectional = 0;
    uint8_t backward = 0;
    /** Waves 111-119 read no sample at the start: the address follows the loop start that the first update sets. */
    bool positionScanned = false;

    /** Addresses outside the sample memory read as silence in the quiet-start search. */
    static WaveStart forLayer (const VoiceRomTables& tables, const WaveDescriptor& d, const VoiceParams& p, int velocity,
                               std::span<const int16_t> sampleMemory) noexcept;

    static WaveStart forDrum (const VoiceRomTables& tables, const WaveDescriptor& d, const KeyMapEntry& entry) noexcept;

    /** Writes the addresses and flags into a slot. */
    void applyTo (VoiceRegisters& slot) const noexcept
    {
        slot.address = address;
        slot.loopStart = loopStart;
        slot.loopEnd = loopEnd;
        slot.loopEnabled = loopEnabled;
        slot.bidirectional = bidirectional;
        slot.backward = backward;
    }

    /** The address with the low 9 bits (the fraction of a sample) cleared. */
    static constexpr uint32_t wholeSample (uint32_t address) noexcept { return address & ~uint32_t { 0x1FF }; }

private:
    void takeFlags (uint8_t flags) noexcept;

    /**
        Near a loud sample, up to eight probes with halving steps look for a
        quieter one, turning back at each change of sign; the quietest point
        found, limited to lowest..highest.
    */
    static uint32_t findQuietStart (std::span<const int16_t> sampleMemory, uint32_t address, int startOffset,
                                    uint32_t lowest, uint32_t highest) noexcept;
};

} // namespace zarquin

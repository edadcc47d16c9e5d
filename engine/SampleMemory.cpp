/*
 * Expands two wave ROM images into one zero-filled word array, so whatever a short image lacks
 * stays 0.
 */
#include "engine/SampleMemory.h"

#include <algorithm>

namespace zarquin
{

SampleMemory::SampleMemory (std::span<const uint8_t> firstWaveRom, std::span<const uint8_t> secondWaveRom)
    : memory (wordCount, 0)
{
    const auto fill = [this] (std::span<const uint8_t> rom, std::size_t base)
    {
        const std::size_t count = std::min (rom.size(), waveRomSize);
        // Byte 0x80 becomes -32768 and 0x7F becomes 32512.
        for (std::size_t i = 0; i < count; ++i)
            memory[base + i] = static_cast<int16_t> (static_cast<uint16_t> (rom[i] << 8));
    };
    fill (firstWaveRom, 0);
    fill (secondWaveRom, waveRomSize);
}

} // namespace zarquin

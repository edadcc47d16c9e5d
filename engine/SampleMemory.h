#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zarquin
{

/**
    The engine's sample memory: 0x100000 signed 16-bit words. Each wave ROM
    byte becomes the high byte of one word; the first ROM fills words
    0..0x7FFFF, the second 0x80000..0xFFFFF, each capped at 0x80000 bytes.
    Allocated once, at construction.
*/
class SampleMemory
{
public:
    static constexpr std::size_t wordCount = 0x100000;
    static constexpr std::size_t waveRomSize = 0x80000;

    SampleMemory (std::span<const uint8_t> firstWaveRom, std::span<const uint8_t> secondWaveRom);

    std::span<const int16_t> words() const noexcept { return memory; }

private:
    std::vector<int16_t> memory;
};

} // namespace zarquin

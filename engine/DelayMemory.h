#pragma once

#include <cstdint>
#include <vector>

namespace zarquin
{

/**
    The effects chip's external delay memory: 65536 signed 16-bit words and
    a circulating 24-bit position (bits 8..23 a word, bits 0..7 a fraction).

    Taps are read and written relative to the position; the position moves
    down one word per sample, so a word written at offset w is read at
    offset r exactly r - w samples later. The words are allocated once, at
    construction; nothing afterwards allocates.
*/
class DelayMemory
{
public:
    static constexpr uint32_t wordCount = 65536;
    /** Mask of the full ring (words 65535..0). */
    static constexpr uint32_t fullMask = 0xFFFFFF;
    /** Mask of the short ring (words 8061..0); the words above hold tables. */
    static constexpr uint32_t shortMask = 0x1F7DFF;

    explicit DelayMemory (uint32_t ringMask = fullMask) : words (wordCount, 0), mask (ringMask), position (ringMask) {}

    /** Clears every word and restarts the position at the mask. */
    void reset() noexcept
    {
        for (auto& w : words)
            w = 0;
        position = mask;
    }

    /** The wrapped address of an offset (words × 256, optionally with a fraction) from the position. */
    uint32_t addressOf (uint32_t offset) const noexcept
    {
        const uint32_t modulus = mask + 256;
        uint32_t address = position + (offset & 0xFFFFFF);
        if (address >= modulus)
            address %= modulus;     // same as subtracting while above, without a data-driven loop
        return address;
    }

    /** Reads the word at an address offset as a 24-bit value. */
    int32_t tapAt (uint32_t offset) const noexcept { return wordAt (addressOf (offset)) * 256; }

    /** Reads the word n words from the position as a 24-bit value. */
    int32_t tap (int n) const noexcept { return tapAt (static_cast<uint32_t> (n) * 256); }

    /** Writes a 24-bit value (stored as v >> 8) n words from the position. */
    void write (int n, int32_t value) noexcept
    {
        words[index (addressOf (static_cast<uint32_t> (n) * 256))] = static_cast<int16_t> (value >> 8);
    }

    /** Writes a raw 16-bit word n words from the position. */
    void writeWord (int n, int16_t word) noexcept
    {
        words[index (addressOf (static_cast<uint32_t> (n) * 256))] = word;
    }

    /** The word at an absolute address (no position, no wrap), as stored. */
    int32_t wordAtAbsolute (int64_t address) const noexcept { return wordAt (static_cast<uint32_t> (address)); }

    /** Moves the position one word down, back to the mask below word 0. */
    void step() noexcept { position = position > 255 ? position - 256 : mask; }

    bool operator== (const DelayMemory&) const = default;

    std::vector<int16_t> words;
    uint32_t mask;
    uint32_t position;

private:
    static uint32_t index (uint32_t address) noexcept { return (address >> 8) & 0xFFFF; }
    int32_t wordAt (uint32_t address) const noexcept { return words[index (address)]; }
};

} // namespace zarquin

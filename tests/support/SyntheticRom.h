#pragma once

#include "engine/RomReader.h"
#include "engine/SoundRecord.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zarquin::test
{

/**
    Builds a 128 KB program ROM image for tests, written by unit address.

    Every byte written is recorded; writing a different value to a byte that
    was already written throws std::logic_error, so two fixtures whose tables
    overlap by mistake fail loudly (overlaps that agree are allowed, as some
    of the unit's tables overlap on purpose).
*/
class SyntheticProgramRom
{
public:
    SyntheticProgramRom();

    void write8 (uint32_t unitAddress, uint8_t value);
    void write16 (uint32_t unitAddress, uint16_t value);     ///< big-endian
    void write32 (uint32_t unitAddress, uint32_t value);     ///< big-endian
    void writeBytes (uint32_t unitAddress, std::span<const uint8_t> bytes);

    /** Writes the characters of a text; adds a 0 terminator when asked. */
    void writeText (uint32_t unitAddress, std::string_view text, bool terminate = true);

    /** Writes a 204-byte record as factory sound k (0-79), interleaved as the unit stores it. */
    void writeFactorySound (int sound, const SoundRecord& record);

    bool isWritten (uint32_t unitAddress) const;

    const std::vector<uint8_t>& image() const noexcept { return bytes; }
    RomReader reader() const noexcept { return RomReader (bytes); }

    /** The 64 KB ROM halves: upper = even image offsets, lower = odd. */
    std::vector<uint8_t> upperHalf() const;
    std::vector<uint8_t> lowerHalf() const;

private:
    std::size_t offsetOf (uint32_t unitAddress) const;

    std::vector<uint8_t> bytes;
    std::vector<uint8_t> written;
};

/** A 512 KB wave ROM image of 8-bit samples (each becomes the high byte of a sample word). */
class SyntheticWaveRom
{
public:
    static constexpr std::size_t size = 0x80000;

    SyntheticWaveRom();

    /** Writes signed 8-bit samples at a byte offset. */
    void writeSamples (std::size_t offset, std::span<const int8_t> samples);

    /** Fills [offset, offset + length) with repeated cycles of a sine of the given period in samples. */
    void writeSine (std::size_t offset, std::size_t length, double periodSamples, double amplitude = 127.0);

    /** Fills [offset, offset + length) with byte value (offset + i) & 0xFF: a ramp that names its own position. */
    void writeRamp (std::size_t offset, std::size_t length);

    const std::vector<uint8_t>& image() const noexcept { return bytes; }

private:
    std::vector<uint8_t> bytes;
};

/** Packs the characters of the names as 7-bit groups, most significant bit first, from bit 7 of byte 0. */
std::vector<uint8_t> packSevenBitCharacters (std::span<const std::string_view> names);

/** Packs 16 seven-bit characters MSB first into the 14 name bytes of a sound record. */
void packSoundName (std::string_view name, uint8_t* nameBytes);

} // namespace zarquin::test

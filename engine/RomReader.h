#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarquin
{

/** Unit address of the first byte of the program ROM image. */
constexpr uint32_t romBaseAddress = 0xC00000;

/** Size of the joined program ROM image (two 64 KB halves interleaved). */
constexpr std::size_t programRomSize = 0x20000;

/**
    The one bounded reader of the program ROM image.

    Every subsystem reads ROM data through this view, by unit address
    (0xC00000 + image offset) or by image offset. Multi-byte values are
    big-endian; any byte outside the image reads as 0, so a short, empty or
    hostile image can give odd values but never an out-of-range access.
    The view does not own the bytes: the image must outlive it.
*/
class RomReader
{
public:
    RomReader() = default;
    explicit RomReader (std::span<const uint8_t> image) noexcept : bytes (image) {}

    /** The byte at an image offset, 0 outside the image. */
    uint8_t byteAtOffset (uint64_t offset) const noexcept
    {
        return offset < bytes.size() ? bytes[static_cast<std::size_t> (offset)] : uint8_t { 0 };
    }

    uint16_t wordAtOffset (uint64_t offset) const noexcept
    {
        return static_cast<uint16_t> ((byteAfter (offset, 0) << 8) | byteAfter (offset, 1));
    }

    uint32_t longAtOffset (uint64_t offset) const noexcept
    {
        return (static_cast<uint32_t> (byteAfter (offset, 0)) << 24)
             | (static_cast<uint32_t> (byteAfter (offset, 1)) << 16)
             | (static_cast<uint32_t> (byteAfter (offset, 2)) << 8)
             | static_cast<uint32_t> (byteAfter (offset, 3));
    }

    /** The byte at a unit address; addresses below the image base read as 0. */
    uint8_t byteAt (uint64_t unitAddress) const noexcept
    {
        return unitAddress >= romBaseAddress ? byteAtOffset (unitAddress - romBaseAddress) : uint8_t { 0 };
    }

    uint16_t wordAt (uint64_t unitAddress) const noexcept
    {
        return static_cast<uint16_t> ((byteAt (unitAddress) << 8) | byteAt (unitAddress + 1));
    }

    uint32_t longAt (uint64_t unitAddress) const noexcept
    {
        return (static_cast<uint32_t> (byteAt (unitAddress)) << 24)
             | (static_cast<uint32_t> (byteAt (unitAddress + 1)) << 16)
             | (static_cast<uint32_t> (byteAt (unitAddress + 2)) << 8)
             | static_cast<uint32_t> (byteAt (unitAddress + 3));
    }

    /** The byte at a unit address as a signed value. */
    int8_t signedByteAt (uint64_t unitAddress) const noexcept { return static_cast<int8_t> (byteAt (unitAddress)); }

    /** Copies count bytes starting at a unit address; bytes outside the image become 0. */
    void copyAt (uint64_t unitAddress, std::span<uint8_t> destination) const noexcept
    {
        for (std::size_t i = 0; i < destination.size(); ++i)
            destination[i] = byteAt (unitAddress + i);
    }

    std::size_t size() const noexcept { return bytes.size(); }
    std::span<const uint8_t> image() const noexcept { return bytes; }

private:
    // The byte delta places after an offset; nothing lies past the largest offset, so it must not wrap to 0.
    uint8_t byteAfter (uint64_t offset, uint64_t delta) const noexcept
    {
        return offset <= UINT64_MAX - delta ? byteAtOffset (offset + delta) : uint8_t { 0 };
    }

    std::span<const uint8_t> bytes;
};

/** The four bytes at a unit address as a big-endian value; bytes outside the image read as 0. */
inline uint32_t readRomLong (std::span<const uint8_t> programRom, uint32_t unitAddress) noexcept
{
    return RomReader (programRom).longAt (unitAddress);
}

} // namespace zarquin

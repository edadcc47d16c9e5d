/*
 * Builds ROM images in memory for tests and packs text into seven-bit characters. Every write to a
 * program image ends in write8, which checks the address and marks the byte, so the wider, text
 * and sound writers share its conflict check. Wave images carry no such marks, and a later write
 * there replaces an earlier one. The writers work byte by byte, so a program write that throws
 * midway leaves its earlier bytes in place.
 */
#include "support/SyntheticRom.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace zarquin::test
{

SyntheticProgramRom::SyntheticProgramRom()
    : bytes (programRomSize, 0), written (programRomSize, 0)
{
}

std::size_t SyntheticProgramRom::offsetOf (uint32_t unitAddress) const
{
    if (unitAddress < romBaseAddress || unitAddress - romBaseAddress >= bytes.size())
        throw std::out_of_range ("synthetic ROM: address outside the image: " + std::to_string (unitAddress));
    return unitAddress - romBaseAddress;
}

void SyntheticProgramRom::write8 (uint32_t unitAddress, uint8_t value)
{
    const auto offset = offsetOf (unitAddress);
    // The mark is needed because the image starts as zeros: a byte never written accepts a first
    // value, while a 0 written on purpose makes a later 5 throw.
    if (written[offset] != 0 && bytes[offset] != value)
        throw std::logic_error ("synthetic ROM: conflicting write at address " + std::to_string (unitAddress));
    bytes[offset] = value;
    written[offset] = 1;
}

void SyntheticProgramRom::write16 (uint32_t unitAddress, uint16_t value)
{
    write8 (unitAddress, static_cast<uint8_t> (value >> 8));
    write8 (unitAddress + 1, static_cast<uint8_t> (value));
}

void SyntheticProgramRom::write32 (uint32_t unitAddress, uint32_t value)
{
    // High half first, so 0x01020304 is stored as 01 02 03 04 at rising addresses.
    write16 (unitAddress, static_cast<uint16_t> (value >> 16));
    write16 (unitAddress + 2, static_cast<uint16_t> (value));
}

void SyntheticProgramRom::writeBytes (uint32_t unitAddress, std::span<const uint8_t> data)
{
    for (std::size_t i = 0; i < data.size(); ++i)
        write8 (unitAddress + static_cast<uint32_t> (i), data[i]);
}

void SyntheticProgramRom::writeText (uint32_t unitAddress, std::string_view text, bool terminate)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        write8 (unitAddress + static_cast<uint32_t> (i), static_cast<uint8_t> (text[i]));
    // The terminator claims its byte too: another text starting right behind this one conflicts
    // unless terminate is false.
    if (terminate)
        write8 (unitAddress + static_cast<uint32_t> (text.size()), 0);
}

void SyntheticProgramRom::writeFactorySound (int sound, const SoundRecord& record)
{
    if (sound < 0 || sound >= factorySoundCount)
        throw std::out_of_range ("synthetic ROM: factory sound number");
    // The address is worked out for each byte because a record is not stored as one consecutive
    // run.
    for (std::size_t j = 0; j < record.size(); ++j)
        write8 (factorySoundByteAddress (sound, static_cast<int> (j)), record[j]);
}

bool SyntheticProgramRom::isWritten (uint32_t unitAddress) const
{
    return written[offsetOf (unitAddress)] != 0;
}

std::vector<uint8_t> SyntheticProgramRom::upperHalf() const
{
    std::vector<uint8_t> half (bytes.size() / 2);
    // Image bytes 10 11 12 13 give 10 12 here and 11 13 in lowerHalf(), so both must keep the same
    // even and odd split.
    for (std::size_t i = 0; i < half.size(); ++i)
        half[i] = bytes[2 * i];
    return half;
}

std::vector<uint8_t> SyntheticProgramRom::lowerHalf() const
{
    std::vector<uint8_t> half (bytes.size() / 2);
    for (std::size_t i = 0; i < half.size(); ++i)
        half[i] = bytes[2 * i + 1];
    return half;
}

SyntheticWaveRom::SyntheticWaveRom() : bytes (size, 0) {}

void SyntheticWaveRom::writeSamples (std::size_t offset, std::span<const int8_t> samples)
{
    // Testing offset first keeps the subtraction from wrapping.
    if (offset > bytes.size() || samples.size() > bytes.size() - offset)
        throw std::out_of_range ("synthetic wave ROM: samples outside the image");
    for (std::size_t i = 0; i < samples.size(); ++i)
        bytes[offset + i] = static_cast<uint8_t> (samples[i]);
}

void SyntheticWaveRom::writeSine (std::size_t offset, std::size_t length, double periodSamples, double amplitude)
{
    if (offset > bytes.size() || length > bytes.size() - offset)
        throw std::out_of_range ("synthetic wave ROM: sine outside the image");
    for (std::size_t i = 0; i < length; ++i)
    {
        const double phase = 2.0 * std::numbers::pi * static_cast<double> (i) / periodSamples;
        // The rounded value has to fit a signed byte, which limits the amplitude to 127. At that
        // amplitude and a period of 64, sample 16 is 127 (0x7F) and sample 48 is -127, stored as
        // 0x81.
        bytes[offset + i] = static_cast<uint8_t> (static_cast<int8_t> (std::lround (amplitude * std::sin (phase))));
    }
}

void SyntheticWaveRom::writeRamp (std::size_t offset, std::size_t length)
{
    if (offset > bytes.size() || length > bytes.size() - offset)
        throw std::out_of_range ("synthetic wave ROM: ramp outside the image");
    // Counts from the start of the image, not of the stretch: a ramp at offset 0x105 begins with
    // 5, and adjoining ramps run on without a step.
    for (std::size_t i = 0; i < length; ++i)
        bytes[offset + i] = static_cast<uint8_t> ((offset + i) & 0xFF);
}

// The names follow each other without separator or padding, and only the last byte is filled up
// with zero bits: 3 characters make 21 bits, hence 3 bytes.
std::vector<uint8_t> packSevenBitCharacters (std::span<const std::string_view> names)
{
    std::vector<bool> bits;
    for (const auto name : names)
        for (const auto c : name)
            for (int b = 6; b >= 0; --b)
                bits.push_back (((static_cast<unsigned> (c) >> b) & 1u) != 0);

    std::vector<uint8_t> packed ((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            packed[i / 8] = static_cast<uint8_t> (packed[i / 8] | (0x80u >> (i % 8)));
    return packed;
}

void packSoundName (std::string_view name, uint8_t* nameBytes)
{
    // The bits below are only ever set, so old contents must be cleared first; the caller provides
    // room for 14 bytes.
    for (std::size_t i = 0; i < 14; ++i)
        nameBytes[i] = 0;
    // 112 bits, character i occupying bits 7i..7i+6 counted from the MSB of byte 0.
    for (std::size_t i = 0; i < 16; ++i)
    {
        // Short names are padded with spaces, and characters past the sixteenth are left out.
        const unsigned c = i < name.size() ? static_cast<unsigned char> (name[i]) & 0x7F : 0x20;
        for (int bit = 0; bit < 7; ++bit)
        {
            if ((c >> (6 - bit)) & 1)
            {
                // Character 1 starts at bit 7, the last bit of byte 0, and goes on in byte 1. For
                // 'A' (1000001) that sets 0x01 in byte 0 and, at position 13, 0x04 in byte 1.
                const std::size_t position = 7 * i + static_cast<std::size_t> (bit);
                nameBytes[position / 8] = static_cast<uint8_t> (nameBytes[position / 8] | (0x80 >> (position % 8)));
            }
        }
    }
}

} // namespace zarquin::test

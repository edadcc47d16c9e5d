/*
 * Decodes wave descriptors, finds the multisample zone for a pitch and converts a pitch to a
 * playback increment. The address selectMultisample() returns can be passed to descriptorAt().
 * Reads go through the RomReader or the accessors built on it, and no state changes.
 */
#include "engine/VoiceRomTables.h"

namespace zarquin
{

WaveDescriptor VoiceRomTables::descriptorAt (uint32_t address) const noexcept
{
    WaveDescriptor d;
    d.rootOffset = static_cast<int16_t> (rom.wordAt (address));
    // Bytes 2-3 serve twice: alone as the position scale, and below as the upper half of start.
    d.positionScale = static_cast<int16_t> (rom.wordAt (uint64_t { address } + 2));
    d.start = rom.longAt (uint64_t { address } + 2);
    d.loopStart = rom.longAt (uint64_t { address } + 6);
    d.loopEnd = rom.longAt (uint64_t { address } + 10);
    return d;
}

uint32_t VoiceRomTables::selectMultisample (int wave, int16_t pitch) const noexcept
{
    const uint64_t imageEnd = romBaseAddress + rom.size();
    // A negative pitch gives a negative note, which the first descriptor inside the image already
    // satisfies.
    const int topNeeded = pitch >> 8;
    uint64_t address = voiceRom::waveDescriptorsAddress
                     + rom.wordAt (voiceRom::waveOffsetsAddress + 2u * static_cast<uint32_t> (wave & 0x7F));
    uint64_t lastInside = address;

    // Bounded by the image: at most (image size / 14) descriptors are examined.
    while (address + voiceRom::waveDescriptorSize <= imageEnd)
    {
        if (rom.byteAt (address + 5) >= topNeeded)
            return static_cast<uint32_t> (address);
        lastInside = address;
        address += voiceRom::waveDescriptorSize;
    }
    return static_cast<uint32_t> (lastInside);
}

uint16_t VoiceRomTables::pitchToIncrement (int16_t pitch) const noexcept
{
    constexpr int octave = 3072;
    if (pitch >= 0)
    {
        const int c = pitch < 0x5400 ? pitch : 0x5400;
        const uint32_t entry = pitchEntry ((c % octave) >> 2);
        return static_cast<uint16_t> ((entry << (c / octave)) & 0xFFFF);
    }

    const int c = pitch > -0x4800 ? pitch : -0x4800;
    // Rounds the octave down so the index stays within 0-767: pitch -1 gives shift 1 and entry
    // 767, pitch -3072 shift 1 and entry 0.
    const int o = (3071 - c) / octave;
    const int index = (3071 - (3071 - c) % octave) >> 2;
    return static_cast<uint16_t> (pitchEntry (index) >> o);
}

} // namespace zarquin

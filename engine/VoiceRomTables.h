#pragma once

#include "engine/RomReader.h"

#include <cstdint>

namespace zarquin
{

/** Unit addresses of the program-ROM tables the voice engine reads. */
namespace voiceRom
{
    constexpr uint32_t envelopeRateTableAddress = 0xC0843E;  ///< 100 signed 16-bit rates
    constexpr uint32_t lfoRateTableAddress = 0xC08506;       ///< 16-bit phase increments
    constexpr uint32_t panTableAddress = 0xC085CE;           ///< 128 bytes
    constexpr uint32_t levelCurveAddress = 0xC0864E;         ///< 128 bytes
    constexpr uint32_t velocityCurvesAddress = 0xC086CE;     ///< 4 x 128 bytes
    constexpr uint32_t filterTableAddress = 0xC088CE;        ///< 2 x 1024 16-bit entries
    constexpr uint32_t pitchTableAddress = 0xC098CE;         ///< 768 16-bit entries, one octave
    constexpr uint32_t pitchModTableAddress = 0xC09ECE;      ///< 16-bit entries by amount magnitude 0-128
    constexpr uint32_t waveFlagTableAddress = 0xC0A196;      ///< indexed by descriptor byte 9
    constexpr uint32_t lfoWaveformsAddress = 0xC0A19E;       ///< 256 signed bytes per waveform
    constexpr uint32_t updateCountsAt21Address = 0xC1BBE2;   ///< 12 bytes
    constexpr uint32_t rampStepsAddress = 0xC1BBEE;          ///< 12 bytes
    constexpr uint32_t waveDescriptorsAddress = 0xC1C480;
    constexpr uint32_t waveWindowListAddress = 0xC1C490;
    constexpr uint32_t waveOffsetsAddress = 0xC1D7EA;        ///< 16-bit offsets from the descriptors

    constexpr uint32_t waveDescriptorSize = 14;
    constexpr int envelopeRateCount = 100;
    constexpr int pitchTableEntries = 768;
    constexpr int filterTableEntries = 1024;

    /** A wave-window list entry holding this value names no address. */
    constexpr uint32_t waveWindowNoAddress = 0x1DCAA07F;

    constexpr uint8_t waveFlagLoop = 0x08;
    constexpr uint8_t waveFlagBidirectional = 0x10;
    constexpr uint8_t waveFlagBackward = 0x40;
}

/** One 14-byte wave descriptor as read from the program ROM. */
struct WaveDescriptor
{
    int16_t rootOffset = 0;     ///< added to the voice's pitch (1/256 semitone)
    int16_t positionScale = 0;  ///< bytes 2-3, scales the wave-position modulation
    uint32_t start = 0;         ///< wave-generator address; its low byte is the zone's top note
    uint32_t loopStart = 0;     ///< its low byte indexes the wave flag table; bit 7 marks a position-modulated wave
    uint32_t loopEnd = 0;

    uint8_t flagIndex() const noexcept { return static_cast<uint8_t> (loopStart); }
    bool isPositionModulated() const noexcept { return (loopStart & 0x80) != 0; }
};

/**
    Bounded, typed access to the voice engine's program-ROM tables. Every read
    goes through the RomReader, so an index that runs past a table reads the
    bytes that follow it in the image (or 0 outside it), never memory outside.
*/
class VoiceRomTables
{
public:
    explicit VoiceRomTables (RomReader programRom) noexcept : rom (programRom) {}

    /** Envelope rate at an index clamped to 0-99. */
    int16_t envelopeRate (int index) const noexcept
    {
        const int i = index < 0 ? 0 : (index >= voiceRom::envelopeRateCount ? voiceRom::envelopeRateCount - 1 : index);
        return rateTableEntry (i);
    }

    /** Rate table entry at an unclamped index (glide, LFO fade-in, drum decay). */
    int16_t rateTableEntry (int64_t index) const noexcept { return signedWord (voiceRom::envelopeRateTableAddress, index); }

    uint16_t lfoRate (int64_t index) const noexcept { return word (voiceRom::lfoRateTableAddress, index); }
    uint8_t panLevel (int64_t index) const noexcept { return byte (voiceRom::panTableAddress, index); }
    uint8_t levelCurve (int64_t index) const noexcept { return byte (voiceRom::levelCurveAddress, index); }

    uint8_t velocityCurve (int curve, int velocity) const noexcept
    {
        return byte (voiceRom::velocityCurvesAddress, 128 * static_cast<int64_t> (curve & 3) + velocity);
    }

    uint16_t filterCoefficient (int64_t index) const noexcept { return word (voiceRom::filterTableAddress, index); }
    uint16_t pitchEntry (int64_t index) const noexcept { return word (voiceRom::pitchTableAddress, index); }
    uint16_t pitchModAmount (int magnitude) const noexcept { return word (voiceRom::pitchModTableAddress, magnitude); }
    uint8_t waveFlags (uint8_t index) const noexcept { return byte (voiceRom::waveFlagTableAddress, index); }

    int8_t lfoWaveform (int waveform, int index) const noexcept
    {
        return static_cast<int8_t> (byte (voiceRom::lfoWaveformsAddress, 256 * static_cast<int64_t> (waveform & 15) + (index & 0xFF)));
    }

    uint8_t updateCountAt21 (int step) const noexcept { return byte (voiceRom::updateCountsAt21Address, step); }
    uint8_t rampSteps (int step) const noexcept { return byte (voiceRom::rampStepsAddress, step); }

    /** The 14-byte descriptor at a unit address. */
    WaveDescriptor descriptorAt (uint32_t address) const noexcept;

    /**
        The descriptor of a wave's multisample zone for a pitch: the first of
        the wave's descriptors whose top note is at least pitch >> 8. The scan
        ends at the end of the image; with no match it gives the last
        descriptor that lies wholly inside it.
    */
    uint32_t selectMultisample (int wave, int16_t pitch) const noexcept;

    /** The 32-bit wave-window list entry n (n may be negative or run past the list). */
    uint32_t waveWindowEntry (int64_t n) const noexcept
    {
        return rom.longAt (static_cast<uint64_t> (clampAddress (voiceRom::waveWindowListAddress + voiceRom::waveDescriptorSize * n)));
    }

    /** Wave-generator increment for a pitch in 1/256 semitone: clamped to seven octaves up, six down. */
    uint16_t pitchToIncrement (int16_t pitch) const noexcept;

    const RomReader& reader() const noexcept { return rom; }

private:
    // Negative addresses read as 0 like any other address outside the image.
    static int64_t clampAddress (int64_t address) noexcept { return address < 0 ? 0 : address; }

    uint8_t byte (uint32_t table, int64_t index) const noexcept
    {
        return rom.byteAt (static_cast<uint64_t> (clampAddress (table + index)));
    }

    uint16_t word (uint32_t table, int64_t index) const noexcept
    {
        return rom.wordAt (static_cast<uint64_t> (clampAddress (table + 2 * index)));
    }

    int16_t signedWord (uint32_t table, int64_t index) const noexcept { return static_cast<int16_t> (word (table, index)); }

    RomReader rom;
};

} // namespace zarquin

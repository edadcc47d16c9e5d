/*
 * Fills the voice tables of a synthetic ROM and builds the sound and global records that tests
 * hand to the engine. The single-entry writers store at once and replace what is there, while
 * writeDefaults and writeDistinctTables fill only bytes not yet written. A test therefore writes
 * its special entries first and calls a table filler afterwards. The free functions at the end
 * touch no ROM; they return complete records by value.
 */
#include "support/VoiceRomFixture.h"

#include <cmath>

namespace zarquin::test
{

// Entries are two bytes each; a negative rate is stored as its two's complement bit pattern.
void VoiceRomFixture::writeRate (int index, int16_t rate)
{
    rom.write16 (voiceRom::envelopeRateTableAddress + 2u * static_cast<uint32_t> (index), static_cast<uint16_t> (rate));
}

// Curves follow one another in blocks of 128 bytes, so curve 2 at velocity 64 is byte 320. A
// velocity above 127 would land in the next curve.
void VoiceRomFixture::writeVelocityCurveEntry (int curve, int velocity, uint8_t value)
{
    rom.write8 (voiceRom::velocityCurvesAddress + static_cast<uint32_t> (128 * curve + velocity), value);
}

void VoiceRomFixture::writeWaveFlags (uint8_t index, uint8_t flags)
{
    rom.write8 (voiceRom::waveFlagTableAddress + index, flags);
}

void VoiceRomFixture::writeUpdateCountsAt21 (const std::array<uint8_t, 12>& counts)
{
    rom.writeBytes (voiceRom::updateCountsAt21Address, counts);
}

void VoiceRomFixture::writeRampSteps (const std::array<uint8_t, 12>& steps)
{
    rom.writeBytes (voiceRom::rampStepsAddress, steps);
}

// Packs the root offset at byte 0, the start at 2, the loop start at 6 and the loop end at 10, and
// returns the address of the descriptor written.
uint32_t VoiceRomFixture::writeDescriptor (int n, const DescriptorSpec& d)
{
    const uint32_t address = voiceRom::waveDescriptorsAddress + voiceRom::waveDescriptorSize * static_cast<uint32_t> (n);
    rom.write16 (address, static_cast<uint16_t> (d.rootOffset));
    rom.write32 (address + 2, d.start);
    rom.write32 (address + 6, d.loopStart);
    rom.write32 (address + 10, d.loopEnd);
    return address;
}

// The table holds a byte offset from the first descriptor, not an index: descriptor 100 is stored
// as 100 times the descriptor size. The product must fit 16 bits, or its upper part is lost.
void VoiceRomFixture::writeWaveOffset (int wave, int firstDescriptor)
{
    rom.write16 (voiceRom::waveOffsetsAddress + 2u * static_cast<uint32_t> (wave),
                 static_cast<uint16_t> (voiceRom::waveDescriptorSize * static_cast<uint32_t> (firstDescriptor)));
}

// Entries are a whole descriptor size apart although each write covers only four bytes.
void VoiceRomFixture::writeWaveWindowEntry (int n, uint32_t value)
{
    rom.write32 (voiceRom::waveWindowListAddress + voiceRom::waveDescriptorSize * static_cast<uint32_t> (n), value);
}

// An exponential curve with 768 steps to the octave, scaled so that 256 is unity: index 0 gives
// 256, 384 gives 362 and 768 gives 512.
uint16_t VoiceRomFixture::pitchTableEntry (int index) noexcept
{
    return static_cast<uint16_t> (std::lround (256.0 * std::exp2 (index / 768.0)));
}

// High byte first. Each byte is tested on its own, so a word of which a test wrote one half keeps
// that half and gets only the other filled in.
void VoiceRomFixture::writeWordIfFree (uint32_t address, uint16_t value)
{
    writeByteIfFree (address, static_cast<uint8_t> (value >> 8));
    writeByteIfFree (address + 1, static_cast<uint8_t> (value));
}

void VoiceRomFixture::writeByteIfFree (uint32_t address, uint8_t value)
{
    if (! rom.isWritten (address))
        rom.write8 (address, value);
}

// Gives plain, mostly linear or constant tables, for tests that don't depend on their exact shape.
void VoiceRomFixture::writeDefaults()
{
    using namespace voiceRom;
    for (uint32_t i = 0; i < envelopeRateCount; ++i)
        writeWordIfFree (envelopeRateTableAddress + 2 * i, static_cast<uint16_t> (defaultRate (static_cast<int> (i))));
    for (uint32_t i = 0; i < 128; ++i)
    {
        writeByteIfFree (panTableAddress + i, 128);
        writeByteIfFree (levelCurveAddress + i, static_cast<uint8_t> (2 * i));
        for (uint32_t c = 0; c < 4; ++c)
            writeByteIfFree (velocityCurvesAddress + 128 * c + i, static_cast<uint8_t> (i));
    }
    // The table is two runs of filterTableEntries words; the modulo makes the second a copy of the
    // first, so entry 5 of either run is 20.
    for (uint32_t i = 0; i < 2 * filterTableEntries; ++i)
        writeWordIfFree (filterTableAddress + 2 * i, static_cast<uint16_t> (4 * (i % filterTableEntries)));
    for (uint32_t i = 0; i < pitchTableEntries; ++i)
        writeWordIfFree (pitchTableAddress + 2 * i, pitchTableEntry (static_cast<int> (i)));
    for (uint32_t s = 0; s < 12; ++s)
    {
        // Entries 3, 7 and 11 get 1 and the rest get 2.
        writeByteIfFree (updateCountsAt21Address + s, static_cast<uint8_t> (s % 4 == 3 ? 1 : 2));
        writeByteIfFree (rampStepsAddress + s, 1);
    }
}

// Gives each table its own formula, so that a value read from a wrong table or entry is likely to
// change the result. It has to run before writeDefaults, because whichever writes a byte first
// decides it.
void VoiceRomFixture::writeDistinctTables()
{
    using namespace voiceRom;
    for (uint32_t i = 0; i < envelopeRateCount; ++i)
    {
        writeWordIfFree (envelopeRateTableAddress + 2 * i, static_cast<uint16_t> (211 + 53 * i));
        writeWordIfFree (lfoRateTableAddress + 2 * i, static_cast<uint16_t> (291 * (i + 1)));
    }
    for (uint32_t i = 0; i < 128; ++i)
    {
        // Integer division keeps this within a byte: 20 at entry 0, 21 at entry 1, 210 at entry
        // 127.
        writeByteIfFree (panTableAddress + i, static_cast<uint8_t> (20 + 3 * i / 2));
        // A bent curve that still fits a byte: 64 gives 64 + 32 = 96, and 127 gives 127 + 126 =
        // 253.
        writeByteIfFree (levelCurveAddress + i, static_cast<uint8_t> (i + i * i / 128));
        // As 5 and 128 share no factor, each curve takes every value 0..127 once; the 51 * c
        // shifts the curves against one another.
        for (uint32_t c = 0; c < 4; ++c)
            writeByteIfFree (velocityCurvesAddress + 128 * c + i, static_cast<uint8_t> ((5 * i + 51 * c) % 128));
    }
    for (uint32_t i = 0; i < filterTableEntries; ++i)
    {
        writeWordIfFree (filterTableAddress + 2 * i, static_cast<uint16_t> (3 * i + 7));
        // The second run differs from the first in slope and offset, so mixing up the two shows.
        writeWordIfFree (filterTableAddress + 2 * (filterTableEntries + i), static_cast<uint16_t> (2 * i + 1001));
    }
    for (uint32_t i = 0; i < pitchTableEntries; ++i)
        writeWordIfFree (pitchTableAddress + 2 * i, static_cast<uint16_t> (256 + (5 * i) % 256));
    // Includes entry 128, so there are 129 words, the last being 8197.
    for (uint32_t m = 0; m <= 128; ++m)
        writeWordIfFree (pitchModTableAddress + 2 * m, static_cast<uint16_t> (64 * m + 5));
    for (uint32_t w = 0; w < 16; ++w)
        for (uint32_t j = 0; j < 256; ++j)
            writeByteIfFree (lfoWaveformsAddress + 256 * w + j, static_cast<uint8_t> ((7 * j + 16 * w) % 256));
    // Everything else is taken by now, so this supplies just the update counts and ramp steps.
    writeDefaults();
}

// Builds a sound with one layer over the whole key range and no modulation; bytes not set here
// stay zero.
SoundRecord steadyLayerSound (int wave)
{
    SoundRecord r {};
    uint8_t* b = layerBlock (r, 0);
    // All four value pairs of an envelope are alike, filling the eight bytes from e.
    for (const int e : { layerByte::envelope1, layerByte::envelope2, layerByte::envelope3 })
    {
        for (int i = 0; i < 4; ++i)
        {
            b[e + 2 * i] = 127;
            b[e + 2 * i + 1] = 10;
        }
    }
    // Source number 15 means none, here and in the bytes below, so they can't simply be left at
    // zero.
    b[layerByte::modeAndSource] = 0xC0 | 15;           // filter mode 3, key mode 0, no pitch modulation
    b[layerByte::trackingAndCutoff] = 0x80 | 127;      // keyboard tracking, filter 1 cut-off 127
    b[layerByte::panAndFilterSource] = 15;             // pan 0, no filter modulation
    b[layerByte::filter2] = 127;
    b[layerByte::keyRangeFade] = 0x80;                 // hard key range
    b[layerByte::lowKey] = 0;
    b[layerByte::highKey] = 127;
    b[layerByte::level] = 127;
    b[layerByte::classAndOutput] = 15;                 // class 0, output pair 0, no level modulation
    b[layerByte::randomAndLfoSource] = 15;             // random period 0, no LFO depth source
    b[layerByte::waveNumber] = static_cast<uint8_t> (wave & 0x7F);
    b[layerByte::velocitySwitch] = 15;                 // always, no wave position source
    // One layer bit set and effect 0.
    r[soundRecord::flagsOffset] = 0x20;
    packSoundName ("TEST LAYER", r.data() + soundRecord::nameOffset);
    return r;
}

// Builds a drum kit whose first key map entry alone covers keys, from lowKey to highKey.
SoundRecord drumSound (int wave, int lowKey, int highKey)
{
    SoundRecord r {};
    for (std::size_t i = 0; i < soundRecord::keyMapEntryCount; ++i)
    {
        uint8_t* q = r.data() + 10 * i;
        q[5] = 127;      // low key above high key: covers nothing
        q[6] = 0;
    }
    // Entry 0 was blanked by the loop too, so it must be filled in after it.
    uint8_t* q = r.data();
    q[0] = 10;                                          // hold rate index
    q[1] = 10;                                          // decay rate index
    q[2] = static_cast<uint8_t> (wave & 0x7F);
    q[5] = static_cast<uint8_t> (lowKey);
    q[6] = static_cast<uint8_t> (highKey);
    q[7] = 0x20;
    q[8] = 127;
    r[soundRecord::flagsOffset] = 0;
    packSoundName ("TEST DRUMS", r.data() + soundRecord::nameOffset);
    return r;
}

// Builds a record whose blocks differ only in their channel.
std::array<uint8_t, VoiceEngine::globalRecordSize> defaultGlobalRecord (int midiMode)
{
    std::array<uint8_t, VoiceEngine::globalRecordSize> g {};
    g[0] = static_cast<uint8_t> (midiMode);
    g[1] = 0;
    g[2] = 1;
    g[3] = 1;
    g[4] = 0;
    g[5] = 0;
    g[6] = 2;
    g[7] = 1;
    g[8] = 1;
    g[9] = 1;
    g[10] = 0;
    g[11] = 1;
    g[12] = 1;
    for (int b = 0; b < VoiceEngine::blockCount; ++b)
    {
        // Block 1 gets channel 0, block 2 channel 1; block 0 wraps from -1 to 15.
        g[globalBlockByte (b, 0)] = static_cast<uint8_t> ((b - 1) & 15);
        g[globalBlockByte (b, 1)] = 0x40;               // status 0, pressure mode 1
        g[globalBlockByte (b, 2)] = 1;
        g[globalBlockByte (b, 3)] = 0;
        g[globalBlockByte (b, 4)] = 127;
        g[globalBlockByte (b, 5)] = 0;
        g[globalBlockByte (b, 6)] = 127;
        g[globalBlockByte (b, 7)] = 0;
        g[globalBlockByte (b, 8)] = 0;
        g[globalBlockByte (b, 9)] = 1;
    }
    return g;
}

} // namespace zarquin::test

/*
 * Turns a wave descriptor into the state a voice needs to begin reading sample memory. For layers,
 * the wave number selects one of four address rules, the results are masked to the start and loop
 * resolutions, and a sampled wave with a positive start offset is then moved to a quieter point
 * nearby. Drums use a shorter path with three rules and no search. Both paths fill a fresh
 * WaveStart, which the caller copies into a slot with applyTo. Addresses carry nine fraction bits,
 * so one sample is 512 units.
 */
#include "engine/WaveStart.h"

#include "engine/FixedPoint.h"

#include <cstdlib>

namespace zarquin
{

namespace
{
    // Loop bounds drop their low 5 bits, a resolution of 1/16 sample, while start addresses drop 8
    // bits and land on half samples.
    constexpr uint32_t loopBoundMask = 0x1FFFFFE0;
    constexpr uint32_t startAddressMask = 0x1FFFFF00;

    // Takes 64 bits so that sums and differences can go below zero or past the top before they are
    // wrapped to the address range.
    uint32_t addressOf (int64_t value) noexcept { return static_cast<uint32_t> (value) & WaveGenerator::addressMask; }

    int sampleAt (std::span<const int16_t> memory, uint32_t address) noexcept
    {
        const std::size_t index = (address & WaveGenerator::addressMask) >> 9;
        return index < memory.size() ? memory[index] : 0;
    }
}

// Overwrites all three flags, each stored as exactly 0 or 1 whichever bit it came from.
void WaveStart::takeFlags (uint8_t flags) noexcept
{
    loopEnabled = (flags & voiceRom::waveFlagLoop) != 0 ? 1 : 0;
    bidirectional = (flags & voiceRom::waveFlagBidirectional) != 0 ? 1 : 0;
    backward = (flags & voiceRom::waveFlagBackward) != 0 ? 1 : 0;
}

uint32_t WaveStart::findQuietStart (std::span<const int16_t> memory, uint32_t address, int startOffset, uint32_t lowest,
                                    uint32_t highest) noexcept
{
    // A start whose sample is already below this magnitude is returned as it came, with its low
    // bits kept.
    constexpr int quiet = 2048;
    uint32_t position = address & ~uint32_t { 0xFF };
    int sample = sampleAt (memory, position);
    if (std::abs (sample) < quiet)
        return address;

    // The probes move by 128, 64, 32 and so on down to 1 sample. Beyond 16384 the doubled offset
    // in forLayer has hit its ceiling, so the first probe goes back instead of forward.
    int32_t step = startOffset <= 16384 ? 0x10000 : -0x10000;
    uint32_t best = position;
    int bestMagnitude = std::abs (sample);
    bool negative = sample < 0;

    for (int probe = 0; probe < 8; ++probe)
    {
        const uint32_t next = addressOf (static_cast<int64_t> (position) + step);
        sample = sampleAt (memory, next);
        if (std::abs (sample) < bestMagnitude)
        {
            best = next;
            bestMagnitude = std::abs (sample);
        }
        position = next;
        // Halve every step and turn back once the sign has flipped, closing in on the crossing.
        step /= 2;
        // The comparison is with the previous probe, not the starting sample: from 8000, a probe
        // at +128 samples reading -3000 makes the next one go back 64.
        if ((sample < 0) != negative)
            step = -step;
        negative = sample < 0;
        // This probe is already held in best, since the earlier minimum was at least 2048.
        if (std::abs (sample) < quiet)
            break;
    }

    if (best < lowest)
        best = lowest;
    else if (best > highest)
        best = highest;
    return best;
}

WaveStart WaveStart::forLayer (const VoiceRomTables& tables, const WaveDescriptor& d, const VoiceParams& p, int velocity,
                               std::span<const int16_t> sampleMemory) noexcept
{
    WaveStart w;
    const int wave = p.waveNumber;
    uint32_t address = d.start;
    uint32_t loopStart = d.loopStart;
    uint32_t loopEnd = d.loopEnd;
    int startOffset = 0;

    if (wave <= 83)
    {
        // Position 64 without modulation gives 8192. Zero or a negative result leaves the start at
        // the end the wave plays from.
        startOffset = sext16 (p.wavePosition * 128 + velocity * p.wavePosModAmount);
        int64_t offset = 0;
        if (startOffset >= 1)
        {
            // Length is counted in units of two samples, and a doubled offset of 32768 would span
            // it all. For 1000 samples and an offset of 8192, 500 * 16384 >> 5 is 256000, or 500
            // samples.
            const int lengthUnits = sext16 ((d.loopEnd - d.start) >> 10);
            const int doubled = 2 * startOffset < 0x7FFF ? 2 * startOffset : 0x7FFF;
            offset = (static_cast<int64_t> (lengthUnits) * doubled) >> 5;
        }
        if (p.reverse != 0)
        {
            int64_t a = static_cast<int64_t> (d.loopEnd) - offset;
            if (a < static_cast<int64_t> (d.start))
                a = static_cast<int64_t> (d.start) + 400;
            address = addressOf (a);
            // Reversed layers ignore the ROM flags and run once, with the wave's start as lower
            // bound.
            w.backward = 1;
            w.loopEnabled = 0;
            w.bidirectional = 0;
            loopStart = d.start;
        }
        else
        {
            int64_t a = static_cast<int64_t> (d.start) + offset;
            if (a > static_cast<int64_t> (d.loopEnd))
                a = static_cast<int64_t> (d.loopEnd) - 100;
            address = addressOf (a);
            w.takeFlags (tables.waveFlags (d.flagIndex()));
        }
    }
    else if (wave <= 110)
    {
        address = wholeSample (d.start);
        w.takeFlags (tables.waveFlags (d.flagIndex()));
    }
    else if (wave <= 119)
    {
        // The descriptor's addresses still pass through the masks below, but positionScanned marks
        // the start as provisional.
        w.positionScanned = true;
        w.loopEnabled = 1;
        w.bidirectional = 0;
        w.backward = 0;
    }
    else
    {
        const int position = p.wavePosition;
        const int endIndex = position + p.wavePosModAmount < 250 ? position + p.wavePosModAmount : 250;
        int64_t startEntry = position;
        int64_t endEntry = endIndex;
        uint32_t windowStart = tables.waveWindowEntry (startEntry);
        if (windowStart == voiceRom::waveWindowNoAddress)
        {
            // Moving the start up may land it on the end entry, so the end moves too: with
            // position 10, end 11 and no address at 10, the window becomes 11 to 12.
            ++startEntry;
            windowStart = tables.waveWindowEntry (startEntry);
            if (endEntry == startEntry)
                ++endEntry;
        }
        uint32_t windowEnd = tables.waveWindowEntry (endEntry);
        if (windowEnd == voiceRom::waveWindowNoAddress)
            windowEnd = tables.waveWindowEntry (endEntry + 1);

        w.loopEnabled = 1;
        w.bidirectional = 0;
        loopEnd = windowEnd;
        if (p.reverse != 0)
        {
            address = windowEnd;
            // Backward playback begins at the window's end, and its lower bound sits four samples
            // above the window's start.
            loopStart = windowStart + 2048;
            w.backward = 1;
        }
        else
        {
            address = windowStart;
            loopStart = windowStart;
            w.backward = 0;
        }
    }

    w.loopEnd = loopEnd & loopBoundMask;
    w.loopStart = loopStart & loopBoundMask;
    w.address = address & startAddressMask;

    // Runs after masking, so the search begins from the final address. Waves starting at their
    // natural beginning or end are left alone.
    if (wave <= 83 && startOffset >= 1)
        w.address = findQuietStart (sampleMemory, w.address, startOffset, d.start, d.loopEnd);
    return w;
}

WaveStart WaveStart::forDrum (const VoiceRomTables& tables, const WaveDescriptor& d, const KeyMapEntry& entry) noexcept
{
    WaveStart w;
    w.loopEnd = addressOf (d.loopEnd);
    // Tested before reverse, so the reverse setting has no effect on drum waves from 84 up.
    if (entry.waveNumber >= 84)
    {
        w.address = addressOf (wholeSample (d.start));
        w.loopStart = addressOf (d.loopStart);
        w.takeFlags (tables.waveFlags (d.flagIndex()));
    }
    else if (entry.reverse != 0)
    {
        w.address = addressOf (d.loopEnd);
        w.loopStart = addressOf (d.start);
        w.backward = 1;
        w.loopEnabled = 0;
        w.bidirectional = 0;
    }
    else
    {
        w.address = addressOf (d.start);
        w.loopStart = addressOf (d.loopStart);
        w.takeFlags (tables.waveFlags (d.flagIndex()));
    }
    return w;
}

} // namespace zarquin

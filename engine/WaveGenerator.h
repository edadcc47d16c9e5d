#pragma once

#include "engine/FixedPoint.h"
#include "engine/SimdDispatch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zarquin
{

/** Register set of one wave-generator voice slot. Addresses: bits 9..28 word index, bits 0..8 fraction. */
struct VoiceRegisters
{
    uint32_t address = 0;
    uint32_t increment = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint8_t loopEnabled = 0;
    uint8_t bidirectional = 0;
    uint8_t backward = 0;
    uint8_t stopped = 1;        ///< set by the generator when a non-looping voice passes its bound
    uint8_t halted = 1;         ///< set by the voice engine to keep a slot silent
    uint16_t k1 = 0;            ///< stages 1, 2 (and 3 in modes 1, 3), 12 bits used
    uint16_t k2 = 0;            ///< stage 4 (and 3 in modes 0, 2), 12 bits used
    uint8_t filterMode = 0;     ///< 0..3
    int32_t stage1 = 0;
    int32_t stage2 = 0;
    int32_t stage3 = 0;
    int32_t stage4 = 0;
    uint8_t outputPair = 0;     ///< 0..3, the stereo sum the voice is added to
    uint8_t volumeLeft = 128;   ///< index into volumeCurve
    uint8_t volumeRight = 128;

    bool isRendered() const noexcept { return (stopped | halted) == 0; }

    bool operator== (const VoiceRegisters&) const = default;
};

/**
    The unit's sample-playback chip: 128 register slots that read 16-bit
    sample memory, interpolate, filter through four stages and add into one
    of four stereo sums. Driven entirely by register values; audio thread only.
*/
class WaveGenerator
{
public:
    static constexpr int slotCount = 128;
    static constexpr uint32_t addressMask = 0x1FFFFFFF;
    static constexpr uint32_t wordIndexMask = 0xFFFFF;

    /** Longest stretch renderStretch() renders; control ticks fall every 29 or 30 samples. */
    static constexpr int maxStretch = 32;

    /** The four stereo sums of each sample of a stretch: [outputPair][sample][0 left, 1 right]. */
    using StretchSums = std::array<std::array<std::array<int32_t, 2>, maxStretch>, 4>;

    /** Floating-point style volume code: 4-bit exponent (high nibble), 4-bit mantissa. */
    static constexpr std::array<int32_t, 256> volumeCurve = []
    {
        std::array<int32_t, 256> curve {};
        for (int i = 0; i < 256; ++i)
            curve[static_cast<std::size_t> (i)] = ((16 + (i % 16)) << (i / 16)) >> 5;
        return curve;
    }();

    /** The sample memory must outlive the generator. */
    explicit WaveGenerator (std::span<const int16_t> sampleMemory) noexcept : memory (sampleMemory) {}

    /**
        Advances one voice by one engine sample and adds it into sum[0] (left)
        and sum[1] (right). Any register values are accepted; the sums wrap at
        32 bits. Inline because the engine calls it for every voice and sample.
    */
    void renderVoice (VoiceRegisters& voice, int32_t sum[2]) const noexcept;

    /**
        Renders every slot below activeVoiceCount that is neither stopped nor
        halted for `length` samples (at most maxStretch), adding sample k of
        each voice into sums[outputPair & 3][k]; a voice that stops is rendered
        up to and including the sample in which it stops. The same as calling
        renderVoice() voice by voice and sample by sample, on either path: the
        AVX2 path renders eight voices at once wherever fitsLanes() allows and
        the rest with the scalar code. Without a path given, SimdDispatch
        chooses it; the AVX2 path falls back to the scalar code on a CPU
        without AVX2.
    */
    void renderStretch (StretchSums& sums, int length) noexcept { renderStretch (sums, length, SimdDispatch::activePath()); }
    void renderStretch (StretchSums& sums, int length, SimdPath path) noexcept;

    /**
        Whether a whole stretch of this voice can run in the AVX2 path's 32-bit
        lanes with results identical to renderVoice(): stages 1 and 2 within
        16 bits, |stage 3| <= 2^17, |stage 4| <= 2^18 and loop bounds below
        2^31. Every state the voice engine sets up and the generator then
        reaches passes; any other state is rendered by the scalar code.
    */
    static bool fitsLanes (const VoiceRegisters& voice) noexcept
    {
        // value lies in [-low, span - low] exactly when value + low, taken unsigned, is at most span.
        const auto within = [] (int32_t value, uint32_t low, uint32_t span)
        { return static_cast<uint32_t> (value) + low <= span; };
        return within (voice.stage1, 0x8000, 0xFFFF) && within (voice.stage2, 0x8000, 0xFFFF)
            && within (voice.stage3, 1u << 17, 2u << 17) && within (voice.stage4, 1u << 18, 2u << 18)
            && ((voice.loopStart | voice.loopEnd) >> 31) == 0;
    }

    std::array<VoiceRegisters, slotCount> slots {};

    /** Slots below this count are rendered; equals the voice engine's polyphony. */
    int32_t activeVoiceCount = 32;

    std::span<const int16_t> sampleMemory() const noexcept { return memory; }

private:
    int32_t wordAt (uint32_t index) const noexcept
    {
        return index < memory.size() ? memory[index] : 0;
    }

    // Step 8 once the bound is passed: stop, jump or reflect. Rare, so kept out of the inline path.
    static void passBound (VoiceRegisters& voice, uint32_t next) noexcept;

    using PairSums = StretchSums::value_type;

    // One voice through a stretch in a local copy of its registers, as renderStretch() defines it.
    void renderVoiceStretch (VoiceRegisters& slot, PairSums& sums, int length) const noexcept;

    void renderStretchScalar (StretchSums& sums, int length) noexcept;
    void renderStretchAvx2 (StretchSums& sums, int length) noexcept;

    // The AVX2 kernels (WaveGeneratorAvx2.cpp), compiled for AVX2 function by function.
    struct Lanes;

    std::span<const int16_t> memory;
};

inline void WaveGenerator::renderVoice (VoiceRegisters& v, int32_t sum[2]) const noexcept
{
    const uint32_t address = v.address;
    const uint32_t index = address >> 9;
    const int32_t f = static_cast<int32_t> (address & 0x1FF);
    const int32_t s0 = wordAt (index);
    const int32_t s1 = wordAt ((index + 1) & wordIndexMask);
    // (512 - f) s0 + f s1 with one product; |f (s1 - s0)| < 2^25, so it fits.
    const int32_t x = (s0 * 512 + f * (s1 - s0)) >> 9;

    // Only 12 bits of each coefficient reach the chip, which also keeps every stage stable.
    const int64_t k1 = v.k1 & 0xFFF;
    const int64_t k2 = v.k2 & 0xFFF;

    // A low-pass step lands between the old value and its input, so it always fits 32 bits.
    const int64_t old1 = v.stage1;
    const int64_t old2 = v.stage2;
    const auto stage1 = static_cast<int32_t> (old1 + mulShiftTowardZero<12> (x - old1, k1));
    const int64_t d = mulShiftTowardZero<12> (stage1 - old2, k1);
    const auto stage2 = static_cast<int32_t> (old2 + d);
    v.stage1 = stage1;
    v.stage2 = stage2;

    const uint32_t mode = v.filterMode & 3u;
    const int64_t old3 = v.stage3;
    const int64_t old4 = v.stage4;
    const int32_t stage3 = sext32 (mode == 0 ? d + halveTowardZero (old3) + mulShiftTowardZero<13> (old3, k2)
                                             : old3 + mulShiftTowardZero<12> (stage2 - old3, mode == 2 ? k2 : k1));
    const int32_t stage4 = sext32 (mode < 2 ? (stage3 - old3) + halveTowardZero (old4) + mulShiftTowardZero<13> (old4, k2)
                                            : old4 + mulShiftTowardZero<12> (stage3 - old4, k2));
    v.stage3 = stage3;
    v.stage4 = stage4;

    sum[0] = sext32 (sum[0] + ((int64_t { stage4 } * volumeCurve[v.volumeLeft]) >> 11));
    sum[1] = sext32 (sum[1] + ((int64_t { stage4 } * volumeCurve[v.volumeRight]) >> 11));

    const bool backward = v.backward != 0;
    const uint32_t next = (backward ? address - v.increment : address + v.increment) & addressMask;
    const bool passed = backward ? next < v.loopStart : next > v.loopEnd;
    if (passed) [[unlikely]]
        passBound (v, next);
    else
        v.address = next;
}

} // namespace zarquin

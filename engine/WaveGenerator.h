#pragma once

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

    /** Floating-point style volume code: 4-bit exponent (high nibble), 4-bit mantissa. */
    static const std::array<int32_t, 256> volumeCurve;

    /** The sample memory must outlive the generator. */
    explicit WaveGenerator (std::span<const int16_t> sampleMemory) noexcept : memory (sampleMemory) {}

    /** Advances one voice by one engine sample and adds it into sum[0] (left) and sum[1] (right). */
    void renderVoice (VoiceRegisters& voice, int32_t sum[2]) const noexcept;

    std::array<VoiceRegisters, slotCount> slots {};

    /** Slots below this count are rendered; equals the voice engine's polyphony. */
    int32_t activeVoiceCount = 32;

    std::span<const int16_t> sampleMemory() const noexcept { return memory; }

private:
    int32_t wordAt (uint32_t index) const noexcept
    {
        return index < memory.size() ? memory[index] : 0;
    }

    std::span<const int16_t> memory;
};

} // namespace zarquin

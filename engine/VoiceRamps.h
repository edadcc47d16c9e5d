#pragma once

#include "engine/FixedPoint.h"
#include "engine/WaveGenerator.h"

#include <cstdint>

namespace zarquin
{

/**
    A voice's four register ramps: the left and right volume (the register
    value x 256) and the two filter coefficients (x 16), each moved by its own
    step. A voice update aims them at new targets; the ramp sub-steps of the
    control ticks in between carry them there, the volumes in sixteen
    sub-steps, the filters in four (they move on every fourth sub-step only).
*/
struct VoiceRamps
{
    uint16_t volumeLeft = 0;
    uint16_t volumeRight = 0;
    uint16_t filter1 = 0;
    uint16_t filter2 = 0;
    int16_t volumeLeftStep = 0;
    int16_t volumeRightStep = 0;
    int16_t filter1Step = 0;
    int16_t filter2Step = 0;
    uint16_t filter1Target = 0;
    uint16_t filter2Target = 0;

    /** Values and steps 0; the targets stay. */
    void silence() noexcept
    {
        volumeLeft = volumeRight = filter1 = filter2 = 0;
        volumeLeftStep = volumeRightStep = filter1Step = filter2Step = 0;
    }

    /** Whether either volume is above the level at which a new start has to wait for the old sound to fade. */
    bool audible() const noexcept { return volumeLeft > 0x9600 || volumeRight > 0x9600; }

    /**
        Holds an audible voice for a start that has to wait: the volumes and
        filter 1 stop, a bright filter 2 closes, filter 1 is limited to 0x2000.
        Returns a quarter of what filter 1 lost.
    */
    int holdForPendingStart() noexcept
    {
        volumeLeftStep = volumeRightStep = 0;
        filter1Step = 0;
        if (filter2 > 0xE000)
            filter2Step = -2048;
        int cut = 0;
        if (filter1 > 0x2000)
        {
            cut = filter1 - 0x2000;
            filter1 = 0x2000;
        }
        return cut / 4;
    }

    /** Takes volume targets at once, without a ramp. */
    void setVolumes (uint16_t left, uint16_t right) noexcept
    {
        volumeLeft = left;
        volumeRight = right;
        volumeLeftStep = volumeRightStep = 0;
    }

    /** Takes filter targets at once, without a ramp. */
    void setFilters (uint16_t first, uint16_t second) noexcept
    {
        filter1Target = filter1 = first;
        filter2Target = filter2 = second;
        filter1Step = filter2Step = 0;
    }

    /** New volume targets, reached in sixteen sub-steps. */
    void aimVolumes (uint16_t left, uint16_t right) noexcept
    {
        volumeLeftStep = sext16 ((left - volumeLeft) >> 4);
        volumeRightStep = sext16 ((right - volumeRight) >> 4);
    }

    /** New filter targets: each ramp starts again from its last target and reaches the new one in four filter sub-steps. */
    void aimFilters (uint16_t first, uint16_t second) noexcept
    {
        filter1 = filter1Target;
        filter1Step = sext16 ((first - filter1Target) >> 2);
        filter1Target = first;
        filter2 = filter2Target;
        filter2Step = sext16 ((second - filter2Target) >> 2);
        filter2Target = second;
    }

    /**
        One ramp sub-step, written to the slot: the volumes always, the filters
        when filterStep. A drum voice's left volume also takes the carry out of
        its right volume's sum, as the firmware's 32-bit add does.
    */
    void step (VoiceRegisters& slot, bool filterStep, bool drum) noexcept
    {
        if (drum && static_cast<uint32_t> (volumeRight) + static_cast<uint16_t> (volumeRightStep) > 0xFFFF)
            volumeLeft = low16 (volumeLeft + 1);
        volumeLeft = low16 (volumeLeft + volumeLeftStep);
        volumeRight = low16 (volumeRight + volumeRightStep);
        slot.volumeLeft = static_cast<uint8_t> (volumeLeft >> 8);
        slot.volumeRight = static_cast<uint8_t> (volumeRight >> 8);
        if (filterStep)
        {
            filter1 = low16 (filter1 + filter1Step);
            filter2 = low16 (filter2 + filter2Step);
            slot.k1 = static_cast<uint16_t> (filter1 >> 4);
            slot.k2 = static_cast<uint16_t> (filter2 >> 4);
        }
    }

    /** The slot's coefficients and volumes from the ramps' values. */
    void writeTo (VoiceRegisters& slot) const noexcept
    {
        slot.k1 = static_cast<uint16_t> (filter1 >> 4);
        slot.k2 = static_cast<uint16_t> (filter2 >> 4);
        slot.volumeLeft = static_cast<uint8_t> (volumeLeft >> 8);
        slot.volumeRight = static_cast<uint8_t> (volumeRight >> 8);
    }
};

} // namespace zarquin

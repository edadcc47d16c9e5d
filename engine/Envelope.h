#pragma once

#include "engine/DecodedSound.h"
#include "engine/FixedPoint.h"
#include "engine/VoiceRomTables.h"

#include <cstdint>

namespace zarquin
{

/**
    One of a voice's three envelopes (pitch, filter, amplitude). The level
    and the target are 16.16 fixed point (high half 0-32512); each update adds
    a fixed step, so a segment takes about 32768 / rate updates whatever its
    distance. Segments run 0/1 (attack) -> 2 -> 3 -> 4 (sustain) or 5
    (release) -> 6 (finished); a drum voice's runs 7 (hold) -> 5 (decay).
*/
struct Envelope
{
    static constexpr uint8_t sustainSegment = 4;
    static constexpr uint8_t releaseSegment = 5;
    static constexpr uint8_t finishedSegment = 6;
    static constexpr uint8_t holdSegment = 7;

    /** What the end of a segment leads to. */
    enum class SegmentEnd : uint8_t
    {
        runsOn,     ///< the next segment has started
        finished,   ///< the envelope is done (an amplitude envelope frees its voice)
        looped,     ///< the attack starts again (an amplitude envelope restarts its wave)
    };

    uint8_t segment = finishedSegment;
    int32_t level = 0;
    int32_t target = 0;
    int32_t step = 0;           ///< added per update
    uint8_t falling = 0;
    int16_t levelScale = 0;     ///< 0-256 from velocity
    int16_t rateOffset = 0;     ///< from rate key scaling
    int16_t secondAttackRate = 0;

    int32_t currentLevel() const noexcept { return level >> 16; }

    /** Aims at a level at a rate index (clamped to 0-99); returns whether the envelope falls. */
    bool setTarget (const VoiceRomTables& tables, int32_t newLevel, int rateIndex) noexcept;

    /** One update: the level moves by its step; true when the segment has ended (4 and 6 never end). */
    bool update() noexcept
    {
        if (segment == sustainSegment || segment == finishedSegment)
            return false;
        level = sext32 (static_cast<int64_t> (level) + step);
        const int32_t difference = sext32 (static_cast<int64_t> (level) - target);
        return falling != 0 ? difference < 0 : difference >= 0;
    }

    /** Starts a layer's envelope for a note: level scale, first level, key scaling, then the attack. */
    void start (const VoiceRomTables& tables, const EnvelopeParams& e, int velocity, int soundingKey, bool amplitude) noexcept;

    /** The attack from the current level; an amplitude envelope with a long rise splits it in two. */
    void startAttack (const VoiceRomTables& tables, const EnvelopeParams& e, int velocity, bool amplitude) noexcept;

    /**
        The end of a layer envelope's segment: the level takes the target and the
        next segment starts. releaseOffset is the track's CC 72 offset.
    */
    SegmentEnd advance (const VoiceRomTables& tables, const EnvelopeParams& e, int releaseOffset, int velocity,
                        bool amplitude) noexcept;

    /** Sends the envelope to 0 at a rate index (segment 5). */
    void release (const VoiceRomTables& tables, int rateIndex) noexcept
    {
        setTarget (tables, 0, rateIndex);
        segment = releaseSegment;
    }

    /** A release that counts as falling whatever the level: how a voice is cut. */
    void cut (const VoiceRomTables& tables, int rateIndex) noexcept
    {
        release (tables, rateIndex);
        falling = 1;
    }

    /** A drum voice's envelope: starts at the hold level and holds (segment 7). */
    void startHold (const VoiceRomTables& tables, int32_t holdLevel, int holdRate) noexcept;

    /** A drum voice's decay from the hold; returns whether the level is already below 256 (finished). */
    bool startDecay (const VoiceRomTables& tables, int decayRate) noexcept;

    /** 0-256 from a sensitivity (0-15) and a velocity curve value: 256 at sensitivity 0. */
    static int16_t levelScaleFor (int sensitivity, int curveValue) noexcept;

    /** The release rate index: signed rate 4 plus the track's CC 72 offset; a sum outside -128..127 gives 99. */
    static int releaseRate (const EnvelopeParams& e, int releaseOffset) noexcept;
};

} // namespace zarquin

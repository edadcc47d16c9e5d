/*
 * Runs a voice envelope as a chain of timed linear ramps. start works out the velocity scale and
 * key offset and enters the attack; update then moves the level until it reports a segment's end,
 * and advance picks the next one. Later segments reuse levelScale and rateOffset, so start must
 * come first. Drum voices use startHold and startDecay instead.
 */
#include "engine/Envelope.h"

namespace zarquin
{

bool Envelope::setTarget (const VoiceRomTables& tables, int32_t newLevel, int rateIndex) noexcept
{
    const int32_t rate = tables.envelopeRate (rateIndex);
    target = shiftLeft (newLevel, 16);
    const int32_t d = sext16 (newLevel - (level >> 16));
    const uint32_t whole = static_cast<uint32_t> (level) & 0xFFFF0000u;
    // An unchanged level still has to last a full segment: only the fraction runs down from
    // 0x7FFF, about 32768 / rate updates, while the high half stays put.
    if (d == 0)
    {
        step = -rate;
        level = static_cast<int32_t> (whole | 0x7FFFu);
    }
    else
    {
        step = sext32 (static_cast<int64_t> (rate) * d * 2);
        level = static_cast<int32_t> (whole);
    }
    falling = step <= 0 ? 1 : 0;
    return falling != 0;
}

int16_t Envelope::levelScaleFor (int sensitivity, int curveValue) noexcept
{
    // Sensitivity 15 gives weight 127; with a curve value of 0 the distance is 128, so the scale
    // is (16384 - 16256) >> 6 = 2.
    const int weight = (sensitivity << 3) | (sensitivity >> 1);
    const int distance = (128 - curveValue) & 0xFF;
    return static_cast<int16_t> (sext16 (0x4000 - weight * distance) >> 6);
}

int Envelope::releaseRate (const EnvelopeParams& e, int releaseOffset) noexcept
{
    const int sum = static_cast<int8_t> (e.rate[3]) + releaseOffset;
    // This test comes before the clamp to 0, so a sum of -130 gives 99 while -5 gives 0.
    if (sum < -128 || sum > 127)
        return 99;
    return sum < 0 ? 0 : sum;
}

void Envelope::start (const VoiceRomTables& tables, const EnvelopeParams& e, int velocity, int soundingKey, bool amplitude) noexcept
{
    levelScale = levelScaleFor (e.levelVelocitySensitivity, tables.velocityCurve (e.velocityCurve, velocity));
    const uint32_t fraction = static_cast<uint32_t> (level) & 0xFFFFu;
    level = static_cast<int32_t> (static_cast<uint32_t> (shiftLeft (e.level[0] * levelScale, 16)) | fraction);
    // Key 64 is neutral. Key 76 with scaling 7 gives 1512 >> 6 = 23, so segments 2 and 3 run at a
    // rate index 23 lower.
    rateOffset = static_cast<int16_t> (-(sext16 (e.rateKeyScaling * (soundingKey * 18 - 1152)) >> 6));
    startAttack (tables, e, velocity, amplitude);
}

void Envelope::startAttack (const VoiceRomTables& tables, const EnvelopeParams& e, int velocity, bool amplitude) noexcept
{
    const int32_t attackTarget = e.level[1] * levelScale;
    const int t = e.rate1VelocitySensitivity;
    const int rate = sext16 ((e.rate[0] & 0x7F) - (((t | (t << 3)) * velocity) >> 7));

    // A target of 20000 from 0 at rate 60 goes to 14880 first, then to 20000, both legs at rate
    // 50.
    if (amplitude && attackTarget - currentLevel() > 0x3000 && rate > 20)
    {
        secondAttackRate = static_cast<int16_t> (rate - 10);
        const int32_t first = attackTarget - 5120;
        setTarget (tables, first, first < 0 ? -1 : rate - 10);
        segment = 1;
    }
    else
    {
        setTarget (tables, attackTarget, rate);
        segment = 0;
    }
}

Envelope::SegmentEnd Envelope::advance (const VoiceRomTables& tables, const EnvelopeParams& e, int releaseOffset, int velocity,
                                        bool amplitude) noexcept
{
    // Drops any overshoot, so the next ramp is measured from the exact level.
    level = target;

    switch (segment)
    {
        case 0:
            setTarget (tables, e.level[2] * levelScale, (e.rate[1] & 0x7F) + rateOffset);
            segment = 2;
            return SegmentEnd::runsOn;
        case 1:
            // The level now sits 5120 below the attack target, so adding 5120 restores it.
            setTarget (tables, currentLevel() + 5120, secondAttackRate);
            segment = 0;
            return SegmentEnd::runsOn;
        case 2:
            setTarget (tables, e.level[3] * levelScale, (e.rate[2] & 0x7F) + rateOffset);
            segment = 3;
            return SegmentEnd::runsOn;
        case 3:
            // Bit 0 wins over bit 1. Releasing leaves the high half unchanged, so the test below
            // sees the level the release starts from.
            if ((e.endMode & 1) != 0)
            {
                release (tables, releaseRate (e, releaseOffset));
                return currentLevel() < 256 ? SegmentEnd::finished : SegmentEnd::runsOn;
            }
            if ((e.endMode & 2) != 0)
            {
                startAttack (tables, e, velocity, amplitude);
                return SegmentEnd::looped;
            }
            step = 0;
            falling = 1;
            segment = sustainSegment;
            return currentLevel() < 256 ? SegmentEnd::finished : SegmentEnd::runsOn;
        case releaseSegment:
            // Parked at the target: a finished pitch or filter envelope must not keep drifting.
            step = 0;
            segment = finishedSegment;
            return SegmentEnd::finished;
        default:
            return SegmentEnd::runsOn;
    }
}

void Envelope::startHold (const VoiceRomTables& tables, int32_t holdLevel, int holdRate) noexcept
{
    // Level and target must match here, so that setTarget makes a timed hold.
    level = shiftLeft (holdLevel, 16);
    setTarget (tables, holdLevel, holdRate);
    segment = holdSegment;
}

bool Envelope::startDecay (const VoiceRomTables& tables, int decayRate) noexcept
{
    target = 0;
    level = static_cast<int32_t> (static_cast<uint32_t> (level) & 0xFFFF0000u);
    segment = releaseSegment;
    // 65024 is twice the full level 32512, so the slope ignores the current level: a decay from
    // half level takes half as long.
    step = sext32 (-(static_cast<int64_t> (tables.rateTableEntry (decayRate)) * 65024));
    falling = 1;
    return currentLevel() < 256;
}

} // namespace zarquin

/*
 * Turns a voice's state and its blocks' controllers into the targets that the ramps move towards.
 * updatePressure and takeCc71Of have to run first, because source reads what they leave behind.
 * The filter targets combine a selectable source with envelope 1, while the volume targets add up
 * table levels, pan and the amplitude envelope and end in one shared mapping. Only updatePressure
 * changes the voice.
 */
#include "engine/VoiceModulation.h"

#include "engine/FixedPoint.h"

namespace zarquin
{

namespace
{
    // Volume target from the summed level v: silent up to the threshold, then a linear map into the register range.
    uint16_t volumeTarget (int32_t v, int32_t silentUpTo, int32_t offset) noexcept
    {
        if (v <= silentUpTo)
            return 0x0FF0;
        // The offsets fit the thresholds: 6008 * 48 - 26240 = 0x40000, whose low 16 bits are 0, so
        // the first step above silence gives 0x0FF0 + 48.
        const int32_t target = ((v * 48 - offset) & 0xFFFF) + 0x0FF0;
        return static_cast<uint16_t> (target < 0xFFF0 ? target : 0xFFF0);
    }
}

void VoiceModulation::updatePressure (VoiceRecord& vr, bool withHold) const noexcept
{
    const auto& source = block (vr.sourceBlock);
    int p = 0;
    if (vr.pressureMode == 1)
        p = source.polyPressure[static_cast<std::size_t> (vr.key & 0x7F)];
    else if (vr.pressureMode == 2)
        p = vr.heldPressure;

    if (withHold)
    {
        if (vr.state == VoiceRecord::sostenutoHeld || (block (vr.track).sustainActs != 0 && source.sustain != 0))
        {
            // The maximum is used but not stored, so heldPressure does not rise here.
            p = p > vr.heldPressure ? p : vr.heldPressure;
        }
        else if (p < vr.heldPressure)
        {
            // Pressure fades instead of dropping: with held pressure 10 and no key pressure,
            // successive updates give 6, 2 and 0.
            vr.heldPressure = static_cast<uint8_t> (vr.heldPressure > 4 ? vr.heldPressure - 4 : 0);
            p = vr.heldPressure;
        }
    }
    vr.effectivePressure = static_cast<uint8_t> (p);

    // velocityLow gives way until the sum fits a signed byte: 100 with pressure 40 falls by one
    // per call and stops at 87. It is the low byte of modulation source 6.
    const int sum = sext8 (vr.velocityLow) + sext8 (p);
    if (sum < -128 || sum > 127)
        --vr.velocityLow;
}

int16_t VoiceModulation::source (const VoiceRecord& vr, int source) const noexcept
{
    const auto& src = block (vr.sourceBlock);
    // Controllers are scaled by 256, so 127 gives 0x7F00. The bend is not centred here: its
    // middle, 64, reads as 16384. The key source is signed, with key 48 giving -3072.
    switch (source & 15)
    {
        case 0:  return vr.lfo.output;
        case 1:  return sext16 (vr.envelopes[0].currentLevel());
        case 2:  return sext16 (vr.envelopes[1].currentLevel());
        case 3:  return sext16 (vr.envelopes[2].currentLevel());
        case 4:  return vr.random.value;
        case 5:  return vr.random.walk;
        case 6:  return sext16 (vr.velocity * 256 + (vr.velocityLow & 0xFF));
        case 7:  return sext16 ((vr.soundingKey - 60) * 256);
        case 8:  return sext16 (cc71Value);
        case 9:  return sext16 (src.footController * 256);
        case 10: return sext16 (src.pitchBend * 256);
        case 11: return sext16 (src.reservedController * 256);
        case 12: return sext16 (src.modWheel * 256);
        case 13: return sext16 (vr.effectivePressure * 256);
        case 14: return 0x7FFF;
        default: return 0;
    }
}

uint16_t VoiceModulation::filterCoefficient (const VoiceRecord& vr, int depth, int src, int offset, int cutoff,
                                             int tableOffset) const noexcept
{
    const int64_t modulation = static_cast<int64_t> (source (vr, src)) * vr.params->filterModAmount
                             + static_cast<int64_t> (depth) * vr.envelopes[1].currentLevel();
    // Cutoff 50 with source 0x7F00 and amount 16 gives 400 + 127 = 527. The limit applies before
    // tableOffset is added, so an index cannot stray from its own part of the table.
    const int index = clampTo (sext16 (offset + cutoff * 8 + (modulation >> 12)), 0, voiceRom::filterTableEntries - 1);
    return low16 (tables.filterCoefficient (tableOffset + index) * 16);
}

void VoiceModulation::filterTargets (const VoiceRecord& vr, uint16_t& filter1, uint16_t& filter2) const noexcept
{
    const auto& p = *vr.params;
    filter1 = filterCoefficient (vr, p.envelope2ToFilter1, p.filterModSource, vr.filter1KeyOffset, p.filter1Cutoff, 0);
    filter2 = filterCoefficient (vr, p.envelope2ToFilter2, vr.filter2ModSource, vr.filter2KeyOffset, p.filter2Cutoff,
                                 vr.filter2TableOffset);
}

VoiceModulation::Volumes VoiceModulation::layerVolume (const VoiceRecord& vr) const noexcept
{
    const auto& p = *vr.params;
    const auto& tb = block (vr.track);

    int32_t base = 254;
    if (p.levelModSource != 15)
    {
        int32_t d = source (vr, p.levelModSource);
        // The LFO swings both ways and is moved into 0..0x7FFF; the other sources lose their
        // negative half.
        if (p.levelModSource == 0)
            d = sext16 ((d >> 1) + 0x4000);
        else if (d < 0)
            d = 0;
        const int a = p.levelModAmount;
        int32_t k = (a * d * 2) >> 16;
        // Modulation only lowers the level. Amount 64 gives 126 at source 0 and 252 at full;
        // amount -64 gives 254 at 0 and 126 at full.
        if (a >= 0)
            k -= a;
        base = sext16 (254 + 2 * k);
    }
    if (p.levelBoost != 0)
        base = sext16 (base + 43);

    // Controller value 0 adds nothing, while 1 already adds 128.
    const int32_t cc7 = tb.volumeController != 0 ? tb.volumeController + 127 : 0;
    const int32_t sum = sext16 (base + tables.levelCurve (p.layerLevel) + tables.levelCurve (tb.volume) + cc7 + vr.levelOffset);

    const int trackPan = static_cast<int8_t> (tb.pan);
    // Here -128 selects the layer's own pan. The two indices below mirror each other: pan 0 reads
    // 63 and 64.
    const int pan = trackPan == -128 ? p.pan * 16 : trackPan;
    const int q = pan >> 1;
    const int ampLevel = vr.envelopes[2].currentLevel() >> 5;
    return { volumeTarget ((tables.panLevel ((63 - q) & 0xFF) + sum) * 4 + ampLevel, 6008, 26240),
             volumeTarget ((tables.panLevel ((q + 64) & 0xFF) + sum) * 4 + ampLevel, 6008, 26240) };
}

VoiceModulation::Volumes VoiceModulation::drumVolume (const VoiceRecord& vr) const noexcept
{
    const auto& tb = block (vr.track);
    const int32_t cc7 = tb.volumeController != 0 ? tb.volumeController + 127 : 0;
    const int32_t sum = tables.levelCurve (tb.volume) + cc7;
    // Added after the factor 4, so the boost of 168 equals 42 in the sum. Velocity already acts
    // through the envelope's level scale.
    const int32_t extra = (vr.envelopes[2].currentLevel() >> 5) + (vr.entry->levelBoost != 0 ? 168 : 0);
    // The pan levels date from the voice's start, so a later change of track pan does not move a
    // sounding drum.
    return { volumeTarget ((vr.panLeft + sum) * 4 + extra, 2980, 11968),
             volumeTarget ((vr.panRight + sum) * 4 + extra, 2980, 11968) };
}

} // namespace zarquin

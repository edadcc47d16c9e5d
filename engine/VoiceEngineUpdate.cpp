// Control tick and periodic voice update of the VoiceEngine.
#include "engine/VoiceEngine.h"
#include "engine/FixedPoint.h"

namespace zarquin
{

namespace
{
    constexpr uint32_t loopBoundMask = 0x1FFFFFE0;

    // Volume target from the summed level v: silent up to the threshold, then a linear map into the register range.
    uint16_t volumeTarget (int32_t v, int32_t silentUpTo, int32_t offset) noexcept
    {
        if (v <= silentUpTo)
            return 0x0FF0;
        const int32_t target = ((v * 48 - offset) & 0xFFFF) + 0x0FF0;
        return static_cast<uint16_t> (target < 0xFFF0 ? target : 0xFFF0);
    }
}

//==============================================================================
void VoiceEngine::controlTick() noexcept
{
    const int s = stepCounter;
    const int p = polyphony;
    const int updates = p == 21 ? tables.updateCountAt21 (s) : p * (s + 1) / 12 - p * s / 12;
    const int ramps = tables.rampSteps (s);

    triggerFlag = 0;
    updateNextVoice();
    stepRamps();
    for (int i = 1; i < updates; ++i)
        updateNextVoice();
    for (int i = 1; i < ramps; ++i)
        stepRamps();

    stepCounter = s == 11 ? 0 : s + 1;
}

void VoiceEngine::updateNextVoice() noexcept
{
    // A pending start is programmed in place of an update and the next voice is updated instead;
    // each voice is visited at most once, so the walk ends.
    for (int visited = 0; visited <= polyphony; ++visited)
    {
        const int v = allocator.takeNextInRing();
        auto& vr = voiceAt (v);
        if (vr.state == VoiceRecord::freeState)
            return;
        if (vr.startPending == 0)
        {
            updateVoice (v);
            return;
        }

        vr.startPending = 0;
        // Drum voices are programmed whole when they start; a pending one only has to be let go.
        if (! vr.isDrum())
            programRegisters (v);
        if (vr.state != VoiceRecord::freeState)
        {
            auto& slot = slotOf (v);
            slot.stopped = 0;
            slot.halted = 0;
        }
    }
}

void VoiceEngine::stepRamps() noexcept
{
    const bool filterStep = rampDivider == 1;
    rampDivider = filterStep ? 4 : rampDivider - 1;

    for (int v = 0; v < maxVoices; ++v)
    {
        auto& vr = voices[static_cast<std::size_t> (v)];
        if (vr.state == VoiceRecord::freeState)
            continue;
        vr.ramps.step (slotOf (v), filterStep, vr.isDrum());
    }
}

//==============================================================================
bool VoiceEngine::advanceEnvelope (int v, int i) noexcept
{
    auto& vr = voiceAt (v);
    const bool amplitude = i == 2;
    const auto end = vr.envelopes[static_cast<std::size_t> (i)].advance (tables, vr.params->envelope[static_cast<std::size_t> (i)],
                                                                         block (vr.track).releaseOffset, vr.velocity, amplitude);
    if (end == Envelope::SegmentEnd::looped && amplitude && vr.params->waveNumber < 84)
    {
        const WaveDescriptor d = tables.descriptorAt (vr.descriptor);
        auto& slot = slotOf (v);
        slot.address = (vr.params->reverse != 0 ? d.loopEnd : d.start) & WaveGenerator::addressMask;
        slot.stopped = 0;
        slot.halted = 0;
    }
    return end == Envelope::SegmentEnd::finished;
}

//==============================================================================
void VoiceEngine::updatePressure (VoiceRecord& vr, bool withHold) noexcept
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
            p = p > vr.heldPressure ? p : vr.heldPressure;
        }
        else if (p < vr.heldPressure)
        {
            vr.heldPressure = static_cast<uint8_t> (vr.heldPressure > 4 ? vr.heldPressure - 4 : 0);
            p = vr.heldPressure;
        }
    }
    vr.effectivePressure = static_cast<uint8_t> (p);

    const int sum = sext8 (vr.velocityLow) + sext8 (p);
    if (sum < -128 || sum > 127)
        --vr.velocityLow;
}

int16_t VoiceEngine::modulationSource (const VoiceRecord& vr, int source) const noexcept
{
    const auto& src = blocks[static_cast<std::size_t> (clampBlock (vr.sourceBlock))];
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

uint16_t VoiceEngine::filterCoefficient (const VoiceRecord& vr, int depth, int source, int offset, int cutoff, int tableOffset) const noexcept
{
    const int64_t modulation = static_cast<int64_t> (modulationSource (vr, source)) * vr.params->filterModAmount
                             + static_cast<int64_t> (depth) * vr.envelopes[1].currentLevel();
    const int index = clampTo (sext16 (offset + cutoff * 8 + (modulation >> 12)), 0, voiceRom::filterTableEntries - 1);
    return low16 (tables.filterCoefficient (tableOffset + index) * 16);
}

void VoiceEngine::layerVolume (VoiceRecord& vr, uint16_t& left, uint16_t& right) noexcept
{
    const auto& p = *vr.params;
    const auto& tb = block (vr.track);

    int32_t base = 254;
    if (p.levelModSource != 15)
    {
        int32_t d = modulationSource (vr, p.levelModSource);
        if (p.levelModSource == 0)
            d = sext16 ((d >> 1) + 0x4000);
        else if (d < 0)
            d = 0;
        const int a = p.levelModAmount;
        int32_t k = (a * d * 2) >> 16;
        if (a >= 0)
            k -= a;
        base = sext16 (254 + 2 * k);
    }
    if (p.levelBoost != 0)
        base = sext16 (base + 43);

    const int32_t cc7 = tb.volumeController != 0 ? tb.volumeController + 127 : 0;
    const int32_t sum = sext16 (base + tables.levelCurve (p.layerLevel) + tables.levelCurve (tb.volume) + cc7 + vr.levelOffset);

    const int trackPan = static_cast<int8_t> (tb.pan);
    const int pan = trackPan == -128 ? p.pan * 16 : trackPan;
    const int q = pan >> 1;
    const int ampLevel = vr.envelopes[2].currentLevel() >> 5;
    left = volumeTarget ((tables.panLevel ((63 - q) & 0xFF) + sum) * 4 + ampLevel, 6008, 26240);
    right = volumeTarget ((tables.panLevel ((q + 64) & 0xFF) + sum) * 4 + ampLevel, 6008, 26240);
}

void VoiceEngine::drumVolume (VoiceRecord& vr, uint16_t& left, uint16_t& right) noexcept
{
    const auto& tb = block (vr.track);
    if (tb.outputSelect == 4)
        triggerFlag = 1;
    const int32_t cc7 = tb.volumeController != 0 ? tb.volumeController + 127 : 0;
    const int32_t sum = tables.levelCurve (tb.volume) + cc7;
    const int32_t extra = (vr.envelopes[2].currentLevel() >> 5) + (vr.entry->levelBoost != 0 ? 168 : 0);
    left = volumeTarget ((vr.panLeft + sum) * 4 + extra, 2980, 11968);
    right = volumeTarget ((vr.panRight + sum) * 4 + extra, 2980, 11968);
}

//==============================================================================
void VoiceEngine::updateVoice (int v) noexcept
{
    auto& vr = voiceAt (v);
    if (vr.isDrum())
    {
        updateDrumVoice (v);
        return;
    }
    if (vr.params == nullptr)
        return;

    const auto& p = *vr.params;
    const auto& tb = block (vr.track);
    const auto& source = block (vr.sourceBlock);
    auto& slot = slotOf (v);

    cc71Value = tb.cc71 * 256;
    if (vr.state == VoiceRecord::sounding && tb.outputSelect == 4)
        triggerFlag = 1;

    updatePressure (vr, true);

    bool ampFinished = false;
    for (int i = 0; i < 3; ++i)
        if (vr.envelopes[static_cast<std::size_t> (i)].update() && advanceEnvelope (v, i) && i == 2)
            ampFinished = true;
    if (ampFinished)
    {
        freeVoice (v);
        return;
    }

    vr.lfo.update (tables, p, modulationSource (vr, p.lfoDepthModSource));

    const int amount = p.pitchModAmount;
    const int64_t tableValue = static_cast<int64_t> (tables.pitchModAmount (amount < 0 ? -amount : amount)) * (amount < 0 ? -1 : 1);
    const int64_t pitchEnvelope = sext16 (vr.envelopes[0].currentLevel() - p.envelope[0].level[3] * 256);
    const int64_t m = static_cast<int64_t> (p.lfoPitchDepth) * vr.lfo.output
                    + ((modulationSource (vr, p.pitchModSource) * tableValue) >> 4)
                    + pitchEnvelope * p.pitchEnvelopeDepth;

    vr.random.update (p.randomPeriod, randomSource);

    const int range = settings.bendRange;
    if (range <= 12 || vr.state == VoiceRecord::sounding)
    {
        const int b = source.pitchBend;
        vr.bendValue = static_cast<int16_t> (b >= 64 ? b * 260 - 16640 : b * 256 - 16384);
    }
    const int multiplier = range <= 12 ? range : range - 12;

    vr.pitch.update();

    const uint16_t filter1 = filterCoefficient (vr, p.envelope2ToFilter1, p.filterModSource, vr.filter1KeyOffset, p.filter1Cutoff, 0);
    const uint16_t filter2 = filterCoefficient (vr, p.envelope2ToFilter2, vr.filter2ModSource, vr.filter2KeyOffset, p.filter2Cutoff, vr.filter2TableOffset);
    vr.ramps.aimFilters (filter1, filter2);

    uint16_t left = 0;
    uint16_t right = 0;
    layerVolume (vr, left, right);
    vr.ramps.aimVolumes (left, right);

    int64_t positionPitch = 0;
    const WaveDescriptor d = tables.descriptorAt (vr.descriptor);
    if (d.isPositionModulated())
    {
        const int64_t position = clampTo (p.wavePosition * 256 + ((modulationSource (vr, p.wavePosModSource) * p.wavePosModAmount) >> 7), 0, 0x7FFF);
        positionPitch = (d.positionScale * position) >> 16;
        const int x = sext16 ((positionPitch >> 1) & ~int64_t { 1 });
        int64_t f = 0;
        if (x < 0)
            f = static_cast<int16_t> (tables.pitchEntry ((x + 0x600) / 2)) >> 1;
        else if (x < 0x600)
            f = tables.pitchEntry (x / 2);
        else
            f = 2 * static_cast<int64_t> (tables.pitchEntry ((x - 0x600) / 2));
        const int64_t length = low16 ((d.loopEnd - d.loopStart) >> 4);
        slot.loopStart = static_cast<uint32_t> (static_cast<int64_t> (d.loopEnd) - ((length * f) >> 6)) & loopBoundMask;
    }
    else if (slot.stopped != 0 && slot.halted == 0 && (p.envelope[2].endMode & 2) == 0 && p.keyMode == 0)
    {
        freeVoice (v);
        return;
    }

    const int16_t pitch = sext16 (vr.pitch.current + vr.rootOffset + ((vr.bendValue * multiplier + (m >> 4)) >> 6)
                                  + 2 * settings.masterFineTune + positionPitch);
    slot.increment = static_cast<uint32_t> (tables.pitchToIncrement (pitch) >> 1);
}

void VoiceEngine::updateDrumVoice (int v) noexcept
{
    auto& vr = voiceAt (v);
    auto& amp = vr.envelopes[2];
    if (amp.update() && (amp.segment != Envelope::holdSegment || amp.startDecay (tables, vr.entry->decayRate)))
    {
        freeVoice (v);
        return;
    }

    uint16_t left = 0;
    uint16_t right = 0;
    drumVolume (vr, left, right);
    vr.ramps.aimVolumes (left, right);

    const auto& slot = slotOf (v);
    if (slot.stopped != 0 && slot.halted == 0)
        freeVoice (v);
}

} // namespace zarquin

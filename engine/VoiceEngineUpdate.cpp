// Control tick and periodic voice update of the VoiceEngine.
#include "engine/VoiceEngine.h"
#include "engine/FixedPoint.h"

namespace zarquin
{

namespace
{
    // Clears the low five bits, so a computed loop start falls on a multiple of 32.
    constexpr uint32_t loopBoundMask = 0x1FFFFFE0;
}

//==============================================================================
void VoiceEngine::controlTick() noexcept
{
    const int s = stepCounter;
    const int p = polyphony;
    // Spreads one update per voice of the polyphony over twelve ticks. The differences of
    // rounded-down values add up to p: for p = 32 the first ticks get 2, 3, 3 and 2 updates.
    const int updates = p == 21 ? tables.updateCountAt21 (s) : p * (s + 1) / 12 - p * s / 12;
    const int ramps = tables.rampSteps (s);

    // Cleared before any update, since the updates of this tick may set it again.
    triggerFlag = 0;
    updateNextVoice();
    stepRamps();
    // Starts at 1 because one update has already run; a tick whose count is 0 therefore still
    // updates one voice.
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

        // Cleared first, so the voice's next visit is an ordinary update.
        vr.startPending = 0;
        // Drum voices are programmed whole when they start; a pending one only has to be let go.
        if (! vr.isDrum())
            programRegisters (v);
        // programRegisters runs an update that can free the voice, and a freed slot must not be
        // set running.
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
    // The divider counts 4, 3, 2, 1 and is shared by all voices, so their filters move in the same
    // sub-step, every fourth call.
    const bool filterStep = rampDivider == 1;
    rampDivider = filterStep ? 4 : rampDivider - 1;

    for (int v = 0; v < maxVoices; ++v)
    {
        auto& vr = voices[static_cast<std::size_t> (v)];
        if (vr.state == VoiceRecord::freeState)
            continue;
        // A voice waiting to start is stepped too, which lets the filter 2 closing begun by
        // holdForPendingStart go on.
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
    // When the amplitude envelope loops, the sample restarts with it, from loopEnd if reversed.
    // Releasing the slot here also keeps the later run-out test in updateVoice from freeing the
    // voice.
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

    modulation.takeCc71Of (tb);
    if (vr.state == VoiceRecord::sounding && tb.outputSelect == 4)
        triggerFlag = 1;

    modulation.updatePressure (vr, true);

    bool ampFinished = false;
    // The test for i == 2 stands last so that envelopes 0 and 1 advance as well; only the end of
    // the amplitude envelope ends the voice.
    for (int i = 0; i < 3; ++i)
        if (vr.envelopes[static_cast<std::size_t> (i)].update() && advanceEnvelope (v, i) && i == 2)
            ampFinished = true;
    if (ampFinished)
    {
        freeVoice (v);
        return;
    }

    vr.lfo.update (tables, p, modulation.source (vr, p.lfoDepthModSource));

    const int amount = p.pitchModAmount;
    const int64_t tableValue = static_cast<int64_t> (tables.pitchModAmount (amount < 0 ? -amount : amount)) * (amount < 0 ? -1 : 1);
    // Measured from level[3], so the envelope adds no pitch while it rests at that level.
    const int64_t pitchEnvelope = sext16 (vr.envelopes[0].currentLevel() - p.envelope[0].level[3] * 256);
    const int64_t m = static_cast<int64_t> (p.lfoPitchDepth) * vr.lfo.output
                    + ((modulation.source (vr, p.pitchModSource) * tableValue) >> 4)
                    + pitchEnvelope * p.pitchEnvelopeDepth;

    // Updated after m is formed: pitch modulation uses the previous random values, the filters and
    // volumes below the new ones.
    vr.random.update (p.randomPeriod, randomSource);

    const int range = settings.bendRange;
    // Ranges above 12 bend by range - 12 semitones and freeze the bend once the voice is no longer
    // sounding: range 14 bends by 2, and released or held notes keep their bend.
    if (range <= 12 || vr.state == VoiceRecord::sounding)
    {
        const int b = source.pitchBend;
        // The two slopes make both ends nearly equal around 64: 0 gives -16384, 64 gives 0 and 127
        // gives 16380.
        vr.bendValue = static_cast<int16_t> (b >= 64 ? b * 260 - 16640 : b * 256 - 16384);
    }
    const int multiplier = range <= 12 ? range : range - 12;

    vr.pitch.update();

    uint16_t filter1 = 0;
    uint16_t filter2 = 0;
    modulation.filterTargets (vr, filter1, filter2);
    vr.ramps.aimFilters (filter1, filter2);

    const auto volumes = modulation.layerVolume (vr);
    vr.ramps.aimVolumes (volumes.left, volumes.right);

    int64_t positionPitch = 0;
    const WaveDescriptor d = tables.descriptorAt (vr.descriptor);
    if (d.isPositionModulated())
    {
        const int64_t position = clampTo (p.wavePosition * 256 + ((modulation.source (vr, p.wavePosModSource) * p.wavePosModAmount) >> 7), 0, 0x7FFF);
        positionPitch = (d.positionScale * position) >> 16;
        // Made even so that halving it gives an exact table index; 0x600 is one octave here, since
        // x is half of positionPitch.
        const int x = sext16 ((positionPitch >> 1) & ~int64_t { 1 });
        int64_t f = 0;
        // The table covers one octave: the octave below halves its entry, the one above doubles
        // it. x = -0x200 reads entry 0x200 and halves it.
        if (x < 0)
            f = static_cast<int16_t> (tables.pitchEntry ((x + 0x600) / 2)) >> 1;
        else if (x < 0x600)
            f = tables.pitchEntry (x / 2);
        else
            f = 2 * static_cast<int64_t> (tables.pitchEntry ((x - 0x600) / 2));
        const int64_t length = low16 ((d.loopEnd - d.loopStart) >> 4);
        // The loop end stays and the start moves. A factor of 1024 keeps the full length: 0x400
        // gives (64 * 1024) >> 6 = 0x400. positionPitch also enters the increment below, so loop
        // length and playback speed change together.
        slot.loopStart = static_cast<uint32_t> (static_cast<int64_t> (d.loopEnd) - ((length * f) >> 6)) & loopBoundMask;
    }
    else if (slot.stopped != 0 && slot.halted == 0 && (p.envelope[2].endMode & 2) == 0 && p.keyMode == 0)
    {
        // The sample has run out. With bit 1 of endMode set or a keyMode other than 0, the voice
        // stays allocated instead.
        freeVoice (v);
        return;
    }

    // Everything is summed in 1/256 semitone: a bendValue of -16384 with multiplier 2 gives -512,
    // two semitones down.
    const int16_t pitch = sext16 (vr.pitch.current + vr.rootOffset + ((vr.bendValue * multiplier + (m >> 4)) >> 6)
                                  + 2 * settings.masterFineTune + positionPitch);
    slot.increment = static_cast<uint32_t> (tables.pitchToIncrement (pitch) >> 1);
}

void VoiceEngine::updateDrumVoice (int v) noexcept
{
    auto& vr = voiceAt (v);
    auto& amp = vr.envelopes[2];
    // The end of the hold segment starts the decay, and the voice goes on unless startDecay
    // returns true; the end of another segment frees it.
    if (amp.update() && (amp.segment != Envelope::holdSegment || amp.startDecay (tables, vr.entry->decayRate)))
    {
        freeVoice (v);
        return;
    }

    if (block (vr.track).outputSelect == 4)
        triggerFlag = 1;
    const auto volumes = modulation.drumVolume (vr);
    // Only the volumes are aimed again; pitch and filters keep what startDrumVoice gave them.
    vr.ramps.aimVolumes (volumes.left, volumes.right);

    const auto& slot = slotOf (v);
    // A drum voice whose sample has run out is freed whatever its envelope is doing.
    if (slot.stopped != 0 && slot.halted == 0)
        freeVoice (v);
}

} // namespace zarquin

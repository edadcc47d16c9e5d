// Voice start and register programming of the VoiceEngine.
#include "engine/VoiceEngine.h"
#include "engine/FixedPoint.h"
#include "engine/WaveStart.h"

namespace zarquin
{

// Pitch is in 1/256 semitone, so one unit of fineTune is 1/128 semitone. Key 60 with coarseTune 12
// and fineTune 10 gives 72 * 256 + 20 = 18452.
int16_t VoiceEngine::layerTargetPitch (const VoiceParams& p) const noexcept
{
    const int key = p.keyboardTracking != 0 ? context.transposedKey : 60;
    const int pitch = key * 256 + 2 * p.fineTune + 256 * p.coarseTune;
    if (pitch < 0)
        return 0;
    // Values up to 0x7FFF pass unchanged; 32768 and above would not fit in int16_t and become key
    // 127 without fine tune.
    return pitch > 0x7FFF ? int16_t { 0x7F00 } : static_cast<int16_t> (pitch);
}

void VoiceEngine::startVoice (int v, int layer) noexcept
{
    auto& vr = voiceAt (v);
    auto& slot = slotOf (v);
    const DecodedSound& sound = *block (context.track).sound;
    const auto& p = sound.layers[static_cast<std::size_t> (layer)];

    const int cut = prepareVoiceStart (v);
    // Each of the three subtractions stops at 0, because k1 is unsigned and would wrap: k1 1000
    // with cut 400 goes to 600, 200 and 0.
    for (int i = 0; i < 3; ++i)
        slot.k1 = static_cast<uint16_t> (slot.k1 > cut ? slot.k1 - cut : 0);

    vr.key = context.key;
    vr.soundingKey = context.soundingKey;
    vr.serial = context.serial;
    vr.velocity = context.velocity;
    vr.velocityLow = context.velocity;
    vr.pressureMode = context.pressureMode;
    vr.heldPressure = 0;
    vr.track = context.track;
    vr.sourceBlock = context.sourceBlock;
    vr.layer = layer;
    vr.sound = &sound;
    vr.params = &p;
    vr.entry = nullptr;
    vr.levelOffset = tables.levelCurve (context.keyRangeLevel);

    setUpLayerVoice (v);

    // A pending start only halts the slot; updateNextVoice calls programRegisters later, with what
    // setUpLayerVoice has stored in the voice.
    if (vr.startPending != 0)
        slot.halted = 1;
    else
        programRegisters (v);

    context.lastVoice = v;
    // The first update inside programRegisters can end a voice whose envelopes are already done.
    if (vr.state != VoiceRecord::freeState)
        allocator.moveToEnd (startedVoices, v);
}

void VoiceEngine::setUpLayerVoice (int v) noexcept
{
    auto& vr = voiceAt (v);
    const auto& p = *vr.params;

    for (std::size_t i = 0; i < 3; ++i)
        vr.envelopes[i].start (tables, p.envelope[i], vr.velocity, vr.soundingKey, i == 2);

    vr.lfo.start (tables, p, randomSource.word());

    vr.pitch.target = layerTargetPitch (p);
    // The sample is chosen from the target pitch, not from where a glide begins, so a long glide
    // still plays the sample that belongs to its final note.
    vr.descriptor = tables.selectMultisample (p.waveNumber, vr.pitch.target);
    vr.rootOffset = tables.descriptorAt (vr.descriptor).rootOffset;
    vr.pitch.start (tables, context.glideStartPitch, context.glideRate);

    const int f = (vr.soundingKey - 60) * 256;
    // Tracking works around key 60 and rounds down: tracking 8 at key 72 gives (8 * 3072) >> 11 =
    // 12.
    vr.filter1KeyOffset = sext16 ((p.filter1KeyTracking * f) >> 11);
    vr.filter2KeyOffset = sext16 ((p.filter2KeyTracking * f) >> 11);
    vr.filter2TableOffset = (p.filterMode & 3) <= 1 ? uint16_t { 1024 } : uint16_t { 0 };
    // Source 15 reads as 0, so a filter 2 that does not follow still gets its envelope but no
    // other modulation.
    vr.filter2ModSource = p.filter2Follows != 0 ? p.filterModSource : uint8_t { 15 };
}

void VoiceEngine::programRegisters (int v) noexcept
{
    auto& vr = voiceAt (v);
    auto& slot = slotOf (v);
    const auto& p = *vr.params;
    const auto& tb = block (vr.track);

    slot.volumeLeft = slot.volumeRight = 0;
    // updateVoice can take a slot that is stopped but not halted as run out and free the voice, so
    // both are set together.
    slot.stopped = slot.halted = 1;
    slot.stage1 = slot.stage2 = slot.stage3 = slot.stage4 = -1;
    const int select = tb.outputSelect;
    slot.outputPair = static_cast<uint8_t> (((select > 2 ? p.outputPairSelect : select) + 1) & 3);
    slot.filterMode = static_cast<uint8_t> (p.filterMode & 3);

    // Pressure, CC 71, the random values and the LFO come first because the filter and volume
    // targets below read them as modulation sources.
    modulation.updatePressure (vr, false);
    modulation.takeCc71Of (tb);
    vr.random.restart (p.randomPeriod, randomSource);
    vr.lfo.update (tables, p, modulation.source (vr, p.lfoDepthModSource));

    uint16_t filter1 = 0;
    uint16_t filter2 = 0;
    modulation.filterTargets (vr, filter1, filter2);
    // Filters and volumes jump to their first values, so the new sound does not ramp from what the
    // old one left; the update below aims from here.
    vr.ramps.setFilters (filter1, filter2);
    const auto volumes = modulation.layerVolume (vr);
    vr.ramps.setVolumes (volumes.left, volumes.right);

    const WaveStart start = WaveStart::forLayer (tables, tables.descriptorAt (vr.descriptor), p, vr.velocity, generator.sampleMemory());
    start.applyTo (slot);

    updateVoice (v);
    if (vr.state == VoiceRecord::freeState)
        return;

    // Read only now, because updateVoice may just have moved loopStart for a position-modulated
    // wave.
    if (start.positionScanned)
        slot.address = WaveStart::wholeSample (slot.loopStart);
    vr.ramps.writeTo (slot);
}

// Programs the slot completely, even when the start is pending; updateNextVoice then only has to
// release it.
void VoiceEngine::startDrumVoice (int v, const KeyMapEntry& entry) noexcept
{
    auto& vr = voiceAt (v);
    auto& slot = slotOf (v);
    const auto& tb = block (context.track);

    prepareVoiceStart (v);
    vr.key = context.key;
    vr.serial = context.serial;
    vr.velocity = context.velocity;
    vr.pressureMode = context.pressureMode;
    vr.track = context.track;
    vr.sourceBlock = context.sourceBlock;
    vr.layer = 0;
    vr.sound = tb.sound;
    vr.params = nullptr;
    vr.entry = &entry;
    vr.soundingKey = 0;
    vr.startType = 0;

    auto& amp = vr.envelopes[2];
    amp.levelScale = Envelope::levelScaleFor (entry.velocitySensitivity, tables.velocityCurve (entry.velocityCurve, vr.velocity));
    amp.startHold (tables, amp.levelScale * entry.level, entry.holdRate);

    // With key tracking the entry's lowest key plays as 60: lowKey 36 and key 40 give 64.
    const int base = entry.keyTracking != 0 ? context.key - entry.lowKey + 60 : 60;
    const int note = sext8 (base + tb.transpose);
    int sum = note + entry.semitoneOffset;
    // A sum outside the signed 8-bit range saturates: 100 + 40 becomes 127, while -100 - 40
    // becomes 0 and not -128.
    if (sum < -128 || sum > 127)
        sum = (note < 0 || entry.semitoneOffset < 0) ? 0 : 127;
    int pitch = sum * 256 + entry.fineTune * 16;
    if (entry.keyTracking != 0)
        pitch += 2 * settings.masterFineTune;
    vr.pitch.target = vr.pitch.current = sext16 (pitch);
    vr.pitch.step = 0;
    vr.descriptor = tables.selectMultisample (entry.waveNumber, vr.pitch.current);
    const WaveDescriptor d = tables.descriptorAt (vr.descriptor);
    vr.rootOffset = d.rootOffset;

    // A track pan of -128 hands over to the entry's own pan. Other values are halved into 0..127:
    // pan 20 gives index 74 on the right and its mirror 53 on the left.
    const int panIndex = static_cast<int8_t> (tb.pan) == -128 ? 64 + 8 * entry.pan : (static_cast<int8_t> (tb.pan) >> 1) + 64;
    vr.panRight = tables.panLevel (panIndex);
    vr.panLeft = tables.panLevel (127 - panIndex);

    const int select = tb.outputSelect;
    slot.outputPair = static_cast<uint8_t> (((select >= 3 ? entry.outputPairSelect : select) + 1) & 3);

    const int cutoff = (entry.cutoffHigh << 4) | entry.cutoffLow;
    const int64_t velocityWord = vr.velocity * 256 + (vr.velocityLow & 0xFF);
    // The low four bits of cutoff also set the velocity depth. Cutoff 88 and velocity word 25600
    // give 352 + ((25600 * 8) >> 9) = 752, then limited to the table.
    const int index = clampTo (cutoff * 4 + ((velocityWord * (cutoff & 15)) >> 9), 0, voiceRom::filterTableEntries - 1);
    const uint16_t coefficient = low16 (tables.filterCoefficient (index) * 16);
    vr.ramps.setFilters (coefficient, coefficient);
    slot.filterMode = 3;

    if (tb.outputSelect == 4)
        triggerFlag = 1;
    // Needs the amplitude envelope and pan levels set above.
    const auto volumes = modulation.drumVolume (vr);
    vr.ramps.setVolumes (volumes.left, volumes.right);
    vr.ramps.writeTo (slot);

    WaveStart::forDrum (tables, d, entry).applyTo (slot);
    slot.increment = static_cast<uint32_t> (tables.pitchToIncrement (sext16 (vr.rootOffset + vr.pitch.current)) >> 1);
    slot.stopped = slot.halted = 1;

    context.lastVoice = v;
    // No test for a free voice as in startVoice: no update runs here that could end it.
    allocator.moveToEnd (startedVoices, v);
}

} // namespace zarquin

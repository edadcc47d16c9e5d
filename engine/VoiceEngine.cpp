/*
 * Turns note events into voices by moving voice numbers between the free, started, playing and
 * released lists. A note-on fills the shared context, passes the layer's velocity and key tests
 * and picks a voice; commitStartedVoices then opens its generator slot and puts it in the playing
 * list. A note-off finds its voices by the serial they share with the held-note entry, then
 * releases, sustains or retriggers them. Delayed layers wait in the deferred queue and come back
 * in at the same tests. Starts read context and currentSerial, so both must be set beforehand.
 */
#include "engine/VoiceEngine.h"
#include "engine/FixedPoint.h"

namespace zarquin
{

//==============================================================================
VoiceEngine::VoiceEngine (RomReader programRom, WaveGenerator& waveGenerator, const FactorySoundSource& factorySounds,
                          int initialPolyphony) noexcept
    : tables (programRom), generator (waveGenerator), factory (factorySounds)
{
    // Set before resetVoices, which sizes the allocator, its record loop and the generator's voice
    // count from it.
    polyphony = clampTo (initialPolyphony, 1, maxVoices);
    resetVoices();
}

// Frees the record and shuts the slot but leaves the allocator lists alone, so a caller such as
// freeVoice must move the voice itself.
void VoiceEngine::silenceVoice (int v) noexcept
{
    auto& vr = voiceAt (v);
    vr.state = VoiceRecord::freeState;
    vr.ramps.silence();
    auto& slot = slotOf (v);
    slot.volumeLeft = slot.volumeRight = 0;
    slot.stopped = slot.halted = 1;
}

void VoiceEngine::resetVoices() noexcept
{
    allocator.reset (polyphony);
    for (int v = 0; v < polyphony; ++v)
    {
        auto& vr = voiceAt (v);
        // The default record also wipes the slot number, so it has to be set again.
        vr = VoiceRecord {};
        vr.slot = v;
        silenceVoice (v);
    }
    generator.activeVoiceCount = polyphony;
    deferred.clear();
}

void VoiceEngine::setPolyphony (int n) noexcept
{
    n = clampTo (n, 1, maxVoices);
    if (n == polyphony)
        return;
    // resetVoices reaches only voices below the new polyphony. Going from 32 to 8, this loop
    // silences voices 8 to 31 and resetVoices the other eight.
    for (int v = n; v < polyphony; ++v)
        silenceVoice (v);
    polyphony = n;
    resetVoices();
    for (auto& b : blocks)
        b.heldNoteCount = 0;
}

void VoiceEngine::releaseAll() noexcept
{
    for (auto& b : blocks)
        b.heldNoteCount = 0;
    deferred.clear();

    // Cutting does not move voices, so the released list can be walked in place; the playing list
    // is emptied from a snapshot.
    const auto& released = allocator.list (releasedVoices);
    for (int i = 0; i < released.count; ++i)
        cutVoice (released[i], 10);

    const VoiceList playing = allocator.list (playingVoices);
    for (int i = 0; i < playing.count; ++i)
    {
        const int v = playing[i];
        cutVoice (v, 10);
        allocator.moveToEnd (releasedVoices, v);
    }

    const VoiceList started = allocator.list (startedVoices);
    for (int i = 0; i < started.count; ++i)
    {
        const int v = started[i];
        cutVoice (v, 10);
        allocator.moveToEnd (releasedVoices, v);
    }
}

//==============================================================================
int VoiceEngine::prepareVoiceStart (int v) noexcept
{
    auto& vr = voiceAt (v);
    // Read before the state is overwritten: a free or inaudible voice can start at once and gives
    // 0, while an audible one must wait with startPending set.
    const bool wasFree = vr.state == VoiceRecord::freeState;
    vr.state = VoiceRecord::sounding;
    if (wasFree || ! vr.ramps.audible())
        return 0;

    vr.startPending = 1;
    return vr.ramps.holdForPendingStart();
}

// Takes from the head until the list is empty; moveToEnd removes the entry, which ends the loop. A
// voice with startPending set keeps its slot flags unchanged but still joins the ring and the
// playing list.
void VoiceEngine::commitStartedVoices() noexcept
{
    auto& started = allocator.list (startedVoices);
    while (started.count > 0)
    {
        const int v = started[0];
        auto& vr = voiceAt (v);
        if (vr.startPending == 0)
        {
            auto& slot = slotOf (v);
            slot.halted = 0;
            slot.stopped = 0;
        }
        allocator.relinkInRing (v, vr.startPending != 0);
        allocator.moveToEnd (playingVoices, v);
    }
}

void VoiceEngine::freeVoice (int v) noexcept
{
    allocator.moveToFront (freeVoices, v);
    silenceVoice (v);
}

// Fades the voice through its third envelope and leaves it in its present list, so callers that
// want it among the released voices must move it.
void VoiceEngine::cutVoice (int v, int rateIndex) noexcept
{
    auto& vr = voiceAt (v);
    vr.envelopes[2].cut (tables, rateIndex);
    vr.state = VoiceRecord::cutting;
    vr.pressureMode = 2;
}

// A sostenuto-held voice only changes list. A voice with a nonzero start type first tries to go
// back to a note still held on its source block; failing that, it fades through releaseEnvelopes.
void VoiceEngine::releaseVoice (int v) noexcept
{
    auto& vr = voiceAt (v);
    if (vr.state == VoiceRecord::sostenutoHeld)
    {
        allocator.moveToEnd (releasedVoices, v);
        return;
    }

    if (vr.startType != 0 && ! vr.isDrum())
    {
        auto& source = block (vr.sourceBlock);
        if (source.heldNoteCount > 0 && block (vr.track).sound != nullptr)
        {
            const HeldNote newest = source.heldNotes[0];
            fillNoteContext (vr.track, vr.sourceBlock, newest.key, vr.velocity, newest.serial);
            // Taking over the held note's serial lets that key's note-off find the restarted
            // voice.
            currentSerial = newest.serial;

            // The voice's own key mode, not that of whatever note was started last.
            if (vr.startType != 1)
            {
                retriggerVoice (v, vr.layer, vr.startType);
                commitStartedVoices();
                return;
            }

            // startLayer may start nothing, or only queue the layer. If this voice still has its
            // old serial and is neither cutting nor free, nothing replaced it and it goes on to
            // its normal release.
            const int32_t oldSerial = vr.serial;
            startLayer (vr.layer);
            commitStartedVoices();
            if (vr.serial != oldSerial || vr.state == VoiceRecord::cutting || vr.state == VoiceRecord::freeState)
                return;
        }
        else if (source.heldNoteCount == 0)
        {
            source.lastKey = static_cast<uint8_t> (vr.soundingKey);
        }
    }

    releaseEnvelopes (v);
}

// A drum starts to decay only if its entry heeds note-off and the envelope is still in its hold
// segment. Whatever its envelopes do, the voice ends up releasing and in the released list.
void VoiceEngine::releaseEnvelopes (int v) noexcept
{
    auto& vr = voiceAt (v);
    if (vr.isDrum())
    {
        if (vr.entry->ignoreNoteOff == 0 && vr.envelopes[2].segment == Envelope::holdSegment)
            vr.envelopes[2].startDecay (tables, vr.entry->decayRate);
    }
    else if (vr.params != nullptr)
    {
        releaseLayerEnvelopes (vr);
    }
    vr.state = VoiceRecord::releasing;
    allocator.moveToEnd (releasedVoices, v);
}

void VoiceEngine::releaseLayerEnvelopes (VoiceRecord& vr) noexcept
{
    // An envelope without sustain runs its own course.
    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto& e = vr.params->envelope[i];
        if ((e.endMode & 1) == 0)
            vr.envelopes[i].release (tables, releaseRate (vr, e));
    }
}

//==============================================================================
int32_t VoiceEngine::advanceSerial() noexcept
{
    // Callers push the held note with nextSerial just before this, so the entry and its voices
    // carry the same number.
    currentSerial = nextSerial;
    // Serials only need to be distinct among sounding notes; wrap before the sign bit.
    nextSerial = (nextSerial + 1) & 0x7FFFFFFF;
    return currentSerial;
}

void VoiceEngine::fillNoteContext (int track, int sourceBlock, int key, int velocity, int32_t serial) noexcept
{
    const auto& t = block (track);
    context.track = clampBlock (track);
    context.sourceBlock = clampBlock (sourceBlock);
    context.key = key & 0x7F;
    context.velocity = velocity;
    // The transposed key is used for the key-range test, the sounding key is kept within 21 to
    // 108. Key 100 with transpose 12 gives 112 and sounds as 108; key 24 with transpose -12 gives
    // 12 and sounds as 21.
    context.transposedKey = sext8 (context.key + t.transpose);
    context.soundingKey = context.transposedKey <= 20 ? 21 : (context.transposedKey > 108 ? 108 : context.transposedKey);
    context.pressureMode = (t.pressureMode == 1 || t.pressureMode == 2) ? 1 : 0;
    context.serial = serial;
    context.keyRangeLevel = 127;
    context.glideRate = 0;
    // Stays -1 unless a start records its voice, so cancelDeferred can skip layers that started
    // nothing.
    context.lastVoice = -1;
}

void VoiceEngine::noteOn (int blockIndex, int key, int velocity) noexcept
{
    blockIndex = clampBlock (blockIndex);
    key &= 0x7F;
    velocity &= 0x7F;

    const int c = settings.layeringFirstTrack;
    uint32_t bits = 0;
    // A selected track whose range holds the key sets a bit counted from the first layering track:
    // if that is 1, track 3 sets bit 2. With no bit set, the note is dropped before any state
    // changes.
    for (int i = 0; i < settings.selectedCount; ++i)
    {
        const int t = settings.selectedTracks[static_cast<std::size_t> (i)];
        const auto& tb = block (t);
        if (t >= c && t < c + 16 && tb.lowKey <= key && key <= tb.highKey)
            bits |= 1u << (t - c);
    }
    if (bits == 0)
        return;

    auto& b = block (blockIndex);
    b.polyPressure[static_cast<std::size_t> (key)] = 0;
    if (! b.pushHeldNote (static_cast<uint8_t> (key), nextSerial))
        return;
    advanceSerial();

    const int g = c + (settings.layeringGroupHigh != 0 ? 8 : 0);
    // A first track of 0 turns layering off, and the block's own sound plays instead.
    if (c == 0)
        bits = 0;
    else if (settings.layeringRespectsEnable != 0)
        for (int n = 0; n < 8; ++n)
            if (block ((g + n) & 15).layeringEnabled == 0)
                bits &= ~(1u << n);

    for (int n = 7; n >= 0; --n)
    {
        const int t = g + n;
        // A group that reaches past track 16 only plays the tracks that exist.
        if ((bits & (1u << n)) == 0 || t > 16)
            continue;
        auto& tb = block (t);
        if (tb.sound != nullptr && tb.playsNotes())
        {
            fillNoteContext (t, blockIndex, key, velocity, currentSerial);
            startTrackSound (t);
        }
        // Stored after the start, because startLayerVoice reads lastKey as the key to glide from.
        tb.lastKey = static_cast<uint8_t> (key);
    }

    if ((bits & 0xFF) == 0 && b.sound != nullptr)
        noteOnTrack (blockIndex, blockIndex, key, velocity);

    commitStartedVoices();
}

// Expects currentSerial to match the held-note entry already pushed, and leaves committing the
// started voices to the caller.
void VoiceEngine::noteOnTrack (int blockIndex, int sourceBlock, int key, int velocity) noexcept
{
    auto& b = block (blockIndex);
    if (b.sound == nullptr || ! b.playsNotes())
        return;
    fillNoteContext (blockIndex, sourceBlock, key, velocity & 0x7F, currentSerial);
    startTrackSound (clampBlock (blockIndex));
    b.lastKey = static_cast<uint8_t> (key & 0x7F);
}

// The context must be filled and the track must have a sound, which is dereferenced at once. A
// drum kit uses the first entry whose range holds the untransposed key; wave number 120 ends the
// search without a voice.
void VoiceEngine::startTrackSound (int track) noexcept
{
    const DecodedSound& sound = *block (track).sound;
    if (! sound.isDrumKit())
    {
        startLayer (2);
        startLayer (1);
        startLayer (0);
        return;
    }

    for (const auto& entry : sound.keyMap)
    {
        if (entry.lowKey > context.key || context.key > entry.highKey)
            continue;
        if (entry.waveNumber == 120)
            return;
        int v = -1;
        if (allocator.list (freeVoices).count > 0)
            v = allocator.list (freeVoices)[0];
        else if (! allocator.allocateVoice (1, voices, v))
            return;
        voiceAt (v).priorityClass = 1;
        startDrumVoice (v, entry);
        return;
    }
}

// A delay of 0 starts the layer now, and 251 makes it wait for note-off with due tick -1. Any
// other delay counts from the present tick: 50 at tick 1000 is due at 1050.
void VoiceEngine::startLayer (int layer) noexcept
{
    const auto& p = block (context.track).sound->layers[static_cast<std::size_t> (layer)];
    if (p.startDelay == 0)
    {
        startLayerVoice (layer);
        return;
    }
    DeferredLayerStart d;
    const bool atNoteOff = p.startDelay == 251;
    d.dueTick = atNoteOff ? -1 : tickCounter + p.startDelay;
    d.startAtNoteOff = atNoteOff ? 1 : 0;
    d.startEvenIfReleased = (! atNoteOff && (p.envelope[2].endMode & 1) != 0) ? 1 : 0;
    d.track = context.track;
    d.sourceBlock = context.sourceBlock;
    d.layer = layer;
    d.key = context.key;
    d.serial = context.serial;
    // The velocity's low bit gives way to the startEvenIfReleased flag: 101 becomes 100 when the
    // flag is 0, and 100 becomes 101 when it is 1.
    d.velocity = (context.velocity & ~1) | d.startEvenIfReleased;
    d.keyHeld = 1;
    deferred.push (d);
}

void VoiceEngine::startLayerVoice (int layer) noexcept
{
    const DecodedSound& sound = *block (context.track).sound;
    if (sound.layerOn[static_cast<std::size_t> (layer)] == 0)
        return;
    const auto& p = sound.layers[static_cast<std::size_t> (layer)];

    const int s = p.velocitySwitch;
    // A positive switch plays from the threshold up, a negative one below it, and 0 at every
    // velocity. Switch 3 gives 54, masked to 52, so velocity 52 passes with 3 and fails with -3.
    const int threshold = (18 * (s < 0 ? -s : s)) & 0x7C;
    if ((s > 0 && context.velocity < threshold) || (s < 0 && context.velocity >= threshold))
        return;

    const int k = context.transposedKey;
    const int lo = p.lowKey;
    const int hi = p.highKey;
    const int f = p.keyRangeFade;
    int level = 127;
    // A fade of -128 means hard limits; other fades change the level but reject no key. A negative
    // fade lowers the level toward the high key, a positive one toward the low key. For range 40
    // to 60 and key 50 the fraction is 32768, so fade -64 gives -64 + 32 + 127 = 95. Keys at full
    // level are handled apart, since a fraction of 65536 would be masked to 0.
    if (f == -128)
    {
        if (k < lo || k > hi)
            return;
    }
    else if (lo < hi)
    {
        if (f < 0)
            level = k <= lo ? 127 : (k >= hi ? f + 127 : f + ((-f * ((((hi - k) * 65536) / (hi - lo)) & 0xFFFF)) >> 16) + 127);
        else
            level = k >= hi ? 127 : (k < lo ? 127 - f : ((f * ((((k - lo) * 65536) / (hi - lo)) & 0xFFFF)) >> 16) - f + 127);
    }
    context.keyRangeLevel = level;

    // In MIDI modes 3 and 4 a key mode of 0 acts as 3, so the layer looks for a voice to retrigger
    // before adding one.
    int m = p.keyMode;
    if (m == 0 && (settings.midiMode == 3 || settings.midiMode == 4))
        m = 3;
    if (m == 0)
    {
        context.glideRate = 0;
        startPolyVoice (layer, 0);
        return;
    }

    // The high byte holds semitones: last key 60 with no coarse tune gives 15360.
    context.glideStartPitch = sext16 ((block (context.track).lastKey + p.coarseTune) * 256);

    // The key is not compared, so a voice can be reused for a different key. Drum voices do not
    // match.
    const auto sameNote = [this, layer] (int v)
    {
        const auto& vr = voiceAt (v);
        return ! vr.isDrum() && vr.track == context.track && vr.layer == layer && vr.sourceBlock == context.sourceBlock;
    };
    int found = -1;
    const auto& released = allocator.list (releasedVoices);
    for (int i = 0; i < released.count && found < 0; ++i)
        if (sameNote (released[i]) && voiceAt (released[i]).state != VoiceRecord::cutting)
            found = released[i];
    for (const auto id : { playingVoices, startedVoices })
        for (int i = 0; i < allocator.list (id).count && found < 0; ++i)
            if (sameNote (allocator.list (id)[i]))
                found = allocator.list (id)[i];

    if (found >= 0)
    {
        retriggerVoice (found, layer, m);
        return;
    }
    context.glideRate = m == 2 ? sound.glideTime : 0;
    startPolyVoice (layer, m);
}

void VoiceEngine::startPolyVoice (int layer, int type) noexcept
{
    const DecodedSound& sound = *block (context.track).sound;
    const auto& p = sound.layers[static_cast<std::size_t> (layer)];

    // Collect first: the choice below depends on which match is last.
    std::array<uint8_t, maxVoices> cut {};
    int cutCount = 0;
    const auto& released = allocator.list (releasedVoices);
    for (int i = 0; i < released.count; ++i)
    {
        const auto& vr = voiceAt (released[i]);
        if (vr.soundingKey == context.soundingKey && vr.track == context.track && vr.layer == layer && ! vr.isDrum())
            cut[static_cast<std::size_t> (cutCount++)] = static_cast<uint8_t> (released[i]);
    }
    for (int i = 0; i < cutCount; ++i)
        cutVoice (cut[static_cast<std::size_t> (i)], i == cutCount - 1 ? sound.cutOffRate : 10);

    // With no free voice, one of the matches just cut is taken before the allocator is asked. Of
    // three, cut[1] is reused and the last keeps its own fade; a single match is reused itself.
    int v = -1;
    if (allocator.list (freeVoices).count > 0)
        v = allocator.list (freeVoices)[0];
    else if (cutCount == 0)
    {
        if (! allocator.allocateVoice (p.priorityClass, voices, v))
            return;
    }
    else
        v = cut[static_cast<std::size_t> (cutCount >= 2 ? cutCount - 2 : 0)];

    voiceAt (v).priorityClass = p.priorityClass;
    startVoice (v, layer);
    // releaseVoice reads this type: 0 means the voice never falls back to a held note.
    voiceAt (v).startType = static_cast<uint8_t> (type);
}

// A releasing voice is cut and the layer started anew. Otherwise types 2 and 3 steer the running
// voice to the new pitch without touching its envelopes, while other types start again, on a free
// voice if there is one, with the present pitch as glide start.
void VoiceEngine::retriggerVoice (int v, int layer, int type) noexcept
{
    auto& vr = voiceAt (v);
    const DecodedSound& sound = *block (context.track).sound;
    const auto& p = sound.layers[static_cast<std::size_t> (layer)];

    const auto startOn = [this, &p, layer, type] (int target)
    {
        voiceAt (target).priorityClass = p.priorityClass;
        startVoice (target, layer);
        voiceAt (target).startType = static_cast<uint8_t> (type);
    };

    if (vr.state == VoiceRecord::releasing)
    {
        cutVoice (v, 10);
        context.glideRate = type == 2 ? sound.glideTime : 0;
        startOn (allocator.list (freeVoices).count > 0 ? allocator.list (freeVoices)[0] : v);
        return;
    }

    context.glideStartPitch = vr.pitch.current;
    context.glideRate = sound.glideTime;

    if (type == 2 || type == 3)
    {
        vr.pitch.target = layerTargetPitch (p);
        vr.key = context.key;
        // With the new serial, the earlier key's note-off no longer matches this voice.
        vr.serial = context.serial;
        vr.pressureMode = context.pressureMode;
        vr.heldPressure = 0;
        vr.pitch.start (tables, context.glideStartPitch, context.glideRate);
        vr.state = VoiceRecord::sounding;
        vr.startType = static_cast<uint8_t> (type);
        // A voice still waiting in the started list stays there so that its start is committed.
        if (allocator.listOf (v) != startedVoices)
            allocator.moveToEnd (playingVoices, v);
        context.lastVoice = v;
        return;
    }

    if (allocator.list (freeVoices).count > 0)
    {
        const int fresh = allocator.list (freeVoices)[0];
        allocator.moveToEnd (releasedVoices, v);
        cutVoice (v, sound.cutOffRate);
        startOn (fresh);
    }
    else
    {
        startOn (v);
    }
}

//==============================================================================
void VoiceEngine::noteOff (int blockIndex, int key) noexcept
{
    auto& b = block (blockIndex);
    int32_t serial = -1;
    if (! b.removeHeldNote (static_cast<uint8_t> (key & 0x7F), serial))
        return;

    if (serial >= 0)
    {
        cancelDeferred (serial);

        // Releasing can retrigger or move voices: walk a snapshot and re-check each voice.
        const VoiceList snapshot = allocator.list (playingVoices);
        for (int i = 0; i < snapshot.count; ++i)
        {
            const int v = snapshot[i];
            auto& vr = voiceAt (v);
            if (allocator.listOf (v) != playingVoices || vr.serial != serial)
                continue;
            vr.pressureMode = 2;
            if (b.sustain == 0 || block (vr.track).sustainActs == 0)
            {
                releaseVoice (v);
            }
            else
            {
                // The pedal parks the voice in the released list with its envelopes untouched,
                // until sustainChanged releases it. A sostenuto hold keeps its state, so that
                // pedal has to let go first.
                if (vr.state != VoiceRecord::sostenutoHeld)
                    vr.state = VoiceRecord::sustained;
                allocator.moveToEnd (releasedVoices, v);
            }
        }
    }
    commitStartedVoices();
}

// Goes straight to startLayerVoice, because startLayer would queue the layer again. The sound is
// looked up now, so a track changed since the note-on plays its present sound.
void VoiceEngine::startDeferred (const DeferredLayerStart& d, bool followPressure) noexcept
{
    auto& tb = block (d.track);
    if (tb.sound == nullptr)
        return;
    fillNoteContext (d.track, d.sourceBlock, d.key, d.velocity, d.keyHeld != 0 ? d.serial : currentSerial);
    if (d.keyHeld == 0 || ! followPressure)
        context.pressureMode = 0;
    startLayerVoice (d.layer);
}

void VoiceEngine::runDeferredEvents() noexcept
{
    DeferredStartQueue::Batch due {};
    const int dueCount = deferred.takeDue (tickCounter, due);
    for (int i = 0; i < dueCount; ++i)
    {
        startDeferred (due[static_cast<std::size_t> (i)], true);
        commitStartedVoices();
    }
}

// Starts the layers that wait for this note-off. Their key is already up, so each voice is
// released right away, without releaseVoice, which could retrigger it for another held note.
void VoiceEngine::cancelDeferred (int32_t serial) noexcept
{
    DeferredStartQueue::Batch atNoteOff {};
    const int startCount = deferred.takeAtNoteOff (serial, atNoteOff);
    for (int i = 0; i < startCount; ++i)
    {
        startDeferred (atNoteOff[static_cast<std::size_t> (i)], false);
        const int v = context.lastVoice;
        if (v < 0)
            continue;
        auto& vr = voiceAt (v);
        if (vr.state == VoiceRecord::freeState || vr.params == nullptr)
            continue;
        releaseLayerEnvelopes (vr);
        vr.state = VoiceRecord::releasing;
    }
}

//==============================================================================
void VoiceEngine::setTrackSound (int blockIndex, const DecodedSound* sound) noexcept
{
    // Refused here because block() would clamp: 20 would replace the sound of block 16.
    if (blockIndex < 0 || blockIndex > 16)
        return;
    blocks[static_cast<std::size_t> (blockIndex)].sound = sound;
}

// Compares addresses, not contents. Voices count too, since one may still be fading from a sound
// its track has dropped.
bool VoiceEngine::usesSound (const DecodedSound& sound) const noexcept
{
    for (const auto& b : blocks)
        if (b.sound == &sound)
            return true;
    for (int v = 0; v < polyphony; ++v)
    {
        const auto& vr = voices[static_cast<std::size_t> (v)];
        if (vr.state != VoiceRecord::freeState && vr.sound == &sound)
            return true;
    }
    return false;
}

void VoiceEngine::applyGlobalRecord (std::span<const uint8_t, globalRecordSize> record) noexcept
{
    settings.takeRecord (record);
    // Each block reads its own 10-byte slice; block 3 starts at byte 28 + 30 = 58.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blocks[i].takeSettings (record.subspan (globalRecord::blockSettings + globalRecord::blockSettingsSize * i)
                                      .first<globalRecord::blockSettingsSize>());
}

} // namespace zarquin

/*
 * Cuts each render request into stretches that end at control ticks, so that the wave generator
 * works on a stretch at once while the effects run sample by sample. A tick advances the voices
 * first and then, at slower rates, the effects. Sounds are decoded ahead of rendering: the factory
 * table in the constructor, a track's sound when its record arrives. The voice engine is handed
 * the address of the sound in its slot, so the slot table must not be resized or moved while the
 * engine lives.
 */
#include "engine/SoundEngine.h"

#include "engine/RomReader.h"

#include <algorithm>

namespace zarquin
{

namespace
{
    // Engine samples per control tick, times 1000: the accumulator keeps the fraction between ticks.
    constexpr double tickAccumulatorStep = 29761.904761904763;

    // Both intervals count control ticks, so at one tick per millisecond they are about 4 ms and
    // 12 ms.
    constexpr int64_t levelRampTickInterval = 4;
    constexpr int64_t realtimeTickInterval = 12;

    // The ends of the signed 20-bit range: divided by 16 they give -32768 and 32767, so the
    // narrowing to 16 bits cannot wrap.
    constexpr int32_t effectInputMin = -0x80000;
    constexpr int32_t effectInputMax = 0x7FFFF;

    // 2^-15: a DSP output word as a float sample.
    constexpr float outputScale = 1.0f / 32768.0f;

    // A voice sum as a 16-bit effect input: clamped to 20 bits, then divided by 16 (toward zero).
    inline int16_t effectInputOf (int32_t sum) noexcept
    {
        return static_cast<int16_t> (std::clamp (sum, effectInputMin, effectInputMax) / 16);
    }

    SoundRecord readFactorySound (const RomReader& rom, int sound) noexcept
    {
        // The two ROM halves interleave, so a sound's bytes are not contiguous: byte 3 of sound 1
        // is at 0xC00134 + 408 + 6 = 0xC002D2, and sound 40 starts at 0xC00135, between the first
        // two bytes of sound 0.
        SoundRecord record {};
        for (std::size_t j = 0; j < record.size(); ++j)
            record[j] = rom.byteAt (factorySoundByteAddress (sound, static_cast<int> (j)));
        return record;
    }
}

SoundEngine::SoundEngine (std::span<const uint8_t> programRomImage,
                          std::span<const uint8_t> firstWaveRom,
                          std::span<const uint8_t> secondWaveRom)
    : programRom (programRomImage),
      sampleMemory (firstWaveRom, secondWaveRom),
      factorySounds (factorySoundCount),
      generator (sampleMemory.words()),
      slots (trackSlotCount)
{
    // The factory table is filled before the voice engine receives this object as its sound
    // source, so that a lookup finds decoded sounds.
    const RomReader rom (programRom);
    for (int k = 0; k < factorySoundCount; ++k)
        factorySounds[static_cast<std::size_t> (k)] = decodeSound (readFactorySound (rom, k));

    generator.activeVoiceCount = initialPolyphony;
    effectsProcessor = std::make_unique<EffectsProcessor> (programRom);
    voices = std::make_unique<VoiceEngine> (rom, generator, static_cast<const FactorySoundSource&> (*this), initialPolyphony);

    const DecodedSound& first = factorySounds.front();
    lastEffectNumber = first.effectNumber;
    std::copy (first.effectParameters.begin(), first.effectParameters.end(), lastEffectParameters.begin());
    effectsProcessor->installInitialProgram (lastEffectNumber, lastEffectParameters);
}

SoundEngine::~SoundEngine() = default;

//==============================================================================
void SoundEngine::render (float* left, float* right, int count) noexcept
{
    EffectsDsp& dsp = effectsProcessor->dsp();

    for (int done = 0; done < count;)
    {
        // The counter starts at 0, so a tick precedes the very first sample. This decrement
        // accounts for the first sample of the stretch, the subtraction below for the rest.
        if (--samplesLeft <= 0)
            runControlTick();

        // Voice registers change only in control ticks, so the samples up to the next tick are one
        // stretch for the wave generator.
        const int length = std::min ({ samplesLeft, count - done, WaveGenerator::maxStretch });
        // With 29 samples to go and 10 requested, 20 remain here; the next call decrements to 19
        // and renders those before its tick. Block sizes therefore do not move the ticks.
        samplesLeft -= length - 1;
        renderVoices (length);

        for (int k = 0; k < length; ++k)
        {
            // Sum 0 is the unheard pair: its voices are rendered but never reach the effects.
            for (std::size_t pair = 0; pair < 3; ++pair)
            {
                effectInputs[2 * pair] = effectInputOf (stretchSums[pair + 1][k][0]);
                effectInputs[2 * pair + 1] = effectInputOf (stretchSums[pair + 1][k][1]);
            }

            // Tested for each sample and ahead of the DSP, so that a running change advances in
            // sample time, independent of the stretch length.
            if (effectsProcessor->isChangeRunning())
                effectsProcessor->processEvents();

            int16_t outputs[2] = {};
            dsp.process (effectInputs.data(), outputs);
            left[done + k] = static_cast<float> (outputs[0]) * outputScale;
            right[done + k] = static_cast<float> (outputs[1]) * outputScale;
        }
        done += length;
    }
}

void SoundEngine::renderVoices (int length) noexcept
{
    // Only the first length entries are cleared; render() reads no further, so older sums beyond
    // them do no harm.
    for (auto& pair : stretchSums)
        for (int k = 0; k < length; ++k)
            pair[static_cast<std::size_t> (k)] = {};

    generator.renderStretch (stretchSums, length);
}

void SoundEngine::runControlTick() noexcept
{
    // A tick lasts 29 or 30 samples: 29761.9 gives 29 and leaves 761.9, then 30523.8 gives 30.
    // Dropping the remainder would make every tick 29 samples long and the control rate too fast.
    tickAccumulator += tickAccumulatorStep;
    samplesLeft = static_cast<int32_t> (tickAccumulator * 0.001);
    tickAccumulator -= samplesLeft * 1000.0;

    voices->controlTick();
    voices->advanceTickCounter();
    if (voices->hasDeferredEvents())
        voices->runDeferredEvents();

    // Counting before the tests puts the first level ramp on tick 4 and the first controller
    // update on tick 12, where both run, the ramp first.
    ++tickCounter;

    if (tickCounter % levelRampTickInterval == 0)
        effectsProcessor->levelRampTick();

    if (tickCounter % realtimeTickInterval == 0)
    {
        // Read after the voices have had their tick, so the effects see the flag as this tick left
        // it.
        controllers[9] = voices->effectTriggerFlag() ? 1 : 0;
        effectsProcessor->updateRealtimeControls (controllers);
    }
}

//==============================================================================
int SoundEngine::chooseTrackSlot (std::span<const TrackSoundSlot> candidates, int location, int track,
                                  const std::bitset<trackSlotCount>& used) noexcept
{
    // The limit keeps s within the bitset, whose test() throws when out of range and would end the
    // program from a noexcept function.
    const int count = static_cast<int> (std::min (candidates.size(), static_cast<std::size_t> (trackSlotCount)));

    for (int s = count; --s >= 0;)
        if (candidates[static_cast<std::size_t> (s)].location == location)
            return s;

    for (int s = 0; s < count; ++s)
        if (candidates[static_cast<std::size_t> (s)].isFree() || ! used.test (static_cast<std::size_t> (s)))
            return s;

    // With every slot in use, the track's own number picks the slot to overwrite, even though
    // voices still use its sound.
    return track >= 0 && track < count ? track : -1;
}

void SoundEngine::applyTrackRecord (int track, int location, std::span<const uint8_t, soundRecordSize> sound) noexcept
{
    // A negative location would match (and so reuse) a free slot and leave it marked free while a track plays it.
    if (track < 0 || track >= VoiceEngine::blockCount || location < 0)
        return;

    // A slot counts as used only while the voice engine reports its sound in use, so a slot with a
    // known location can still be given to a new one.
    std::bitset<trackSlotCount> used;
    for (std::size_t s = 0; s < slots.size(); ++s)
        if (! slots[s].isFree() && voices->usesSound (slots[s].sound))
            used.set (s);

    const int chosen = chooseTrackSlot (slots, location, track, used);
    if (chosen < 0)
        return;

    // The sound is decoded in place before the track is pointed at it, so the track is never set
    // to a slot with its former contents.
    TrackSoundSlot& slot = slots[static_cast<std::size_t> (chosen)];
    slot.location = location;
    slot.sound = decodeSound (sound.data());
    voices->setTrackSound (track, &slot.sound);
}

void SoundEngine::applyGlobalRecord (std::span<const uint8_t, VoiceEngine::globalRecordSize> record) noexcept
{
    voices->applyGlobalRecord (record);
    applyGlobalSettings (record[globalRecord::effectProgram], record.subspan<globalRecord::effectParameters, 10>());
}

void SoundEngine::applyGlobalSettings (uint8_t effectProgram, std::span<const uint8_t, 10> params) noexcept
{
    effectsProcessor->applyGlobalSettings (effectProgram, params, lastEffectNumber, lastEffectParameters);
}

//==============================================================================
const DecodedSound* SoundEngine::factorySound (int number) const noexcept
{
    return number >= 0 && number < factorySoundCount ? &factorySounds[static_cast<std::size_t> (number)] : nullptr;
}

const TrackSoundSlot& SoundEngine::trackSlot (int index) const noexcept
{
    return slots[static_cast<std::size_t> (std::clamp (index, 0, trackSlotCount - 1))];
}

int SoundEngine::slotIndexOf (const DecodedSound* sound) const noexcept
{
    // Compares addresses, not contents: an equal sound stored elsewhere, such as a factory sound,
    // gives -1, and so does nullptr.
    for (std::size_t s = 0; s < slots.size(); ++s)
        if (&slots[s].sound == sound)
            return static_cast<int> (s);
    return -1;
}

} // namespace zarquin

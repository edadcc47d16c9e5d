#pragma once

#include "engine/DecodedSound.h"
#include "engine/DeferredStartQueue.h"
#include "engine/MidiRouter.h"
#include "engine/TrackBlock.h"
#include "engine/VoiceAllocator.h"
#include "engine/VoiceGlobals.h"
#include "engine/VoiceModulation.h"
#include "engine/VoiceRecord.h"
#include "engine/VoiceRomTables.h"
#include "engine/WaveGenerator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zarquin
{

/**
    Where the voice engine finds the factory sounds that a program change
    loads. The SoundEngine implements it over its 80 decoded factory sounds.
    Called on the audio thread: it must neither allocate nor lock, and the
    sound it returns must stay valid for the engine's lifetime.
*/
class FactorySoundSource
{
public:
    virtual ~FactorySoundSource() = default;

    /** Factory sound 0-79, or nullptr when there is none. */
    virtual const DecodedSound* factorySound (int number) const noexcept = 0;
};

/**
    The unit's sound firmware: turns MIDI into voices and keeps the
    wave-generator registers of every voice up to date.

    It owns seventeen track blocks, 128 voice records with their four lists
    and update ring, and up to 64 deferred layer starts, all in fixed arrays:
    nothing allocates after construction. Every method runs on the audio
    thread. The SoundEngine drives it once per millisecond of engine time with
    controlTick(), advanceTickCounter() and, while hasDeferredEvents(),
    runDeferredEvents(); it hands it sounds with setTrackSound() and settings
    with applyGlobalRecord(). The plug-in shell calls handleMidi(),
    setPolyphony() and releaseAll().
*/
class VoiceEngine
{
public:
    static constexpr int maxVoices = 128;
    static constexpr int blockCount = TrackBlock::count;
    static constexpr int maxDeferred = DeferredStartQueue::capacity;
    static constexpr std::size_t globalRecordSize = globalRecord::size;

    /**
        The ROM image, the generator and the factory sounds must outlive the
        engine. The polyphony is clamped to 1-128.
    */
    VoiceEngine (RomReader programRom, WaveGenerator& generator, const FactorySoundSource& factorySounds,
                 int polyphony = 32) noexcept;

    VoiceEngine (const VoiceEngine&) = delete;
    VoiceEngine& operator= (const VoiceEngine&) = delete;

    //==============================================================================
    /** One control tick: updates a share of the voices and ramps every voice's registers. */
    void controlTick() noexcept;

    /** Advances the 64-bit tick counter that deferred starts are timed by; once per control tick. */
    void advanceTickCounter() noexcept { ++tickCounter; }

    bool hasDeferredEvents() const noexcept { return ! deferred.empty(); }

    /** Starts the deferred layers that are due at the current tick count. */
    void runDeferredEvents() noexcept;

    /** Raised during a tick by a voice on a track whose output select is 4. */
    bool effectTriggerFlag() const noexcept { return triggerFlag != 0; }

    /**
        Takes the engine fields of a 209-byte GlobalRecord: bytes 0-11 (MIDI
        mode, base channel, controllers and program changes on, layering
        flags, fine tune, bend range, controller copy track, program change
        track, layering group, selected-track count), 12-27 (selected tracks)
        and 28-197 (the seventeen 10-byte block settings). Bytes 198-208 (the
        effect program) are the SoundEngine's.
    */
    void applyGlobalRecord (std::span<const uint8_t, globalRecordSize> record) noexcept;

    /** Makes a block (0-16; others are ignored) play a sound; nullptr: no sound. */
    void setTrackSound (int block, const DecodedSound* sound) noexcept;

    /** True when a track block refers to the sound or an active voice plays from it. */
    bool usesSound (const DecodedSound& sound) const noexcept;

    //==============================================================================
    /**
        One channel message: status byte 0x80-0xEF and its data bytes. Other
        statuses, and messages shorter than their status needs, do nothing;
        data bytes are masked to 7 bits.
    */
    void handleMidi (std::span<const uint8_t> message) noexcept;

    /** Clamps n to 1-128; a change cuts every voice and empties every held-note list. */
    void setPolyphony (int n) noexcept;

    /** Panic: empties held notes and deferred starts and fades every active voice out quickly. */
    void releaseAll() noexcept;

    /** A note laid over the layering group (block 0-16). */
    void noteOn (int block, int key, int velocity) noexcept;

    /** Plays one block's sound for a note whose held-note entry exists. */
    void noteOnTrack (int block, int sourceBlock, int key, int velocity) noexcept;

    void noteOff (int block, int key) noexcept;

    //==============================================================================
    int getPolyphony() const noexcept { return polyphony; }
    int64_t getTickCounter() const noexcept { return tickCounter; }
    const VoiceGlobals& globals() const noexcept { return settings; }
    const VoiceRecord& voice (int index) const noexcept { return voices[static_cast<std::size_t> (index & 127)]; }
    const TrackBlock& trackBlock (int block) const noexcept { return blocks[static_cast<std::size_t> (clampBlock (block))]; }
    const VoiceList& freeList() const noexcept { return allocator.list (freeVoices); }
    const VoiceList& playingList() const noexcept { return allocator.list (playingVoices); }
    const VoiceList& releasedList() const noexcept { return allocator.list (releasedVoices); }
    int ringNext (int voiceIndex) const noexcept { return allocator.ringNext (voiceIndex); }
    int ringCursor() const noexcept { return allocator.ringCursor(); }
    int deferredStartCount() const noexcept { return deferred.size(); }
    int32_t nextNoteSerial() const noexcept { return nextSerial; }

private:
    using enum VoiceAllocator::ListId;

    struct NoteContext
    {
        int32_t track = 0;
        int32_t sourceBlock = 0;
        int32_t key = 0;
        int32_t velocity = 0;
        int8_t transposedKey = 0;
        int32_t soundingKey = 21;
        int32_t keyRangeLevel = 127;
        int32_t serial = 0;
        uint8_t pressureMode = 0;
        int16_t targetPitch = 0;
        int32_t glideRate = 0;
        int16_t glideStartPitch = 0;
        int32_t lastVoice = -1;
    };

    static int clampBlock (int block) noexcept { return block < 0 ? 0 : (block > 16 ? 16 : block); }
    TrackBlock& block (int b) noexcept { return blocks[static_cast<std::size_t> (clampBlock (b))]; }
    VoiceRecord& voiceAt (int v) noexcept { return voices[static_cast<std::size_t> (v & 127)]; }
    VoiceRegisters& slotOf (int v) noexcept { return generator.slots[static_cast<std::size_t> (v & 127)]; }

    // Voice lifecycle
    void resetVoices() noexcept;
    void silenceVoice (int v) noexcept;
    int prepareVoiceStart (int v) noexcept;
    void commitStartedVoices() noexcept;
    void freeVoice (int v) noexcept;
    void cutVoice (int v, int rateIndex) noexcept;
    void releaseVoice (int v) noexcept;
    void releaseEnvelopes (int v) noexcept;
    void releaseLayerEnvelopes (VoiceRecord& vr) noexcept;

    // Note starts
    void fillNoteContext (int track, int sourceBlock, int key, int velocity, int32_t serial) noexcept;
    void startTrackSound (int track) noexcept;
    void startLayer (int layer) noexcept;
    void startLayerVoice (int layer) noexcept;
    void startPolyVoice (int layer, int type) noexcept;
    void retriggerVoice (int v, int layer, int type) noexcept;
    void startVoice (int v, int layer) noexcept;
    void startDrumVoice (int v, const KeyMapEntry& entry) noexcept;
    void cancelDeferred (int32_t serial) noexcept;
    void startDeferred (const DeferredLayerStart& d, bool followPressure) noexcept;
    int32_t advanceSerial() noexcept;

    // Voice start and register programming
    void setUpLayerVoice (int v) noexcept;
    int16_t layerTargetPitch (const VoiceParams& p) const noexcept;
    void programRegisters (int v) noexcept;

    // Control tick and voice update
    void updateNextVoice() noexcept;
    void updateVoice (int v) noexcept;
    void updateDrumVoice (int v) noexcept;
    void stepRamps() noexcept;
    bool advanceEnvelope (int v, int i) noexcept;
    int releaseRate (const VoiceRecord& vr, const EnvelopeParams& e) const noexcept
    {
        return Envelope::releaseRate (e, blocks[static_cast<std::size_t> (clampBlock (vr.track))].releaseOffset);
    }

    // MIDI
    void controlChange (const MidiRoute& route, int controller, uint8_t value) noexcept;
    void sustainChanged (int pedalBlock) noexcept;
    void sostenutoChanged (int pedalBlock) noexcept;
    void programChange (const MidiRoute& route, int program) noexcept;

    //==============================================================================
    VoiceRomTables tables;
    WaveGenerator& generator;
    const FactorySoundSource& factory;

    int32_t polyphony = 32;
    TrackBlocks blocks {};
    VoiceGlobals settings;
    MidiRouter router;
    VoiceModulation modulation { tables, blocks };

    VoiceAllocator allocator;

    std::array<VoiceRecord, maxVoices> voices {};

    int32_t stepCounter = 0;
    int32_t rampDivider = 4;
    RandomSource randomSource;
    uint8_t triggerFlag = 0;

    NoteContext context;
    int32_t currentSerial = 0;
    int32_t nextSerial = 0;

    DeferredStartQueue deferred;

    int64_t tickCounter = 0;
};

} // namespace zarquin

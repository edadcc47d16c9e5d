#pragma once

#include "engine/DecodedSound.h"

#include <array>
#include <cstdint>
#include <span>

namespace zarquin
{

/** A held note of a track block: key and the serial of its note-on. */
struct HeldNote
{
    uint8_t key = 0;
    int32_t serial = -1;
};

/** One of the seventeen blocks: 0 is the performance block, 1-16 the unit's tracks. */
struct TrackBlock
{
    /** Blocks in all: the performance block and sixteen tracks. */
    static constexpr int count = 17;
    static constexpr int maxHeldNotes = 128;

    const DecodedSound* sound = nullptr;
    uint8_t midiChannel = 0;
    uint8_t status = 1;                 ///< 2 and 3: the block plays no notes
    uint8_t lowKey = 21;
    uint8_t highKey = 108;
    uint8_t layeringEnabled = 1;

    uint8_t pitchBend = 64;             ///< MSB
    uint8_t modWheel = 0;
    uint8_t reservedController = 0;     ///< no message sets it
    uint8_t footController = 0;
    uint8_t volumeController = 127;     ///< CC 7
    uint8_t sustain = 0;
    uint8_t sostenuto = 0;
    uint8_t cc71 = 0;
    int8_t releaseOffset = 0;           ///< CC 72 - 64
    uint8_t channelPressure = 0;

    uint8_t volume = 127;
    uint8_t pan = 128;                  ///< read as a signed byte; 128 (-128): each layer's own pan
    uint8_t outputSelect = 4;           ///< 0-2 stereo pairs 1-3; 3, 4 by sound (4 also raises the effect trigger)
    uint8_t pressureMode = 1;           ///< 1 and 2: voices follow pressure
    uint8_t sustainActs = 1;
    int8_t transpose = 0;
    uint8_t lastKey = 0;

    std::array<uint8_t, 128> polyPressure {};
    std::array<HeldNote, maxHeldNotes> heldNotes {};   ///< newest first
    int32_t heldNoteCount = 0;

    bool playsNotes() const noexcept { return status != 2 && status != 3; }

    /**
        Takes a block's ten bytes of a GlobalRecord: MIDI channel, status (bits
        4-5) and pressure mode (bits 6-7), sustain pedal acts, low key, high key,
        transpose, volume, pan, output select, enabled for layering.
    */
    void takeSettings (std::span<const uint8_t, 10> settings) noexcept;

    /** A controller the block keeps (1, 4, 7, 64, 66, 71 or 72; others are ignored) takes a value. */
    void setController (int controller, uint8_t value) noexcept;

    /** The controller values a program change carries over from another block (the performance block). */
    void takeControllersOf (const TrackBlock& other) noexcept;

    /** Adds a held note at the front; false (and nothing added) when 128 are held. */
    bool pushHeldNote (uint8_t key, int32_t serial) noexcept;

    /** Removes the first held note with this key; false when there is none. */
    bool removeHeldNote (uint8_t key, int32_t& serial) noexcept;
};

/** The seventeen blocks, by block number. */
using TrackBlocks = std::array<TrackBlock, TrackBlock::count>;

} // namespace zarquin

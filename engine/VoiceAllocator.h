#pragma once

#include "engine/VoiceRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zarquin
{

/** An ordered list of voice indices (free, playing, started or released). */
struct VoiceList
{
    static constexpr int capacity = 128;

    std::array<uint8_t, capacity> voices {};
    int32_t count = 0;

    int operator[] (int i) const noexcept { return voices[static_cast<std::size_t> (i)]; }
    bool contains (int voice) const noexcept;

    void append (int voice) noexcept;
    void insertFront (int voice) noexcept;
    /** Removes the first occurrence and closes the gap; absent voices are ignored. */
    void remove (int voice) noexcept;
    void clear() noexcept { count = 0; }
};

/**
    Which voice plays next: the four voice lists (every voice below the
    polyphony is in exactly one), the ring that orders the periodic updates,
    and the choice of a voice to steal. Knows voices by index only; the voice
    records stay with the VoiceEngine. Audio thread only.
*/
class VoiceAllocator
{
public:
    static constexpr int maxVoices = VoiceList::capacity;

    enum ListId : uint8_t { freeVoices = 0, playingVoices = 1, startedVoices = 2, releasedVoices = 3, noList = 255 };

    VoiceAllocator() noexcept { listIds.fill (noList); }

    /** Every voice below the polyphony (1-128) free (the free list reads polyphony - 1 ... 0), the ring in index order, the cursor at 0. */
    void reset (int polyphony) noexcept;

    const VoiceList& list (ListId id) const noexcept { return lists[id]; }

    /** The list a voice is in. */
    ListId listOf (int v) const noexcept { return static_cast<ListId> (listIds[static_cast<std::size_t> (v & 127)]); }

    void moveToEnd (ListId list, int v) noexcept;
    void moveToFront (ListId list, int v) noexcept;

    /** The voice at the ring cursor; the cursor moves on to its successor. */
    int takeNextInRing() noexcept
    {
        const int v = cursor;
        cursor = nextInRing[static_cast<std::size_t> (v)];
        return v;
    }

    /**
        Moves a voice in the ring to just before the cursor, so that it is
        updated last; a pending start goes four voices later, so that it is
        programmed soon.
    */
    void relinkInRing (int v, bool pending) noexcept;

    int ringNext (int v) const noexcept { return nextInRing[static_cast<std::size_t> (v & 127)]; }
    int ringCursor() const noexcept { return cursor; }

    /**
        The voice to steal for a start of a priority class (the caller has tried
        the free list): first a class-0 voice, released before playing, then for
        classes above 0 a class-1 voice, then for classes above 1 the first
        released or playing voice. Fails when none qualifies or when the chosen
        voice has the same class and is still waiting for its start.
    */
    bool allocateVoice (int priorityClass, const std::array<VoiceRecord, maxVoices>& voices, int& voice) const noexcept;

private:
    void unlist (int v) noexcept;

    std::array<VoiceList, 4> lists {};
    std::array<uint8_t, maxVoices> listIds {};
    std::array<uint8_t, maxVoices> nextInRing {};
    std::array<uint8_t, maxVoices> previousInRing {};
    int32_t cursor = 0;
    int32_t polyphony = 1;
};

} // namespace zarquin

/*
 * Keeps two independent orders over the same voice indices: lists by playing state, and a doubly
 * linked ring for updates. Each voice's list id mirrors its list membership, so moves must go
 * through moveToEnd() or moveToFront(), which change both. reset() has to come first, since it
 * builds the ring and fills the free list. allocateVoice() only names a voice to steal; moving it
 * is left to the caller.
 */
#include "engine/VoiceAllocator.h"

namespace zarquin
{

//==============================================================================
bool VoiceList::contains (int voice) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (voices[static_cast<std::size_t> (i)] == voice)
            return true;
    return false;
}

void VoiceList::append (int voice) noexcept
{
    // A full list drops the voice silently. Its capacity equals the highest voice count, so this
    // is not reached while a voice is listed once.
    if (count < capacity)
        voices[static_cast<std::size_t> (count++)] = static_cast<uint8_t> (voice);
}

void VoiceList::insertFront (int voice) noexcept
{
    if (count >= capacity)
        return;
    for (int i = count; i > 0; --i)
        voices[static_cast<std::size_t> (i)] = voices[static_cast<std::size_t> (i - 1)];
    voices[0] = static_cast<uint8_t> (voice);
    ++count;
}

void VoiceList::remove (int voice) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        if (voices[static_cast<std::size_t> (i)] != voice)
            continue;
        for (int j = i + 1; j < count; ++j)
            voices[static_cast<std::size_t> (j - 1)] = voices[static_cast<std::size_t> (j)];
        --count;
        return;
    }
}

//==============================================================================
void VoiceAllocator::reset (int newPolyphony) noexcept
{
    polyphony = newPolyphony;
    for (auto& l : lists)
        l.clear();
    // Voices at or above the polyphony keep this id and stay out of the ring.
    listIds.fill (noList);

    for (int v = 0; v < polyphony; ++v)
    {
        const auto i = static_cast<std::size_t> (v);
        lists[freeVoices].insertFront (v);
        listIds[i] = freeVoices;
        nextInRing[i] = static_cast<uint8_t> ((v + 1) % polyphony);
        // Adding the polyphony first avoids a negative remainder: with 32 voices, the predecessor
        // of voice 0 is 31 % 32 = 31.
        previousInRing[i] = static_cast<uint8_t> ((v + polyphony - 1) % polyphony);
    }
    cursor = 0;
}

void VoiceAllocator::unlist (int v) noexcept
{
    // The mask keeps the index inside the 128 entries. The noList test is needed because 255 is no
    // index into the four lists.
    auto& id = listIds[static_cast<std::size_t> (v & 127)];
    if (id != noList)
        lists[id].remove (v);
    id = noList;
}

void VoiceAllocator::moveToEnd (ListId list, int v) noexcept
{
    unlist (v);
    lists[list].append (v);
    listIds[static_cast<std::size_t> (v & 127)] = list;
}

void VoiceAllocator::moveToFront (ListId list, int v) noexcept
{
    unlist (v);
    lists[list].insertFront (v);
    listIds[static_cast<std::size_t> (v & 127)] = list;
}

void VoiceAllocator::relinkInRing (int v, bool pending) noexcept
{
    // With one voice the ring is that voice alone: unlinking it would leave nothing to link it to.
    if (polyphony <= 1)
        return;

    const auto at = [] (int i) { return static_cast<std::size_t> (i); };
    const int next = nextInRing[at (v)];
    const int previous = previousInRing[at (v)];
    // The cursor must leave the voice before it is unlinked, or the anchor below would be the
    // voice itself and the ring would break.
    if (cursor == v)
        cursor = next;
    nextInRing[at (previous)] = static_cast<uint8_t> (next);
    previousInRing[at (next)] = static_cast<uint8_t> (previous);

    // With eight voices in index order and the cursor at 0, relinking voice 5 puts it after 7, so
    // it comes last. If pending, the anchor is 4 and the order becomes 0 1 2 3 5 4 6 7. In a ring
    // of five or fewer the four steps can wrap round, so a pending voice may land last as well.
    int anchor = cursor;
    if (pending)
        for (int i = 0; i < 4; ++i)
            anchor = nextInRing[at (anchor)];

    const int before = previousInRing[at (anchor)];
    nextInRing[at (before)] = static_cast<uint8_t> (v);
    previousInRing[at (v)] = static_cast<uint8_t> (before);
    nextInRing[at (v)] = static_cast<uint8_t> (anchor);
    previousInRing[at (anchor)] = static_cast<uint8_t> (v);
}

bool VoiceAllocator::allocateVoice (int priorityClass, const std::array<VoiceRecord, maxVoices>& voices, int& voice) const noexcept
{
    const auto record = [&voices] (int v) -> const VoiceRecord& { return voices[static_cast<std::size_t> (v & 127)]; };
    // Takes the match nearest the front, so the order in which voices were listed decides among
    // equals.
    const auto firstOfClass = [this, &record] (ListId id, int cls)
    {
        const auto& l = lists[id];
        for (int i = 0; i < l.count; ++i)
            if (record (l[i]).priorityClass == cls)
                return l[i];
        return -1;
    };

    int chosen = firstOfClass (releasedVoices, 0);
    if (chosen < 0)
        chosen = firstOfClass (playingVoices, 0);

    if (chosen < 0)
    {
        // A class-0 start may take only class-0 voices, and a class-1 start stops after class 1.
        // Started voices are not searched for any class.
        if (priorityClass == 0)
            return false;
        chosen = firstOfClass (releasedVoices, 1);
        if (chosen < 0)
            chosen = firstOfClass (playingVoices, 1);
    }

    if (chosen < 0)
    {
        if (priorityClass == 1)
            return false;
        // Here the class of the victim no longer counts: a class-2 start takes the front released
        // voice even if that one is of a higher class.
        if (lists[releasedVoices].count > 0)
            chosen = lists[releasedVoices][0];
        else if (lists[playingVoices].count > 0)
            chosen = lists[playingVoices][0];
        else
            return false;
    }

    // A pending voice of the same class ends the search with a failure; no second candidate is
    // tried. A pending voice of another class can still be taken. The output voice is written only
    // on success.
    const auto& vr = record (chosen);
    if (vr.priorityClass == priorityClass && vr.startPending != 0)
        return false;
    voice = chosen;
    return true;
}

} // namespace zarquin

#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace zarquin
{

/**
    The raw MIDI bytes that the audio thread hands to the unit thread: a single-producer,
    single-consumer byte ring that takes an event whole or not at all. Holds at most
    capacity - 1 bytes; neither side locks or allocates.
*/
class MidiByteRing
{
public:
    static constexpr int capacity = 0x40000;

    MidiByteRing() : bytes (static_cast<std::size_t> (capacity), 0) {}

    /** Producer: writes all `size` bytes (in two pieces where the ring wraps), or nothing when they do not fit. */
    bool writeEvent (const uint8_t* data, int size) noexcept
    {
        if (size <= 0 || data == nullptr || fifo.getFreeSpace() < size)
            return false;

        const auto scope = fifo.write (size);
        std::copy_n (data, scope.blockSize1, bytes.begin() + scope.startIndex1);
        std::copy_n (data + scope.blockSize1, scope.blockSize2, bytes.begin() + scope.startIndex2);
        return true;
    }

    /** Consumer: hands the waiting bytes, oldest first, to `use (const uint8_t*, int)` in at most two pieces, then releases them. */
    template <typename Use>
    int readAll (Use&& use)
    {
        const auto scope = fifo.read (fifo.getNumReady());

        if (scope.blockSize1 > 0)
            use (bytes.data() + scope.startIndex1, scope.blockSize1);

        if (scope.blockSize2 > 0)
            use (bytes.data() + scope.startIndex2, scope.blockSize2);

        return scope.blockSize1 + scope.blockSize2;
    }

    /** Consumer: drops every waiting byte. */
    void discardAll() noexcept { readAll ([] (const uint8_t*, int) {}); }

    int getNumReady() const noexcept { return fifo.getNumReady(); }
    int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }

private:
    juce::AbstractFifo fifo { capacity };
    std::vector<uint8_t> bytes;
};

} // namespace zarquin

#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace zarquin
{

/**
    A single-producer, single-consumer queue of plain records between two threads, on a
    `juce::AbstractFifo` of `slotCount` slots: at most slotCount - 1 records wait. Records are
    copied by value; neither side locks or allocates.
*/
template <typename Record, int slotCount>
class RecordQueue
{
public:
    static_assert (slotCount > 1);

    /** Producer: queues a copy; false (nothing queued) when every usable slot is taken. */
    bool push (const Record& record) noexcept
    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 != 1)
            return false;

        slots[static_cast<std::size_t> (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)] = record;
        return true;
    }

    /** Consumer: hands every waiting record to `use (const Record&)`, oldest first, then releases them all. */
    template <typename Use>
    int drain (Use&& use) noexcept
    {
        const auto scope = fifo.read (fifo.getNumReady());
        scope.forEach ([&] (int index) { use (slots[static_cast<std::size_t> (index)]); });
        return scope.blockSize1 + scope.blockSize2;
    }

    /** Consumer: copies only the newest waiting record into `out` and releases them all; false when none waits. */
    bool takeNewest (Record& out) noexcept
    {
        const auto ready = fifo.getNumReady();

        if (ready == 0)
            return false;

        const auto scope = fifo.read (ready);
        const auto newest = scope.blockSize2 > 0 ? scope.startIndex2 + scope.blockSize2 - 1
                                                 : scope.startIndex1 + scope.blockSize1 - 1;
        out = slots[static_cast<std::size_t> (newest)];
        return true;
    }

    int getNumReady() const noexcept { return fifo.getNumReady(); }
    int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }

private:
    juce::AbstractFifo fifo { slotCount };
    std::array<Record, static_cast<std::size_t> (slotCount)> slots {};
};

} // namespace zarquin

/*
 * Queues key events and tracks which held presses still await their release, so that a full queue
 * refuses new presses but still takes those releases.
 */
#include "ui/modes/HeldBackKeys.h"

#include <utility>

namespace zarquin::ui
{

void HeldBackKeys::hold (uint8_t button, bool pressed)
{
    // std::bitset::set throws for a position outside 0..31, so larger codes stop here.
    if (button >= buttonCodes)
        return;

    const auto bit = std::bitset<buttonCodes> {}.set (button);
    if (pressed)
    {
        if (events.size() >= limit)
            return;
        awaitingRelease |= bit;
    }
    else if ((awaitingRelease & bit).any())
    {
        awaitingRelease &= ~bit;
    }
    else if (earlierPresses == EarlierPresses::releasesDropped || events.size() >= limit)
    {
        return;
    }

    events.push_back (static_cast<uint16_t> (button | (pressed ? 0x100 : 0)));
}

std::vector<uint16_t> HeldBackKeys::take()
{
    awaitingRelease.reset();
    return std::exchange (events, {});
}

void HeldBackKeys::clear() noexcept
{
    awaitingRelease.reset();
    events.clear();
}

} // namespace zarquin::ui

#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarquin::ui
{

/**
    Key events that arrive while a screen cannot act on them, kept in arrival order to be
    replayed later, and kept bounded whatever arrives (remote keys come from SysEx).

    At most `limit` presses are kept; a release is kept when its press was. A release whose press
    came before the hold began is kept only while fewer than `limit` events wait, or never, as
    the screen chooses. So the list never holds more than `limit` events plus one release per
    button.
*/
class HeldBackKeys
{
public:
    enum class EarlierPresses { releasesDropped, releasesKept };

    static constexpr std::size_t limit = 256;
    static constexpr int buttonCodes = 32;

    explicit HeldBackKeys (EarlierPresses earlier) noexcept : earlierPresses (earlier) {}

    /** Holds one event, or drops it under the rules above. */
    void hold (uint8_t button, bool pressed);

    /** The held events (key code | pressed << 8), leaving none held. */
    std::vector<uint16_t> take();

    void clear() noexcept;
    bool empty() const noexcept { return events.empty(); }

private:
    EarlierPresses earlierPresses;
    std::vector<uint16_t> events;
    std::bitset<buttonCodes> awaitingRelease;   ///< buttons whose press is held and release not yet
};

} // namespace zarquin::ui

#include "plugin/core/MidiMessageFramer.h"

#include <algorithm>

namespace zarquin
{

namespace
{
    constexpr uint8_t sysExStart = 0xF0, sysExEnd = 0xF7;

    bool isStatus (uint8_t b) noexcept { return b >= 0x80; }
    bool isRealTime (uint8_t b) noexcept { return b >= 0xF8; }

    std::size_t fullLength (uint8_t status) noexcept
    {
        if (status == 0xF2)
            return 3;

        if (status == 0xF1 || status == 0xF3)
            return 2;

        if (status >= 0xF4)
            return 1;

        // A data byte in the status position is taken like a three-byte message.
        return (status >= 0xC0 && status <= 0xDF) ? 2 : 3;
    }
}

MidiMessageFramer::MidiMessageFramer()
{
    buffer.reserve (maxSysExLength);
}

void MidiMessageFramer::append (std::span<const uint8_t> bytes)
{
    buffer.insert (buffer.end(), bytes.begin(), bytes.end());
}

std::size_t MidiMessageFramer::nextMessageLength (std::size_t position) noexcept
{
    const auto remaining = buffer.size() - position;
    const auto first = buffer[position];
    skipAfter = false;

    if (skipping)
    {
        if (! isStatus (first))
        {
            skipAfter = true;
            return 1;
        }

        skipping = false;
    }

    if (first == sysExStart)
    {
        const auto limit = std::min (remaining, maxSysExLength);

        // A SysEx that waits sits at the front; only the bytes that arrived since need a look,
        // so a long message that trickles in costs time in proportion to its length.
        const auto from = position == 0 ? std::max<std::size_t> (sysExScanned, 1) : 1;

        for (auto i = from; i < limit; ++i)
        {
            const auto b = buffer[position + i];

            if (b == sysExEnd)
                return i + 1;

            if (isStatus (b) && ! isRealTime (b))
                return i;
        }

        if (remaining < maxSysExLength)
        {
            sysExScanned = remaining;
            return 0;
        }

        skipAfter = true;
        return maxSysExLength;
    }

    const auto length = std::min (fullLength (first), remaining);

    for (std::size_t i = 1; i < length; ++i)
        if (isStatus (buffer[position + i]))
            return i;

    return length;
}

} // namespace zarquin

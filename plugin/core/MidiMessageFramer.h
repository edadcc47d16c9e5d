#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zarquin
{

/**
    Cuts the raw MIDI bytes that the audio thread collects into whole messages for the unit
    controller. Bytes arrive in chunks; a SysEx that has not ended yet waits for later chunks.

    A message ends early at any status byte where a data byte belongs (a short event must not
    swallow the next one's status). A SysEx ends at its 0xF7, or, unfinished, before a status
    byte other than a real-time one, or after `maxSysExLength` bytes (the rest of it is then
    dropped up to the next status byte); an unfinished one is handed on all the same, so the
    receiver can report a failed transfer.
*/
class MidiMessageFramer
{
public:
    /** Longer than any dump the unit sends (a whole bank is about 36 KB). */
    static constexpr std::size_t maxSysExLength = 65536;

    MidiMessageFramer();

    /**
        Adds bytes behind those still waiting. After `deliver` fewer than `maxSysExLength` bytes
        wait, so the buffer never holds more than that plus what was added since.
    */
    void append (std::span<const uint8_t> bytes);

    /**
        Hands every complete message, oldest first, to `handle (const uint8_t* data, int length)`
        and keeps only an unfinished SysEx (and what follows it) for the next call.
    */
    template <typename Handler>
    void deliver (Handler&& handle)
    {
        std::size_t position = 0;

        while (position < buffer.size())
        {
            const auto length = nextMessageLength (position);

            if (length == 0)
                break;

            sysExScanned = 0;

            if (! skipping)
                handle (buffer.data() + position, static_cast<int> (length));

            skipping = skipAfter;
            position += length;
        }

        // Whatever waits is one unfinished SysEx that began in this call's bytes; once at the front it
        // stays there until it ends, so each byte is moved at most once.
        if (position == buffer.size())
            buffer.clear();
        else if (position > 0)
            buffer.erase (buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t> (position));
    }

    /** Bytes waiting for the rest of their message. */
    std::size_t pendingBytes() const noexcept { return buffer.size(); }

private:
    /** Length of the message at `position`; 0 when it is an unfinished SysEx that must wait. */
    std::size_t nextMessageLength (std::size_t position) noexcept;

    std::vector<uint8_t> buffer;
    std::size_t sysExScanned = 0;   // leading bytes of the waiting SysEx already known to hold no end
    bool skipping = false;   // dropping the data bytes left over from an over-long SysEx
    bool skipAfter = false;
};

} // namespace zarquin

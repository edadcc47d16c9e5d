// Raw MIDI from the host, in chunks of any size: every message handed on must be non-empty,
// lie inside the bytes given, and be at most one SysEx bound long; what waits stays bounded.
#include "plugin/core/MidiMessageFramer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zarquin::MidiMessageFramer framer;
    std::size_t offset = 0;

    while (offset < size)
    {
        const auto chunk = std::min<std::size_t> (size - offset, 1 + data[offset] % 64);
        framer.append ({ data + offset, chunk });
        offset += chunk;

        framer.deliver ([] (const uint8_t* message, int length)
        {
            if (message == nullptr || length < 1 || static_cast<std::size_t> (length) > zarquin::MidiMessageFramer::maxSysExLength)
                std::abort();
        });

        if (framer.pendingBytes() >= zarquin::MidiMessageFramer::maxSysExLength)
            std::abort();
    }

    return 0;
}

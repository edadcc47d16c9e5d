#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zarquin
{

/** Reading and writing `.syx` files: raw SysEx bytes, as a bank or sound dump produces them. */
struct SysExFile
{
    /** Larger files are refused unread; a whole-bank dump is far smaller. */
    static constexpr std::size_t maxFileSize = 1 << 20;

    /** Reads the whole file; false for a missing, unreadable or oversized file. */
    static bool read (const juce::File& file, std::vector<uint8_t>& bytes);

    /**
        True when the bytes hold at least one complete message for the unit: 0xF0, the unit's
        manufacturer and family bytes, at least three more header bytes, and then 0xF7.
    */
    static bool containsUnitMessage (std::span<const uint8_t> bytes) noexcept;

    /**
        Writes the bytes into a temporary file beside the target and then replaces the target
        with it, so that a failed save leaves an existing file as it was. False when nothing
        was written or any step failed.
    */
    static bool write (const juce::File& file, std::span<const uint8_t> bytes);
};

} // namespace zarquin

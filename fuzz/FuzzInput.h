#pragma once

#include <cstddef>
#include <cstdint>

namespace zarquin::fuzz
{

// Reads a fuzzer's input front to back; past its end every read gives zeros, so a short input
// still drives a whole run.
struct FuzzInput
{
    const uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool has (std::size_t n) const { return size - at >= n; }
    uint8_t next() { return at < size ? data[at++] : 0; }

    uint16_t next16()
    {
        const auto high = next();
        return static_cast<uint16_t> ((high << 8) | next());
    }

    uint32_t next32()
    {
        const auto high = next16();
        return (uint32_t (high) << 16) | next16();
    }
};

} // namespace zarquin::fuzz

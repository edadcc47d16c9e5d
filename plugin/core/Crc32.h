#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarquin
{

/**
    The CRC-32 of IEEE 802.3 and zlib (reflected polynomial 0xEDB88320, initial value
    0xFFFFFFFF, result complemented), computed bit by bit.
*/
uint32_t crc32 (std::span<const uint8_t> bytes) noexcept;

} // namespace zarquin

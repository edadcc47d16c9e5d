/*
 * Checksums a byte span without a lookup table, at eight shift steps per byte; an empty span gives
 * 0.
 */
#include "plugin/core/Crc32.h"

namespace zarquin
{

uint32_t crc32 (std::span<const uint8_t> bytes) noexcept
{
    constexpr uint32_t polynomial = 0xEDB88320u;
    uint32_t crc = 0xFFFFFFFFu;

    for (const auto byte : bytes)
    {
        crc ^= byte;

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1u) != 0 ? polynomial : 0u);
    }

    return ~crc;
}

} // namespace zarquin

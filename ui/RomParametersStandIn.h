#pragma once

// STAND-IN: the Ui core only owns the ROM parameter model; this holds its
// place until the real class lands. Delete it and include ui/RomParameters.h.

#include <cstdint>
#include <span>

namespace zarquin::ui
{

class RomParameters
{
public:
    explicit RomParameters (std::span<const uint8_t> image) : programRom (image) {}

    std::span<const uint8_t> programRom;
};

} // namespace zarquin::ui

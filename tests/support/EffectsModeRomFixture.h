#pragma once

#include "support/SystemRomFixture.h"

#include <cstdint>

namespace zarquin::test
{

/**
    The system ROM (SystemRomFixture) plus the effects pages and the
    processor-value page.

    Effect programs "DRY", "REV", "DLY" (0..2, the list entry "FX" at cell 0);
    programs 0 and 1 show page group 0, program 2 group 1. Default parameters:
    program 1 the bytes 11..20, program 2 the bytes 21..30.
    - group 0 -> table 144: page 600 "FX" and "P0" (parameter 0, 0..99, cell 8),
      page 604 "FX" and "P1" (parameter 1, cell 8);
    - group 1 -> table 145: page 608 "FX" and "P9" (parameter 9, cell 8).
    Processor values (page record 572): "S" the selector (0..20) at cell 0,
    on row 1 "H", "M", "L" at cells 16, 21 and 26.
*/
class EffectsModeRomFixture : public SystemRomFixture
{
public:
    EffectsModeRomFixture();

    static constexpr uint32_t program = 0xC07AB0;
    static constexpr uint32_t param0 = 0xC07AB8;
    static constexpr uint32_t param1 = 0xC07AC0;
    static constexpr uint32_t param9 = 0xC07AC8;
};

} // namespace zarquin::test

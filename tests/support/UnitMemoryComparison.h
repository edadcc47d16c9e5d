#pragma once

#include "ui/UnitMemory.h"

#include <string>

namespace zarquin::test
{

/**
    Compares two unit memories field by field and names the first field that
    differs ("" when none). Without `includeUnsaved` only what the state blob
    carries is compared (slot byte 35, the ROM banks and the note activity are
    left out).
*/
std::string firstDifference (const ui::UnitMemory& a, const ui::UnitMemory& b, bool includeUnsaved = false);

} // namespace zarquin::test

#pragma once

#include <cstdint>

namespace zarquin::ui
{

/** Unit-controller time is counted in ticks of one millisecond; always 64-bit. */
using TickCount = int64_t;

} // namespace zarquin::ui

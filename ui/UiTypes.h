#pragma once

#include <cstdint>

namespace zarquin::ui
{

/** Unit-controller time is counted in ticks of one millisecond; always 64-bit. */
using TickCount = int64_t;

/** How long a message (and a question's hint) stays on the LCD, in ticks. */
constexpr int messageTicks = 1500;

/** Auto-repeat of a held key as the screens arm it: the first repeat after keyRepeatDelay ticks, then one every keyRepeatRate. */
constexpr int keyRepeatDelay = 400;
constexpr int keyRepeatRate = 400;

} // namespace zarquin::ui

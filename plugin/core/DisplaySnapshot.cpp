/*
 * Flattens a display state, the LED states and a glyph generation into one snapshot marked as
 * powered.
 */
#include "plugin/core/DisplaySnapshot.h"

#include <algorithm>
#include <cstring>

namespace zarquin
{

DisplaySnapshot DisplaySnapshot::fromDisplayState (const ui::DisplayState& state, const uint8_t* ledStates,
                                                   int32_t generation) noexcept
{
    DisplaySnapshot s;
    std::copy (state.text.begin(), state.text.end(), s.text);

    // Only a state of exactly 1 counts as blinking.
    for (std::size_t i = 0; i < state.blink.size(); ++i)
        s.blink[i] = state.blink[i] == 1 ? 1 : 0;

    s.cursor = state.cursor;
    std::copy (state.glyphs.begin(), state.glyphs.end(), s.glyphs);
    s.glyphGeneration = generation;
    // `ledStates` must point to at least sizeof (s.leds) readable bytes.
    std::memcpy (s.leds, ledStates, sizeof (s.leds));
    s.powered = true;
    return s;
}

} // namespace zarquin

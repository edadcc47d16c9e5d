#include "plugin/core/DisplaySnapshot.h"

#include <cstring>

namespace zarquin
{

namespace
{
    constexpr std::size_t stateTextOffset = 0;
    constexpr std::size_t stateBlinkOffset = 32;
    constexpr std::size_t stateCursorOffset = 64;
    constexpr std::size_t stateGlyphsOffset = 68;

    int32_t readInt32LittleEndian (const uint8_t* p) noexcept
    {
        const auto value = static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8)
                         | (static_cast<uint32_t> (p[2]) << 16) | (static_cast<uint32_t> (p[3]) << 24);
        return static_cast<int32_t> (value);
    }
}

DisplaySnapshot DisplaySnapshot::fromDisplayState (const uint8_t* state, const uint8_t* ledStates,
                                                   int32_t generation) noexcept
{
    DisplaySnapshot s;
    std::memcpy (s.text, state + stateTextOffset, sizeof (s.text));

    for (std::size_t i = 0; i < sizeof (s.blink); ++i)
        s.blink[i] = state[stateBlinkOffset + i] == 1 ? 1 : 0;

    s.cursor = readInt32LittleEndian (state + stateCursorOffset);
    std::memcpy (s.glyphs, state + stateGlyphsOffset, sizeof (s.glyphs));
    s.glyphGeneration = generation;
    std::memcpy (s.leds, ledStates, sizeof (s.leds));
    s.powered = true;
    return s;
}

} // namespace zarquin

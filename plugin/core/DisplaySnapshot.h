#pragma once

#include "ui/Display.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zarquin
{

/**
    The unit's LCD and mode LEDs, handed from the unit thread to the editor. A plain value of
    144 bytes; the processor keeps one, overwritten and copied under its snapshot lock.
*/
struct DisplaySnapshot
{
    /** The LCD, row 0 columns 0..15 then row 1. Codes are unsigned: 0..7 are the custom glyphs. */
    uint8_t text[32] {};

    /** 1 where the cell blinks, else 0. */
    uint8_t blink[32] {};

    /** Cursor cell 0..31 (row x 16 + column), -1 when no cursor is shown. */
    int32_t cursor = -1;

    /** The eight custom glyphs, 8 rows each; the low five bits of a row are its dots. */
    uint8_t glyphs[64] {};

    /** Grows by one each time the glyph rows change. */
    int32_t glyphGeneration = 0;

    /** The four mode LEDs: 0 off, 1 on, 2 blinking. */
    uint8_t leds[4] {};

    /** False only in the processor's initial snapshot, before the unit has drawn anything. */
    bool powered = false;

    /** The processor's initial snapshot: all zero but the cursor, which is hidden. */
    static DisplaySnapshot initial() noexcept { return {}; }

    /** Builds a powered snapshot from the unit controller's display state and its first four LED bytes. */
    static DisplaySnapshot fromDisplayState (const ui::DisplayState& state, const uint8_t* ledStates,
                                             int32_t generation) noexcept;
};

static_assert (sizeof (DisplaySnapshot::text) == ui::displayCells && sizeof (DisplaySnapshot::blink) == ui::displayCells);
static_assert (sizeof (DisplaySnapshot::glyphs) == ui::glyphCount * ui::glyphRows);
static_assert (sizeof (DisplaySnapshot) == 144);
static_assert (offsetof (DisplaySnapshot, text) == 0);
static_assert (offsetof (DisplaySnapshot, blink) == 32);
static_assert (offsetof (DisplaySnapshot, cursor) == 64);
static_assert (offsetof (DisplaySnapshot, glyphs) == 68);
static_assert (offsetof (DisplaySnapshot, glyphGeneration) == 132);
static_assert (offsetof (DisplaySnapshot, leds) == 136);
static_assert (offsetof (DisplaySnapshot, powered) == 140);
static_assert (std::is_trivially_copyable_v<DisplaySnapshot> && std::is_standard_layout_v<DisplaySnapshot>);

} // namespace zarquin

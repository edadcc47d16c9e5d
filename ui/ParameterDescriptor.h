#pragma once

#include <cstdint>
#include <string>

namespace zarquin::ui
{

/**
    One editable value of the unit as the program ROM describes it, decoded
    from the 8-byte descriptor record by RomParameters::describe.

    A plain value type, copied freely. The limits are what stepping and the
    default use: signed types compare against `low` as a signed value, all
    types against `high` as an unsigned byte. For a string-list descriptor
    (`indirect`) the limits are 0 and listCount - 1.
*/
struct ParameterDescriptor
{
    /** Unit address of the ROM record. */
    uint32_t address = 0;

    /** The identifier of bytes 0-1: byte 0 << 7 | byte 1 >> 1. */
    int32_t id = 0;

    /** The limits: byte 2 sign-extended and byte 3 zero-extended (or 0 and count - 1 for a list). */
    int32_t low = 0;
    int32_t high = 0;

    /** True when bytes 2-3 refer to a string list, which then also gives the limits. */
    bool indirect = false;

    /** The string-list reference; all zero when not indirect. */
    uint32_t listAddress = 0;
    int32_t listShift = 0;  ///< 0..7
    int32_t listWidth = 0;  ///< characters per string, 0..31
    int32_t listCount = 0;  ///< number of values, 0..255

    /** Value type 0..31 (byte 4 bits 0-4). */
    uint8_t type = 0;

    /** Byte 5: bits 0-4 the LCD cell of the name, bit 5 a space after the name,
        bit 6 a space after the "=", bit 7 set means no "=". */
    uint8_t layout = 0;

    /** Unit address of the name text, 0 when the entry has none. */
    uint32_t nameAddress = 0;

    /** The name as a display byte stream (it may hold display commands); empty when there is none. */
    std::string name;

    /** Byte 4 bit 5: redraw the whole page after a change. */
    bool fullRedraw = false;

    /** Byte 4 bit 6: the cursor passes over the entry. */
    bool cursorSkip = false;

    /** Byte 4 bit 7: only the name is shown; the value is neither shown nor changed. */
    bool nameOnly = false;
};

} // namespace zarquin::ui

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zarquin::ui
{

/** Number of character cells of the LCD: two rows of 16, cells 0..15 then 16..31. */
constexpr int displayCells = 32;
constexpr int displayColumns = 16;
constexpr int glyphCount = 8;
constexpr int glyphRows = 8;
constexpr int ledCount = 16;

/** LED states as the display keeps them. */
enum LedState : uint8_t
{
    ledOff = 0,
    ledOn = 1,
    ledBlinking = 2
};

/**
    The display as the plug-in shell receives it: 132 bytes, laid out exactly
    as the record it is copied into (text, blink flags, cursor or -1 when
    hidden, then eight glyphs of eight rows).
*/
struct DisplayState
{
    std::array<uint8_t, displayCells> text {};
    std::array<uint8_t, displayCells> blink {};
    int32_t cursor = -1;
    std::array<uint8_t, glyphCount * glyphRows> glyphs {};

    bool operator== (const DisplayState&) const = default;
};

static_assert (sizeof (DisplayState) == 132);
static_assert (offsetof (DisplayState, blink) == 32);
static_assert (offsetof (DisplayState, cursor) == 64);
static_assert (offsetof (DisplayState, glyphs) == 68);

/** A byte string of the display byte stream (characters and display commands). */
using DisplayBytes = std::vector<uint8_t>;

/**
    The unit's front-panel display as the unit controller sees it: the 2 x 16
    character LCD with per-cell blinking, a cursor, eight user glyphs and
    sixteen LED states (0..3 are the panel's mode LEDs).

    Screens draw either through the calls below or by feeding the unit's
    display byte stream to write(). Every operation adds to `traffic`, the
    number of display bytes produced, which the Ui uses to slow auto-repeat
    the way the unit's LCD does; only the Ui resets it.

    The fields are plain state that the Ui and the screens read and set
    directly; `cursor` is kept within 0..31 by every operation here.
*/
class Display
{
public:
    /** Sets the power-on state: LEDs off, blank text, glyphs from the ROM. Leaves `traffic` alone. */
    void reset (std::span<const uint8_t> programRom);

    /** Blanks the text and blink flags, cursor to 0, blink attribute off (display command 0x8C). */
    void clear();

    /** Stores any byte value at the cursor and advances it while it is below cell 31. */
    void putChar (uint8_t c);

    /** Clears all blink flags and makes following characters blink (command 0x90). */
    void blinkOn();

    /** Puts the cursor on a cell, clamped to 0..31; two bytes of traffic, as the cursor command takes. */
    void setCursor (int cell);

    /** Blanks n cells from the cursor on, stopping at cell 31; the cursor stays (command 0x95 n). */
    void erase (int n);

    /** Interprets a byte string as the display byte stream. */
    void write (std::span<const uint8_t> bytes);

    /** Writes the ROM text at a unit address (see readRomText). */
    void showRomText (std::span<const uint8_t> programRom, uint32_t address);

    /** Adds to `traffic`, saturating instead of overflowing when nobody resets it for a long time. */
    void addTraffic (int32_t bytes) noexcept;

    DisplayState getState() const noexcept;

    std::array<uint8_t, ledCount> leds {};
    int32_t traffic = 0;
    std::array<uint8_t, displayCells> text {};
    std::array<uint8_t, displayCells> blink {};
    std::array<std::array<uint8_t, glyphRows>, glyphCount> glyphs {};
    int32_t cursor = 0;
    std::array<int32_t, 2> savedCursors {};
    bool blinkAttribute = false;
    bool cursorShown = false;

private:
    void storeAtCursor (uint8_t c) noexcept;
    std::size_t cursorCell() const noexcept;
};

/** Image offset of the three glyph records loaded at power-on (9 bytes each). */
constexpr uint32_t romGlyphRecordsOffset = 0x7CD4;

/** Image offset of the table of 16-bit addresses of the texts that 0x9E n inserts. */
constexpr uint32_t romTextInsertTableOffset = 0x5102;

/** Steps one text level may take, and the nesting depth at which insertions stop. */
constexpr int romTextStepLimit = 64;
constexpr int romTextMaxDepth = 4;

/**
    Steps that one readRomText call may take through all its nesting levels
    together. Each level keeps its own 64-step limit; this shared budget stops
    a hostile ROM from multiplying the work by 64 per level.
*/
constexpr int romTextTotalStepLimit = 64 * 64;

/**
    Fetches the ROM text at a unit address as a display byte stream: up to
    64 steps, ended early by 0x9F; 0x9E n inserts the text named by entry n of
    the insert table while depth is below 4. A byte outside the image is an
    ordinary character 0, so a text past the image is 64 NUL characters.
*/
DisplayBytes readRomText (std::span<const uint8_t> programRom, uint32_t address, int depth = 0);

} // namespace zarquin::ui

/*
 * Keeps a 2 x 16 character display in plain arrays and changes it through direct calls or by
 * decoding a stream of characters and commands. write() decodes that stream, using the same
 * methods that callers can use, and showRomText first expands a ROM text with its nested inserts.
 * Characters are stored at the cursor, and the bytes handled are counted in traffic. Glyphs stay
 * empty until reset loads them, and getState packs the result for the shell.
 */
#include "ui/Display.h"

#include "engine/RomReader.h"

#include <algorithm>
#include <limits>

namespace zarquin::ui
{

namespace
{
    constexpr uint8_t blank = 0x20;
    constexpr int lastCell = displayCells - 1;

    constexpr uint8_t textEnd = 0x9F;
    constexpr uint8_t textInsert = 0x9E;

    // budget is shared by reference with the nested calls and so limits the total work, while
    // steps starts again at each level. The address is held in 64 bits so that p cannot wrap at
    // the top of the 32-bit range.
    void appendRomText (const RomReader& rom, uint64_t address, int depth, int& budget, DisplayBytes& out)
    {
        auto p = address;

        for (int steps = 0; steps < romTextStepLimit; ++steps)
        {
            if (budget <= 0)
                return;
            --budget;

            // The lower bound is tested first because the unsigned subtraction would wrap below
            // the base.
            const bool inside = p >= romBaseAddress && p - romBaseAddress < rom.size();
            const auto b = rom.byteAt (p);

            if (inside && b == textEnd)
                return;

            if (inside && b == textInsert)
            {
                // At the depth limit the insert is dropped, but its two bytes are still skipped,
                // so the operand does not appear as a character.
                if (depth < romTextMaxDepth)
                {
                    const auto n = rom.byteAt (p + 1);
                    const auto nested = romBaseAddress | rom.wordAtOffset (romTextInsertTableOffset + 2u * n);
                    appendRomText (rom, nested, depth + 1, budget, out);
                }
                p += 2;
                continue;
            }

            out.push_back (b);
            p += 1;
        }
    }
}

void Display::reset (std::span<const uint8_t> programRom)
{
    leds.fill (ledOff);
    text.fill (blank);
    blink.fill (0);
    for (auto& g : glyphs)
        g.fill (0);

    const RomReader rom (programRom);
    for (uint32_t k = 0; k < 3; ++k)
    {
        // A record is a glyph number followed by eight rows; the masks keep the index within the
        // eight glyphs and each row to five bits.
        const auto record = romGlyphRecordsOffset + 9u * k;
        auto& glyph = glyphs[rom.byteAtOffset (record) & 7u];
        for (uint32_t row = 0; row < glyphRows; ++row)
            glyph[row] = static_cast<uint8_t> (rom.byteAtOffset (record + 1 + row) & 0x1F);
    }
    // Has to follow the loop, since it copies the loaded glyph 4 and replaces whatever a record
    // put into glyph 1.
    glyphs[1] = glyphs[4];

    cursor = 0;
    savedCursors.fill (0);
    blinkAttribute = false;
    cursorShown = false;
}

std::size_t Display::cursorCell() const noexcept
{
    // cursor is a public field, so it is clamped again before it indexes an array.
    return static_cast<std::size_t> (std::clamp (cursor, 0, lastCell));
}

void Display::storeAtCursor (uint8_t c) noexcept
{
    const auto cell = cursorCell();
    text[cell] = c;
    blink[cell] = blinkAttribute ? 1 : 0;
    // The cursor sticks at cell 31: a 33rd character written from cell 0 overwrites the 32nd.
    cursor = static_cast<int32_t> (cell) < lastCell ? static_cast<int32_t> (cell) + 1 : lastCell;
}

void Display::addTraffic (int32_t bytes) noexcept
{
    const auto sum = static_cast<int64_t> (traffic) + bytes;
    traffic = static_cast<int32_t> (std::clamp<int64_t> (sum, std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<int32_t>::max()));
}

void Display::clear()
{
    addTraffic (1);
    text.fill (blank);
    blink.fill (0);
    cursor = 0;
    blinkAttribute = false;
}

void Display::putChar (uint8_t c)
{
    addTraffic (1);
    storeAtCursor (c);
}

void Display::blinkOn()
{
    addTraffic (1);
    blink.fill (0);
    blinkAttribute = true;
}

void Display::setCursor (int cell)
{
    cursor = std::clamp (cell, 0, displayCells - 1);
    addTraffic (2);
}

void Display::erase (int n)
{
    addTraffic (2);
    const auto first = static_cast<int> (cursorCell());
    // With the cursor at 30, n = 5 gives min (35, 32) and blanks cells 30 and 31. The 64-bit sum
    // keeps a huge n from overflowing.
    const auto end = static_cast<int> (std::min<int64_t> (static_cast<int64_t> (first) + std::max (n, 0), displayCells));
    for (int cell = first; cell < end; ++cell)
    {
        text[static_cast<std::size_t> (cell)] = blank;
        blink[static_cast<std::size_t> (cell)] = 0;
    }
}

void Display::write (std::span<const uint8_t> bytes)
{
    const auto size = bytes.size();
    for (std::size_t i = 0; i < size; ++i)
    {
        const auto b = bytes[i];
        // Advances the loop's own index, so an operand is not read again as a character; a command
        // cut off at the end gets 0.
        const auto operand = [&]() -> uint8_t { ++i; return i < size ? bytes[i] : uint8_t { 0 }; };

        if (b < 0x80)
        {
            if (b >= 0x10 && b < 0x20)
                addTraffic (1);
            else
                putChar (b);
            continue;
        }

        switch (b)
        {
            case 0x85:
                if (operand() == 0x10)
                {
                    addTraffic (2);
                    if (cursor > 0)
                        cursor = static_cast<int32_t> (cursorCell()) - 1;
                }
                break;
            case 0x86: cursorShown = operand() == 2; addTraffic (2); break;
            case 0x87: cursor = operand() & 0x1F; addTraffic (2); break;
            case 0x88: savedCursors[operand() & 1u] = static_cast<int32_t> (cursorCell()); addTraffic (2); break;
            case 0x89: cursor = std::clamp (savedCursors[operand() & 1u], 0, lastCell); addTraffic (2); break;
            case 0x8C: clear(); break;
            case 0x8D: case 0x8E: case 0x8F:
            {
                const auto n = operand();
                // LED commands add no traffic, and a number of 16 or more is consumed without
                // effect.
                if (n < ledCount)
                    leds[n] = b == 0x8D ? ledOn : (b == 0x8E ? ledOff : ledBlinking);
                break;
            }
            case 0x90: blinkOn(); break;
            case 0x91: case 0x92: blinkAttribute = false; addTraffic (1); break;
            case 0x95: erase (operand()); break;
            // Other commands count as one byte without an operand, so the byte after them is
            // interpreted on its own.
            default: addTraffic (1); break;
        }
    }
}

void Display::showRomText (std::span<const uint8_t> programRom, uint32_t address)
{
    const auto bytes = readRomText (programRom, address, 0);
    write (bytes);
}

DisplayState Display::getState() const noexcept
{
    DisplayState state;
    state.text = text;
    state.blink = blink;
    state.cursor = cursorShown ? static_cast<int32_t> (cursorCell()) : -1;
    for (std::size_t g = 0; g < glyphs.size(); ++g)
        std::copy (glyphs[g].begin(), glyphs[g].end(), state.glyphs.begin() + static_cast<std::ptrdiff_t> (g * glyphRows));
    return state;
}

DisplayBytes readRomText (std::span<const uint8_t> programRom, uint32_t address, int depth)
{
    DisplayBytes out;
    int budget = romTextTotalStepLimit;
    appendRomText (RomReader (programRom), address, depth, budget, out);
    return out;
}

} // namespace zarquin::ui

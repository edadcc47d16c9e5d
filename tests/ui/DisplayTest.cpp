/*
 * Checks the 32-cell display with its blink flags, 16 LEDs and glyphs, and the reader that turns
 * ROM texts into bytes for it. A byte stream goes through Display::write, which moves the cursor,
 * changes cells and LEDs, and adds to a traffic count; direct calls such as putChar change the
 * same state. readRomText expands insertions and stops at a terminator or a step limit, and
 * showRomText joins the two halves by writing a ROM text to the display. The tests turn the
 * display's arrays into strings, so that one comparison covers every cell.
 */
#include "ui/Display.h"
#include "support/SyntheticRom.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    std::string textOf (const Display& d)
    {
        return std::string (d.text.begin(), d.text.end());
    }

    // Turns flags 0 and 1 into the digits '0' and '1', one per cell, so a mismatch shows its
    // position.
    std::string blinkOf (const Display& d)
    {
        std::string s;
        for (auto b : d.blink)
            s += static_cast<char> ('0' + b);
        return s;
    }

    // One digit per LED. Besides 0 and 1 a state 2 occurs, set by command 0x8F.
    std::string ledsOf (const Display& d)
    {
        std::string s;
        for (auto b : d.leds)
            s += static_cast<char> ('0' + b);
        return s;
    }

    /** 32 cells: the given start, then blanks. */
    std::string row (std::string start)
    {
        // Pads to the full width, so a comparison also proves that the cells after the given start
        // are blank. A longer start would be cut to 32.
        start.resize (32, ' ');
        return start;
    }

    std::string blinkRow (std::string start)
    {
        start.resize (32, '0');
        return start;
    }

    std::string ledRow (std::string start)
    {
        start.resize (16, '0');
        return start;
    }

    // The ROM exists only during this call. A test that needs glyphs or texts of its own builds
    // another ROM and passes that image.
    Display freshDisplay()
    {
        test::SyntheticProgramRom rom;
        Display d;
        d.reset (rom.image());
        return d;
    }
}

TEST (Display, ByteStreamCommands)
{
    // One stream and the whole state expected after it, so a command that disturbs something
    // besides its target fails as well.
    struct Case
    {
        const char* what;
        DisplayBytes stream;
        std::string text;
        std::string blink;
        int cursor;
        bool cursorShown;
        std::string leds;
        // Bytes counted for the stream, a missing operand included: 'A', 'B' and a final 0x87 make
        // 4. LED commands add nothing, nor does 0x85 with an operand other than 0x10.
        int traffic;
    };

    std::string fortyChars;
    for (int i = 0; i < 40; ++i)
        fortyChars += static_cast<char> ('A' + i % 26);
    const DisplayBytes forty (fortyChars.begin(), fortyChars.end());
    // cells 0..30 take the first 31 characters, cell 31 the last one written ('N', character 39)
    const std::string fortyText = fortyChars.substr (0, 31) + "N";

    // Operands need care when adding a case. Cursor positions are masked: 0x33 & 0x1F = 19, so 'X'
    // lands in cell 19 and the cursor ends at 20. A save with operand 3 is found again by a
    // restore with operand 1. Erasing leaves the cursor where it was and clears blink flags too:
    // with X, Y, Z blinking in cells 29 to 31, an erase of 5 from cell 30 stops at 31 and leaves
    // just the X and its flag.
    const Case cases[] = {
        { "characters", { 'A', 'B' }, row ("AB"), blinkRow (""), 2, false, ledRow (""), 2 },
        { "glyph codes are characters", { 0x00, 0x07, 0x0F }, row (std::string ("\x00\x07\x0F", 3)), blinkRow (""), 3, false, ledRow (""), 3 },
        { "0x10..0x1F ignored", { 0x10, 0x1F }, row (""), blinkRow (""), 0, false, ledRow (""), 2 },
        { "0x85 0x10 steps back", { 'A', 'B', 0x85, 0x10, 'C' }, row ("AC"), blinkRow (""), 2, false, ledRow (""), 5 },
        { "0x85 other operand does nothing", { 'A', 0x85, 0x11, 'C' }, row ("AC"), blinkRow (""), 2, false, ledRow (""), 2 },
        { "0x85 0x10 stops at cell 0", { 0x85, 0x10 }, row (""), blinkRow (""), 0, false, ledRow (""), 2 },
        { "0x86 2 shows the cursor", { 0x86, 0x02 }, row (""), blinkRow (""), 0, true, ledRow (""), 2 },
        { "0x86 other hides it", { 0x86, 0x02, 0x86, 0x01 }, row (""), blinkRow (""), 0, false, ledRow (""), 4 },
        { "0x87 masks to 0x1F", { 0x87, 0x33, 'X' }, row (std::string (19, ' ') + "X"), blinkRow (""), 20, false, ledRow (""), 3 },
        { "0x88/0x89 save and restore", { 0x87, 0x05, 0x88, 0x03, 0x87, 0x10, 0x89, 0x01, 'Z' },
          row ("     Z"), blinkRow (""), 6, false, ledRow (""), 9 },
        { "0x90 blinks, 0x91 stops", { 'A', 0x90, 'B', 0x91, 'C' }, row ("ABC"), blinkRow ("010"), 3, false, ledRow (""), 5 },
        { "0x90 clears earlier flags, 0x92 stops", { 0x90, 'A', 0x90, 'B', 0x92, 'C' }, row ("ABC"), blinkRow ("010"), 3, false, ledRow (""), 6 },
        { "0x8C clears text, blink and attribute", { 'A', 0x90, 'B', 0x8C, 'C' }, row ("C"), blinkRow (""), 1, false, ledRow (""), 5 },
        { "0x8C keeps cursorShown", { 0x86, 0x02, 0x8C }, row (""), blinkRow (""), 0, true, ledRow (""), 3 },
        { "LED commands cost nothing", { 0x8D, 0x00, 0x8F, 0x03, 0x8D, 0x0F, 0x8D, 0x05, 0x8E, 0x05, 0x8D, 0x20 },
          row (""), blinkRow (""), 0, false, "1002000000000001", 0 },
        { "0x95 blanks n cells", { 'A', 'B', 'C', 'D', 0x87, 0x01, 0x95, 0x02 }, row ("A  D"), blinkRow (""), 1, false, ledRow (""), 8 },
        { "0x95 stops at cell 31", { 0x90, 0x87, 29, 'X', 'Y', 'Z', 0x87, 30, 0x95, 0x05 },
          row (std::string (29, ' ') + "X"), blinkRow (std::string (29, '0') + "1"), 30, false, ledRow (""), 10 },
        { "ignored commands", { 0x80, 0x84, 0x8A, 0x8B, 0x93, 0x94, 0x96, 0x9E, 0x9F, 0xFF }, row (""), blinkRow (""), 0, false, ledRow (""), 10 },
        { "0x87 last byte sets cursor 0", { 'A', 'B', 0x87 }, row ("AB"), blinkRow (""), 0, false, ledRow (""), 4 },
        { "0x8D last byte lights LED 0", { 0x8D }, row (""), blinkRow (""), 0, false, ledRow ("1"), 0 },
        { "40 characters overwrite cell 31", forty, fortyText, blinkRow (""), 31, false, ledRow (""), 40 },
    };

    for (const auto& c : cases)
    {
        // Every case gets its own display, as cursor, blink attribute and traffic would otherwise
        // carry over into the next one.
        auto d = freshDisplay();
        d.write (c.stream);

        SCOPED_TRACE (c.what);
        EXPECT_EQ (textOf (d), c.text);
        EXPECT_EQ (blinkOf (d), c.blink);
        EXPECT_EQ (d.cursor, c.cursor);
        EXPECT_EQ (d.cursorShown, c.cursorShown);
        EXPECT_EQ (ledsOf (d), c.leds);
        EXPECT_EQ (d.traffic, c.traffic);
    }
}

// The calls take the same paths as the stream commands and cost the same, but putChar does not
// interpret its byte: 0x85 is stored, where in a stream it would start a command.
TEST (Display, CallsMatchTheirCommandsAndStoreHighCodes)
{
    auto d = freshDisplay();
    d.putChar (0xE0);
    d.putChar (0x9F);   // as a call, any byte value is a character
    d.blinkOn();
    d.putChar (0x85);
    EXPECT_EQ (d.text[0], 0xE0);
    EXPECT_EQ (d.text[1], 0x9F);
    EXPECT_EQ (d.text[2], 0x85);
    EXPECT_EQ (blinkOf (d), blinkRow ("001"));
    EXPECT_EQ (d.traffic, 4);

    // Set directly, so that moving back to cell 1 adds nothing to the traffic checked below.
    d.cursor = 1;
    d.erase (1);
    EXPECT_EQ (d.text[1], ' ');
    EXPECT_EQ (d.cursor, 1);
    d.clear();
    EXPECT_EQ (textOf (d), row (""));
    EXPECT_FALSE (d.blinkAttribute);
    // Four from the calls above (three characters and blinkOn), two for erase, which counts like a
    // command with its operand, and one for clear.
    EXPECT_EQ (d.traffic, 4 + 2 + 1);

    const auto state = d.getState();
    EXPECT_EQ (state.text[0], ' ');
}

TEST (Display, ResetLoadsRomGlyphsAndStateShowsThem)
{
    // Each glyph record is nine bytes, a number and eight rows, so the records start 9 apart. The
    // high bits are set on purpose to show the masking: 0xFC & 7 = 4, and a row of 0xE1 becomes
    // 0x01, 0xFF becomes 0x1F.
    test::SyntheticProgramRom rom;
    // glyph number from the low three bits, rows masked to five bits
    rom.writeBytes (0xC07CD4, std::vector<uint8_t> { 0xFC, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xFF });      // glyph 4
    rom.writeBytes (0xC07CDD, std::vector<uint8_t> { 0x01, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11 });      // glyph 1, then overwritten by glyph 4
    rom.writeBytes (0xC07CE6, std::vector<uint8_t> { 0x07, 0x01, 0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02 });      // glyph 7

    Display d;
    // Dirties what reset must clear: text, a visible cursor, LED 1, and a saved cursor, which is 1
    // at that point because 'Q' has been written.
    d.write (DisplayBytes { 'Q', 0x86, 0x02, 0x8D, 0x01, 0x88, 0x00 });
    // Traffic is the exception: reset leaves the count as it is.
    d.traffic = 77;
    d.reset (rom.image());

    EXPECT_EQ (d.traffic, 77);
    EXPECT_EQ (ledsOf (d), ledRow (""));
    const auto s = d.getState();
    // A hidden cursor is reported as -1, not as its cell.
    EXPECT_EQ (s.cursor, -1);
    EXPECT_EQ (std::string (s.text.begin(), s.text.end()), row (""));

    const std::array<uint8_t, 8> glyph4 { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x1F };
    const std::array<uint8_t, 8> glyph7 { 0x01, 0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02 };
    for (int g = 0; g < 8; ++g)
        for (int r = 0; r < 8; ++r)
        {
            // Glyph 1 must show the rows of glyph 4 and not the 0x11 rows of its own record.
            // Glyphs without a record here are all zero.
            const uint8_t expected = (g == 4 || g == 1) ? glyph4[static_cast<std::size_t> (r)]
                                   : g == 7 ? glyph7[static_cast<std::size_t> (r)] : 0;
            EXPECT_EQ (s.glyphs[static_cast<std::size_t> (g * 8 + r)], expected) << "glyph " << g << " row " << r;
        }

    // saved cursors were reset too
    d.write (DisplayBytes { 0x87, 9, 0x89, 0x00, 'x' });
    // The cursor was first moved to 9, so 'x' reaches cell 0 only through the restored value. A
    // saved cursor that had survived the reset would put it in cell 1.
    EXPECT_EQ (d.text[0], 'x');
}

TEST (Display, StateBytesAreLittleEndian)
{
    // The shell copies the state as it lies in memory: the record's 132 bytes.
    const auto bytesOf = [] (const DisplayState& state)
    {
        // Sized by the type itself, so the copy covers the record exactly.
        std::array<uint8_t, sizeof (DisplayState)> bytes {};
        std::memcpy (bytes.data(), &state, bytes.size());
        return bytes;
    };

    auto d = freshDisplay();
    d.write (DisplayBytes { 0x87, 0x13, 0x86, 0x02 });
    auto bytes = bytesOf (d.getState());
    // The cursor is a four-byte number from byte 64 on, low byte first: cell 19 gives 0x13, then
    // 0.
    EXPECT_EQ (bytes[64], 0x13);
    EXPECT_EQ (bytes[65], 0);
    EXPECT_EQ (bytes[0], ' ');

    d.write (DisplayBytes { 0x86, 0x00 });
    bytes = bytesOf (d.getState());
    // Hidden, the cursor is -1, which makes all four of its bytes 0xFF.
    for (int i = 64; i < 68; ++i)
        EXPECT_EQ (bytes[static_cast<std::size_t> (i)], 0xFF);
}

namespace
{
    constexpr uint32_t textAddress = 0xC10000;

    // An entry has room only for the low 16 bits of an address, so targets must lie in 0xC00000 to
    // 0xC0FFFF. Entry 9 for 0xC03000 puts 0x3000 at 0xC05114. The inserting text itself may lie
    // elsewhere, as at textAddress.
    void writeInsertEntry (test::SyntheticProgramRom& rom, uint8_t n, uint32_t target)
    {
        rom.write16 (0xC05102 + 2u * n, static_cast<uint16_t> (target & 0xFFFF));
    }

    std::string asString (const DisplayBytes& bytes)
    {
        // Built from the byte range, so NUL bytes are kept and counted; the tests past the image
        // end rely on that.
        return std::string (bytes.begin(), bytes.end());
    }
}

TEST (ReadRomText, EndsAtTerminatorOrAfter64Steps)
{
    test::SyntheticProgramRom rom;
    std::string seventy;
    for (int i = 0; i < 70; ++i)
        seventy += static_cast<char> ('A' + i % 26);
    rom.writeText (textAddress, seventy, false);
    rom.writeText (0xC11000, "HI\x9F", false);
    // These are the last two bytes of the image, so a read from here crosses its end.
    rom.writeText (0xC1FFFE, "AB", false);

    EXPECT_EQ (asString (readRomText (rom.image(), textAddress)), seventy.substr (0, 64));
    EXPECT_EQ (asString (readRomText (rom.image(), 0xC11000)), "HI");
    // Past the image every byte is an ordinary NUL, even where a terminator would be expected.
    EXPECT_EQ (readRomText (rom.image(), 0xC20000), DisplayBytes (64, 0));
    // Two bytes from the image and 62 NULs make up the 64 steps.
    EXPECT_EQ (asString (readRomText (rom.image(), 0xC1FFFE)), "AB" + std::string (62, '\0'));
    EXPECT_EQ (readRomText (rom.image(), 0xFFFFFFFF), DisplayBytes (64, 0));
}

TEST (ReadRomText, InsertsNestedTextsToDepthFour)
{
    test::SyntheticProgramRom rom;
    // Level k: digit k, insert level k + 1, letter k, end. Level 5 is never reached.
    for (uint8_t k = 0; k <= 5; ++k)
    {
        // The texts are 5 bytes long and 16 apart, so they do not overlap. Level 5 is written too,
        // so a reader that went one level too deep would show a '5'.
        const uint32_t address = 0xC02000 + 0x10u * k;
        rom.writeBytes (address, std::vector<uint8_t> { static_cast<uint8_t> ('0' + k), 0x9E, static_cast<uint8_t> (k + 1),
                                                        static_cast<uint8_t> ('a' + k), 0x9F });
        writeInsertEntry (rom, k, address);
    }

    // Digits appear on the way in and letters on the way out. At the deepest level the insertion
    // is dropped, but the text goes on to its letter.
    EXPECT_EQ (asString (readRomText (rom.image(), 0xC02000)), "01234edcba");
    // The third argument is the depth to start at: from 3 one insertion is still allowed, from 4
    // none.
    EXPECT_EQ (asString (readRomText (rom.image(), 0xC02000, 3)), "01ba");
    EXPECT_EQ (asString (readRomText (rom.image(), 0xC02000, 4)), "0a");
}

TEST (ReadRomText, NestedTextHasItsOwnStepLimit)
{
    test::SyntheticProgramRom rom;
    rom.writeText (0xC03000, std::string (70, 'n'), false);
    writeInsertEntry (rom, 9, 0xC03000);
    rom.writeBytes (textAddress, std::vector<uint8_t> { 'A', 0x9E, 9, 'B', 0x9F });

    // The limit of 64 ends only the inserted text. The outer one carries on after the insertion
    // and still reaches its 'B'.
    EXPECT_EQ (asString (readRomText (rom.image(), textAddress)), "A" + std::string (64, 'n') + "B");
}

TEST (ReadRomText, SelfInsertingTextIsBoundedInTotal)
{
    test::SyntheticProgramRom rom;
    // 'x' then an insertion of itself, over and over: unbounded this would be about 64^5 steps.
    std::vector<uint8_t> text;
    // 30 groups of three bytes make 90, more than the 64 steps of one text, so no level gets to
    // the end of what is written here.
    for (int i = 0; i < 30; ++i)
    {
        text.push_back ('x');
        text.push_back (0x9E);
        text.push_back (0x00);
    }
    rom.writeBytes (0xC04000, text);
    writeInsertEntry (rom, 0, 0xC04000);

    const auto result = readRomText (rom.image(), 0xC04000);
    // Only an upper bound is checked, because where the shared limit cuts the output depends on
    // how steps are counted.
    EXPECT_LE (result.size(), static_cast<std::size_t> (romTextTotalStepLimit));
    // The start is still the text as nesting gives it: five levels each open with 'x'.
    ASSERT_GE (result.size(), 5u);
    EXPECT_EQ (asString (DisplayBytes (result.begin(), result.begin() + 5)), "xxxxx");
}

TEST (Display, ShowRomTextWritesTheStream)
{
    test::SyntheticProgramRom rom;
    rom.writeBytes (textAddress, std::vector<uint8_t> { 0x8C, 'O', 'K', 0x8D, 0x02, 0x87, 0x10, 0x90, '!', 0x9F });
    auto d = freshDisplay();
    d.showRomText (rom.image(), textAddress);
    // 0x87 0x10 moves to cell 16, which leaves 14 blanks after the two characters in cells 0 and
    // 1.
    EXPECT_EQ (textOf (d), row (std::string ("OK") + std::string (14, ' ') + "!"));
    EXPECT_EQ (d.blink[16], 1);
    EXPECT_EQ (d.leds[2], ledOn);
    // Clear, two characters, cursor move with operand, blink and '!' make 7. The LED command costs
    // nothing, and the terminator 0x9F is not passed on to the display.
    EXPECT_EQ (d.traffic, 1 + 2 + 2 + 1 + 1);
}

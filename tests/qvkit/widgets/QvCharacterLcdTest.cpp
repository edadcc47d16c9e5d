/*
 * Checks a character display widget through its getters, through snapshots compared pixel by
 * pixel, and through its timer, ticked by hand. TestLcd replaces the widget's clock and its
 * on-screen test, so no window and no real waiting is needed. SnapshotFixture picks a size where
 * dots fall on whole pixels, and rowOf turns those pixels back into the five-bit rows that glyphs
 * are given in. Timer tests must set onScreen first, and fading tests must advance now before each
 * tick.
 */
#include "qvkit/widgets/QvCharacterLcd.h"

#include <gtest/gtest.h>

#include <limits>

using qvkit::QvCharacterLcd;

namespace
{
    // Counts repaints, decides whether the widget counts as on screen, and owns its clock.
    struct TestLcd : QvCharacterLcd
    {
        int repaints = 0;
        bool onScreen = false;
        double now = 1000.0;

        // The lambda reads now through this object, so time stands still until a test adds to it.
        TestLcd() { clock = [this] { return now; }; }

        void requestRepaint() override
        {
            ++repaints;
            QvCharacterLcd::requestRepaint();
        }

        bool isOnScreen() const override { return onScreen; }
    };

    const juce::Colour white { 0xffffffff }, background { 0xff102030 };

    // At 475 x 106 the default geometry scales by exactly 4: dots of 4 x 4 pixels, 1-pixel dot
    // gaps, 5-pixel column gaps, 12-pixel row gaps and 8-pixel margins, so dot (c, r, x, y)
    // covers x 8 + 29c + 5x .. +3 and y 8 + 51r + 5y .. +3.
    struct SnapshotFixture
    {
        TestLcd lcd;

        SnapshotFixture()
        {
            lcd.setSize (475, 106);
            // Unlit dots get a fully transparent colour, so they show the background exactly and
            // can be compared with ==.
            lcd.setColours ({ white, juce::Colour (0x00000000), background });
            lcd.loadDefaultFont();
        }

        juce::Image snapshot() { return lcd.createComponentSnapshot (lcd.getLocalBounds(), true, 1.0f); }

        static juce::Colour dotCentre (const juce::Image& image, int c, int r, int x, int y)
        {
            // The extra 2 lands inside the 4-pixel dot, off its edges. Dot (1, 0, 0, 0) is read at
            // x 8 + 29 + 2 = 39, y 10.
            return image.getPixelAt (8 + 29 * c + 5 * x + 2, 8 + 51 * r + 5 * y + 2);
        }
    };

    // Packs the five dots of one glyph row into bits, leftmost dot in bit 4. Row 0 of 'A' lights
    // dots 1, 2 and 3, giving 0x08 + 0x04 + 0x02 = 0x0E. Only exact white counts, so a half-faded
    // dot reads as unlit.
    uint8_t rowOf (const juce::Image& image, int c, int r, int y)
    {
        uint8_t bits = 0;
        for (int x = 0; x < 5; ++x)
            if (SnapshotFixture::dotCentre (image, c, r, x, y) == white)
                bits |= static_cast<uint8_t> (0x10 >> x);
        return bits;
    }
}

TEST (QvCharacterLcd, DefaultFontHoldsTheTellingRows)
{
    struct Case { int code; uint8_t rows[8]; };
    const Case cases[] = {
        { 0x41, { 0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x00 } },
        { 0x5C, { 0x11, 0x0A, 0x1F, 0x04, 0x1F, 0x04, 0x04, 0x00 } },
        { 0x7E, { 0x00, 0x04, 0x02, 0x1F, 0x02, 0x04, 0x00, 0x00 } },
        { 0xE7, { 0x00, 0x00, 0x0F, 0x11, 0x11, 0x11, 0x0F, 0x01 } },
        { 0xFF, { 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F } },
    };

    const auto& font = QvCharacterLcd::defaultFont();

    for (const auto& c : cases)
        for (int y = 0; y < 8; ++y)
            EXPECT_EQ (font[static_cast<std::size_t> (c.code)][static_cast<std::size_t> (y)], c.rows[y]) << std::hex << c.code << " row " << y;

    // Beyond the sampled glyphs, every row must stay below 0x20, since a cell has five columns,
    // and a glyph must be empty exactly for the codes listed.
    for (int code = 0; code < 256; ++code)
    {
        bool blank = true, fiveBits = true;
        for (auto row : font[static_cast<std::size_t> (code)])
        {
            blank = blank && row == 0;
            fiveBits = fiveBits && row < 0x20;
        }

        EXPECT_TRUE (fiveBits) << std::hex << code;
        const bool expectBlank = code <= 0x20 || (code >= 0x80 && code <= 0xA0) || code == 0xFE;
        EXPECT_EQ (blank, expectBlank) << std::hex << code;
    }
}

TEST (QvCharacterLcd, SnapshotLightsExactlyTheDotsOfTheCharacterRows)
{
    SnapshotFixture f;
    f.lcd.setCharacter (0, 0, 'A');
    f.lcd.setCharacter (15, 1, 0xE7);
    f.lcd.setCharacter (7, 0, 0xFF);          // codes above 0x7F are drawn too
    const uint8_t custom[8] = { 0x15, 0x0A, 0x15, 0x0A, 0x15, 0x0A, 0x15, 0x0A };
    // 0x15 and 0x0A are 10101 and 01010, a chequerboard, so a shift by one dot in either direction
    // would show.
    ASSERT_TRUE (f.lcd.setGlyphRows (3, custom));
    f.lcd.setCharacter (2, 1, 3);

    const auto image = f.snapshot();
    const auto& font = QvCharacterLcd::defaultFont();

    for (int r = 0; r < 2; ++r)
    {
        for (int c = 0; c < 16; ++c)
        {
            for (int y = 0; y < 8; ++y)
            {
                // Unwritten cells keep 0 here, so the loop also proves that no character spills
                // into a neighbour.
                uint8_t expected = 0;
                if (c == 0 && r == 0) expected = font[0x41][static_cast<std::size_t> (y)];
                if (c == 15 && r == 1) expected = font[0xE7][static_cast<std::size_t> (y)];
                if (c == 7 && r == 0) expected = 0x1F;
                if (c == 2 && r == 1) expected = custom[y];
                EXPECT_EQ (rowOf (image, c, r, y), expected) << "cell " << c << "," << r << " row " << y;
            }
        }
    }

    EXPECT_EQ (image.getPixelAt (8 + 4, 8 + 2), background) << "the gap after a lit dot stays dark";
    EXPECT_EQ (image.getPixelAt (1, 1), background);
}

TEST (QvCharacterLcd, CursorAndPowerDrawing)
{
    SnapshotFixture f;
    f.lcd.setCharacter (4, 1, 0x07);                  // a code without a glyph shows empty
    f.lcd.setCursor ({ 4, 1, QvCharacterLcd::CursorStyle::underline, 0, 1000 });

    auto image = f.snapshot();
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ (rowOf (image, 4, 1, y), y == 7 ? 0x1F : 0x00) << y;

    f.lcd.setCursor ({ 4, 1, QvCharacterLcd::CursorStyle::block, 0, 1000 });
    f.lcd.setCharacter (5, 1, 'A');
    image = f.snapshot();
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ (rowOf (image, 4, 1, y), 0x1F) << y;

    f.lcd.setCursor ({ 20, 5, QvCharacterLcd::CursorStyle::block, 0, 1000 }); // outside: stored, not drawn
    EXPECT_EQ (f.lcd.getCursor().column, 20);

    f.lcd.setPowered (false);
    image = f.snapshot();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 16; ++c)
            for (int y = 0; y < 8; ++y)
                EXPECT_EQ (rowOf (image, c, r, y), 0) << c << "," << r;
    EXPECT_EQ (image.getPixelAt (3, 3), background);
    // Row 4 of 'A' is 0x1F, so this dot would be lit with the power on.
    EXPECT_FALSE (f.lcd.isPixelLit (5, 1, 0, 4));
}

TEST (QvCharacterLcd, GeometryChecksRejectWithoutChanges)
{
    TestLcd lcd;
    lcd.loadDefaultFont();
    lcd.setCharacter (3, 1, 'Z');
    lcd.setCursor ({ 3, 1, 1, 0, 500 });

    const auto base = QvCharacterLcd::Geometry {};
    // Captures the default geometry by value and returns a changed copy, so an entry differs from
    // a valid geometry only in the fields it names.
    auto with = [base] (auto change) { auto g = base; change (g); return g; };
    using G = QvCharacterLcd::Geometry;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // 4096 x 4096 x 256 x 256 is 2^40, which wraps to 0 in 32 bits and would slip under a limit on
    // the dot count. NaN compares false with every limit, so a plain test for negative values
    // would let it through. A column gap of 3.0e38 is finite, but many of them added up overflow a
    // float.
    const G rejected[] = {
        with ([] (G& g) { g.pixelGapX = -0.25f; }),
        with ([] (G& g) { g.pixelWidth = 0.0f; }),
        with ([] (G& g) { g.columns = 4097; }),
        with ([] (G& g) { g.rows = 0; }),
        with ([] (G& g) { g.glyphHeight = 257; }),
        with ([] (G& g) { g.columns = 256; g.rows = 256; g.glyphWidth = 4; g.glyphHeight = 5; }),   // 1310720 dots
        with ([] (G& g) { g.columns = 4096; g.rows = 4096; g.glyphWidth = 256; g.glyphHeight = 256; }), // product overflows 32 bits
        with ([] (G& g) { g.marginLeft = nan; }),
        with ([] (G& g) { g.rowGap = inf; }),
        with ([] (G& g) { g.columns = 4096; g.columnGap = 3.0e38f; }),    // natural width overflows
    };

    for (const auto& g : rejected)
    {
        EXPECT_FALSE (lcd.setGeometry (g));
        EXPECT_EQ (lcd.getCharacter (3, 1), 'Z');
        EXPECT_EQ (lcd.getCursor().blinkPeriodMs, 500);
        EXPECT_EQ (lcd.getGeometry().columns, 16);
    }

    // 256 x 256 x 4 x 4 is 1048576 dots and still accepted, while glyphs one row taller are
    // refused above. An accepted change clears the cells to spaces (32).
    EXPECT_TRUE (lcd.setGeometry (with ([] (G& g) { g.columns = 256; g.rows = 256; g.glyphWidth = 4; g.glyphHeight = 4; })));
    EXPECT_EQ (lcd.getCharacter (255, 255), 32);

    // Another glyph size also drops the glyphs and the cursor, and the default font, eight rows
    // high, no longer fits.
    ASSERT_TRUE (lcd.setGeometry (with ([] (G& g) { g.glyphHeight = 7; })));
    EXPECT_FALSE (lcd.hasGlyph ('A'));
    EXPECT_FALSE (lcd.loadDefaultFont());
    EXPECT_EQ (lcd.getCharacter (3, 1), 32);
    EXPECT_EQ (lcd.getCursor(), QvCharacterLcd::CursorState {});

    // In natural units a cell is 5 + 4 x 0.25 = 6 wide, so the width is 16 x 6 + 15 x 1.25 + 2 x 2
    // = 118.75. The height is 2 x (8 + 7 x 0.25) + 3 + 2 x 2 = 26.5.
    const auto [w, h] = QvCharacterLcd().getPreferredSize();
    EXPECT_FLOAT_EQ (w, 118.75f);
    EXPECT_FLOAT_EQ (h, 26.5f);
}

TEST (QvCharacterLcd, WritesStayInTheGridAndUnchangedSettersDoNotRepaint)
{
    TestLcd lcd;
    EXPECT_FALSE (lcd.setCharacter (16, 0, 'x'));
    EXPECT_FALSE (lcd.setCharacter (0, -1, 'x'));

    const int five[] = { 'a', 'b', 'c', 'd', 'e' };
    lcd.setCharacters (14, 1, five);
    EXPECT_EQ (lcd.getCharacter (13, 1), 32);
    EXPECT_EQ (lcd.getCharacter (14, 1), 'a');
    EXPECT_EQ (lcd.getCharacter (15, 1), 'b');
    EXPECT_EQ (lcd.getCharacter (0, 0), 32) << "never wraps";

    // A period of 0 is raised to 2, so that half of it, the timer interval, is still 1 ms.
    lcd.setCursor ({ 1, 0, 1, 0, 0 });
    EXPECT_EQ (lcd.getCursor().blinkPeriodMs, 2);

    const uint8_t rows[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    lcd.setGlyphRows (2, rows);
    lcd.setCharacter (0, 0, 'q');
    lcd.fill (9);

    // Reset only after the setup, whose values the calls below repeat. Code 77 has no glyph to
    // remove, because this test never loads the font.
    lcd.repaints = 0;
    lcd.setCharacter (0, 0, 9);
    lcd.fill (9);
    lcd.setGlyphRows (2, rows);
    lcd.setCursor ({ 1, 0, 1, 0, 1 });   // 1 ms counts as the stored 2
    lcd.setPowered (true);
    lcd.removeGlyph (77);
    EXPECT_EQ (lcd.repaints, 0);

    lcd.setCharacter (0, 0, 10);
    lcd.setCharacter (0, 0, 10);
    EXPECT_EQ (lcd.repaints, 1);
}

TEST (QvCharacterLcd, BlinkTiming)
{
    TestLcd lcd;
    lcd.onScreen = true;
    lcd.setCursor ({ 0, 0, 0, QvCharacterLcd::CursorStyle::underline, 800 });
    EXPECT_EQ (lcd.getTimerMode(), QvCharacterLcd::TimerMode::blinking);
    EXPECT_EQ (lcd.getTimerInterval(), 400);
    EXPECT_TRUE (lcd.isPixelLit (0, 0, 2, 7));
    EXPECT_FALSE (lcd.isPixelLit (0, 0, 2, 6));

    // Each callback flips the phase although now stays put: odd ticks are dark, even ticks lit.
    for (int tick = 1; tick <= 4; ++tick)
    {
        lcd.timerCallback();
        EXPECT_EQ (lcd.isPixelLit (0, 0, 2, 7), tick % 2 == 0) << tick;
    }

    // A new cursor restarts in the lit half; a hidden or unpowered display keeps no timer.
    lcd.timerCallback();
    // The fifth tick has left the cursor in its dark half, so a lit phase here can only come from
    // setCursor.
    lcd.setCursor ({ 1, 0, 0, QvCharacterLcd::CursorStyle::block, 800 });
    EXPECT_TRUE (lcd.getBlinkPhase());

    lcd.setPowered (false);
    EXPECT_EQ (lcd.getTimerMode(), QvCharacterLcd::TimerMode::stopped);
    EXPECT_FALSE (lcd.isTimerRunning());
    lcd.setPowered (true);
    EXPECT_EQ (lcd.getTimerMode(), QvCharacterLcd::TimerMode::blinking);
    // Changing the flag notifies nobody; the widget finds out at its next tick and stops the timer
    // there.
    lcd.onScreen = false;
    lcd.timerCallback();
    EXPECT_EQ (lcd.getTimerMode(), QvCharacterLcd::TimerMode::stopped);
}

TEST (QvCharacterLcd, FadingRunsAtSixteenMillisecondsUntilEveryDotArrives)
{
    TestLcd lcd;
    lcd.onScreen = true;
    lcd.loadDefaultFont();
    lcd.setResponseTime (100);
    EXPECT_EQ (lcd.getTimerMode(), QvCharacterLcd::TimerMode::stopped);

    // The first change after setResponseTime shows at once: the level table is rebuilt.
    lcd.setCharacter (0, 0, 'A');
    EXPECT_EQ (lcd.getTimerMode(), QvCharacterLcd::TimerMode::fading);
    EXPECT_EQ (lcd.getTimerInterval(), 16);
    lcd.now += 16.0;
    lcd.timerCallback();
    EXPECT_EQ (lcd.getTimerMode(), QvCharacterLcd::TimerMode::stopped);

    // Later changes fade: 16 ms steps of 0.16 reach the target on the seventh tick.
    lcd.setCharacter (0, 0, 'B');
    int ticks = 0;
    while (lcd.getTimerMode() == QvCharacterLcd::TimerMode::fading && ticks < 100)
    {
        lcd.now += 16.0;
        lcd.timerCallback();
        ++ticks;
    }
    // Six steps cover 0.96 of the way; the seventh arrives.
    EXPECT_EQ (ticks, 7);

    // With a blinking cursor the timer falls back to blinking once the dots have arrived.
    lcd.setCursor ({ 0, 1, 0, 1, 1000 });
    EXPECT_EQ (lcd.getTimerMode(), QvCharacterLcd::TimerMode::fading);
    for (int i = 0; i < 10; ++i)
    {
        lcd.now += 16.0;
        lcd.timerCallback();
    }
    EXPECT_EQ (lcd.getTimerMode(), QvCharacterLcd::TimerMode::blinking);
    EXPECT_EQ (lcd.getTimerInterval(), 500);
}

TEST (QvCharacterLcd, SnappingKeepsEveryGapAtLeastOnePhysicalPixel)
{
    // At 136 x 31 the scale is 136 / 118.75 = 1.1453: a 1-unit dot snaps to 1 pixel and a
    // 0.25-unit gap (0.29 pixels) to 1 pixel, never 0. Margins snap to 2, column gaps to 1, row
    // gaps to 3, so cells are 10 pixels apart; the grid (163 pixels) is centred at x0 = -12
    // (-11.5 rounded away from zero) and y0 = -1.
    TestLcd lcd;
    lcd.setSize (136, 31);
    lcd.setColours ({ white, juce::Colour (0x00000000), background });
    lcd.loadDefaultFont();
    // Cells 0 and 1 start at x -12 and -2 and are cut by the left edge; cell 2, at x 8, is the
    // first whole one.
    lcd.setCharacter (2, 0, 'A');   // row 4 of 'A' is 0x1F

    const auto image = lcd.createComponentSnapshot (lcd.getLocalBounds(), true, 1.0f);
    // y0 already includes the margin: 37 pixels centred in 31 start at -3, and 2 more make -1. Dot
    // rows are 2 pixels apart, so row 4 lies at y 7.
    const int rowY = -1 + 4 * 2;

    // The dots of the cell sit at x 8, 10, 12, 14 and 16, with one dark pixel between them.
    for (int x = 8; x <= 16; ++x)
        EXPECT_EQ (image.getPixelAt (x, rowY), (x % 2 == 0) ? white : background) << x;
}

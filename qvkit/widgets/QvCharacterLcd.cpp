/*
 * Draws a character display as a grid of dots, with a cursor that can blink and dots that can fade
 * between unlit and lit. Cells hold character codes, and a map from code to dot pattern decides
 * what each one shows. Changes to content request a repaint and, when a response time is set,
 * start a fade in which `updatePixels` moves stored brightness levels towards the state
 * `isPixelLit` reports. A single timer serves fading and blinking, and `updateTimer` picks its
 * mode, so it has to run after any change to power, cursor or animation.
 */
#include "qvkit/widgets/QvCharacterLcd.h"

#include <algorithm>
#include <cmath>

namespace qvkit
{

namespace
{
    constexpr int fadeIntervalMs = 16;
    // Brightness is drawn in levels 0 to 16. The factors 16 and 0.0625 in `paint` belong to this
    // count and must change with it.
    constexpr int levelCount = 17;
    constexpr int spaceCode = 32;

    bool isUsableLength (float length) noexcept { return std::isfinite (length) && length >= 0.0f; }

    // Width in the geometry's own units, before scaling. Five dots of 1 with four gaps of 0.5 make
    // a cell of 7; sixteen columns with gaps of 2 and margins of 1 come to 112 + 30 + 2 = 144.
    float naturalWidth (const QvCharacterLcd::Geometry& g) noexcept
    {
        return (static_cast<float> (g.glyphWidth - 1) * g.pixelGapX + static_cast<float> (g.glyphWidth) * g.pixelWidth)
                   * static_cast<float> (g.columns)
             + g.marginRight + (static_cast<float> (g.columns - 1) * g.columnGap + g.marginLeft);
    }

    float naturalHeight (const QvCharacterLcd::Geometry& g) noexcept
    {
        return (static_cast<float> (g.glyphHeight - 1) * g.pixelGapY + static_cast<float> (g.glyphHeight) * g.pixelHeight)
                   * static_cast<float> (g.rows)
             + g.marginBottom + (static_cast<float> (g.rows - 1) * g.rowGap + g.marginTop);
    }

    // Unpacks eight row bytes into one byte per dot, line by line. Bit 4 is the leftmost dot and
    // bits 5 to 7 are ignored, so 0x11 gives 1, 0, 0, 0, 1.
    std::vector<uint8_t> glyphFromRows (const uint8_t* rows)
    {
        std::vector<uint8_t> pixels (40, 0);

        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 5; ++x)
                pixels[static_cast<std::size_t> (x + y * 5)] = static_cast<uint8_t> ((rows[y] >> (4 - x)) & 1);

        return pixels;
    }

    double steadyMilliseconds()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }
}

QvCharacterLcd::QvCharacterLcd()
    : juce::ComponentMovementWatcher (this),
      clock (steadyMilliseconds),
      cells (static_cast<std::size_t> (geometry.columns * geometry.rows), spaceCode)
{
}

QvCharacterLcd::~QvCharacterLcd()
{
    stopTimer();
}

// Checks everything before changing anything, so a refused geometry leaves the display as it was.
// An accepted one blanks all cells and resets the cursor.
bool QvCharacterLcd::setGeometry (const Geometry& g)
{
    if (g.columns < 1 || g.columns > 4096 || g.rows < 1 || g.rows > 4096
        || g.glyphWidth < 1 || g.glyphWidth > 256 || g.glyphHeight < 1 || g.glyphHeight > 256)
        return false;

    // Computed in 64 bits: the limits above allow a product of 2 to the power of 40, too large for
    // a 32-bit int.
    const auto dots = static_cast<int64_t> (g.columns) * g.rows * g.glyphWidth * g.glyphHeight;

    if (dots > maxDots)
        return false;

    for (const auto length : { g.pixelWidth, g.pixelHeight, g.pixelGapX, g.pixelGapY, g.columnGap, g.rowGap,
                               g.marginTop, g.marginLeft, g.marginBottom, g.marginRight })
        if (! isUsableLength (length))
            return false;

    // Gaps and margins may be zero but dots may not. Lengths that are finite one by one can still
    // add up to infinity, hence the check on the totals.
    if (g.pixelWidth == 0.0f || g.pixelHeight == 0.0f
        || ! std::isfinite (naturalWidth (g)) || ! std::isfinite (naturalHeight (g)))
        return false;

    // Stored patterns are indexed by the current glyph size, so patterns of another size would be
    // read wrongly or past their end.
    if (g.glyphWidth != geometry.glyphWidth || g.glyphHeight != geometry.glyphHeight)
        glyphs.clear();

    geometry = g;
    cells.assign (static_cast<std::size_t> (g.columns * g.rows), spaceCode);
    cursor = {};
    updateTimer();
    requestRepaint();
    return true;
}

void QvCharacterLcd::setColours (const Colours& newColours)
{
    colours = newColours;
    requestRepaint();
}

// Any value is stored, but `paint` snaps only when it is 1.
void QvCharacterLcd::setSnapToPixels (int snap)
{
    snapToPixels = snap;
    requestRepaint();
}

bool QvCharacterLcd::loadDefaultFont()
{
    if (geometry.glyphWidth != 5 || geometry.glyphHeight != 8)
        return false;

    const auto& font = defaultFont();

    // Starts at 16, so patterns the caller has set for codes 0 to 15 survive.
    for (int code = 16; code < 256; ++code)
        glyphs[code] = glyphFromRows (font[static_cast<std::size_t> (code)].data());

    requestRepaint();
    startFading();
    return true;
}

// The size check is what lets `glyphDot` index a pattern without one of its own.
bool QvCharacterLcd::setGlyph (int code, const std::vector<uint8_t>& pixels)
{
    if (pixels.size() != static_cast<std::size_t> (geometry.glyphWidth * geometry.glyphHeight))
        return false;

    const auto existing = glyphs.find (code);

    if (existing != glyphs.end() && existing->second == pixels)
        return true;

    glyphs[code] = pixels;
    requestRepaint();
    startFading();
    return true;
}

// `rows` must point to eight bytes, the top row first.
bool QvCharacterLcd::setGlyphRows (int code, const uint8_t* rows)
{
    if (geometry.glyphWidth != 5 || geometry.glyphHeight != 8)
        return false;

    return setGlyph (code, glyphFromRows (rows));
}

// Cells that hold the code keep it and show no pattern until one is set again.
void QvCharacterLcd::removeGlyph (int code)
{
    if (glyphs.erase (code) > 0)
    {
        requestRepaint();
        startFading();
    }
}

void QvCharacterLcd::clearGlyphs()
{
    glyphs.clear();
    requestRepaint();
    startFading();
}

void QvCharacterLcd::fill (int code)
{
    if (std::all_of (cells.begin(), cells.end(), [code] (int c) { return c == code; }))
        return;

    std::fill (cells.begin(), cells.end(), code);
    requestRepaint();
    startFading();
}

// False means only that the position is outside the grid; writing the code already there succeeds
// without a repaint.
bool QvCharacterLcd::setCharacter (int column, int row, int code)
{
    if (column < 0 || column >= geometry.columns || row < 0 || row >= geometry.rows)
        return false;

    auto& cell = cells[static_cast<std::size_t> (column + row * geometry.columns)];

    if (cell != code)
    {
        cell = code;
        contentChanged();
    }

    return true;
}

void QvCharacterLcd::setCharacters (int column, int row, std::span<const int> codes)
{
    if (column < 0 || column >= geometry.columns || row < 0 || row >= geometry.rows)
        return;

    // Clips at the end of the row instead of wrapping: five codes written from column 14 of 16
    // store only the first two.
    const auto count = std::min (static_cast<std::size_t> (geometry.columns - column), codes.size());

    for (std::size_t i = 0; i < count; ++i)
    {
        auto& cell = cells[static_cast<std::size_t> (column + row * geometry.columns) + i];

        if (cell != codes[i])
        {
            cell = codes[i];
            contentChanged();
        }
    }
}

int QvCharacterLcd::getCharacter (int column, int row) const noexcept
{
    if (column < 0 || column >= geometry.columns || row < 0 || row >= geometry.rows)
        return -1;

    return cells[static_cast<std::size_t> (column + row * geometry.columns)];
}

void QvCharacterLcd::setCursor (CursorState newCursor)
{
    // Half the period becomes the timer interval, so 2 is the smallest value that gives a whole
    // millisecond. Clamping before the comparison keeps an equivalent request from restarting the
    // blink.
    newCursor.blinkPeriodMs = std::max (newCursor.blinkPeriodMs, 2);

    if (newCursor == cursor)
        return;

    // Restarts in the visible phase, so a cursor that has just moved shows at once.
    blinkPhase = true;
    blinkAccumulatorMs = 0.0;
    cursor = newCursor;
    updateTimer();
    requestRepaint();
    startFading();
}

void QvCharacterLcd::setPowered (bool shouldBePowered)
{
    if (shouldBePowered == powered)
        return;

    // Cells, glyphs and cursor are kept while the power is off; `isPixelLit` simply reports every
    // dot as unlit.
    powered = shouldBePowered;
    updateTimer();
    requestRepaint();
    startFading();
}

void QvCharacterLcd::setResponseTime (int milliseconds)
{
    responseTimeMs = std::max (0, milliseconds);
    // Empty levels make `paint` draw the plain lit or unlit state until `updatePixels` has filled
    // them again.
    pixelLevels.clear();
    animating = false;
    updateTimer();
    requestRepaint();
}

std::pair<float, float> QvCharacterLcd::getPreferredSize() const noexcept
{
    return { naturalWidth (geometry), naturalHeight (geometry) };
}

// A null glyph has no lit dots. The coordinates are not checked, so callers must stay within the
// glyph size.
bool QvCharacterLcd::glyphDot (const std::vector<uint8_t>* glyph, int dotX, int dotY) const noexcept
{
    return glyph != nullptr && (*glyph)[static_cast<std::size_t> (dotX + dotY * geometry.glyphWidth)] != 0;
}

bool QvCharacterLcd::cursorDot (int column, int row, int dotY) const noexcept
{
    if (column != cursor.column || row != cursor.row)
        return false;

    const bool bottomRow = dotY == geometry.glyphHeight - 1;
    const auto lights = [bottomRow] (int style) { return style == CursorStyle::block || (style == CursorStyle::underline && bottomRow); };

    // The steady style shows in both phases, the blink style only in the visible one. A steady
    // underline with a blinking block thus alternates between the bottom line and the full cell.
    return lights (cursor.style) || (blinkPhase && lights (cursor.blinkStyle));
}

// The cursor is added to the glyph, so a block cursor lights the whole cell. `paint` repeats this
// rule with one glyph lookup per cell, and the two must agree or a finished fade would differ from
// the unfaded picture.
bool QvCharacterLcd::isPixelLit (int column, int row, int dotX, int dotY) const noexcept
{
    if (! powered)
        return false;

    const auto code = getCharacter (column, row);
    const auto found = glyphs.find (code);

    if (code >= 0 && found != glyphs.end() && dotX >= 0 && dotX < geometry.glyphWidth && dotY >= 0 && dotY < geometry.glyphHeight
        && glyphDot (&found->second, dotX, dotY))
        return true;

    return cursorDot (column, row, dotY);
}

std::size_t QvCharacterLcd::dotCount() const noexcept
{
    return static_cast<std::size_t> (geometry.rows * geometry.glyphHeight) * static_cast<std::size_t> (geometry.columns * geometry.glyphWidth);
}

void QvCharacterLcd::paint (juce::Graphics& g)
{
    g.fillAll (colours.background);

    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    if (width < 1.0f || height < 1.0f)
        return;

    const auto [unitsWide, unitsHigh] = getPreferredSize();
    // The smaller ratio makes the whole display fit while keeping its proportions.
    const auto s = std::min (height / unitsHigh, width / unitsWide);
    const auto p = g.getInternalContext().getPhysicalPixelScaleFactor();
    const bool snap = snapToPixels == 1;

    const auto scaled = [s, p, snap] (float length)
    {
        // Rounds down to whole physical pixels, but never to nothing: at a scale of 3.3 and two
        // pixels per unit, a length of 1 becomes 6 pixels, or 3 units. Zero lengths stay zero.
        if (snap && length != 0.0f)
            return std::max (std::floor (s * length * p), 1.0f) / p;

        return s * length;
    };

    const auto& geo = geometry;
    const auto dotWidth = scaled (geo.pixelWidth), dotHeight = scaled (geo.pixelHeight);
    const auto gapX = scaled (geo.pixelGapX), gapY = scaled (geo.pixelGapY);
    const auto columnGap = scaled (geo.columnGap), rowGap = scaled (geo.rowGap);
    const auto marginTop = scaled (geo.marginTop), marginLeft = scaled (geo.marginLeft);
    const auto marginBottom = scaled (geo.marginBottom), marginRight = scaled (geo.marginRight);

    // Written as a negation so that NaN ends the painting too.
    if (! (dotWidth > 0.0f && dotHeight > 0.0f))
        return;

    const auto gw = static_cast<float> (geo.glyphWidth), gh = static_cast<float> (geo.glyphHeight);
    const auto cols = static_cast<float> (geo.columns), rows = static_cast<float> (geo.rows);
    const auto cellWidth = (gw - 1.0f) * gapX + gw * dotWidth;
    const auto cellHeight = (gh - 1.0f) * gapY + gh * dotHeight;

    // Adds up the scaled lengths afresh, because snapping can make the total differ from the
    // natural width times the scale.
    auto x0 = (width - (cols * cellWidth + marginLeft + marginRight + (cols - 1.0f) * columnGap)) / 2.0f + marginLeft;
    auto y0 = (height - (rows * cellHeight + marginTop + marginBottom + (rows - 1.0f) * rowGap)) / 2.0f + marginTop;

    if (snap)
    {
        x0 = std::round (x0 * p) / p;
        y0 = std::round (y0 * p) / p;
    }

    // Levels of the wrong size, as after a change of geometry, are ignored in favour of the plain
    // state.
    const bool fading = responseTimeMs > 0 && pixelLevels.size() == dotCount();
    const auto lineLength = static_cast<std::size_t> (geo.columns * geo.glyphWidth);
    // One list per level means at most 17 colour changes and fills, however many dots there are.
    std::array<juce::RectangleList<float>, levelCount> lists;

    for (int r = 0; r < geo.rows; ++r)
    {
        for (int c = 0; c < geo.columns; ++c)
        {
            const auto code = cells[static_cast<std::size_t> (c + r * geo.columns)];
            const auto found = glyphs.find (code);
            const auto* glyph = found != glyphs.end() ? &found->second : nullptr;
            const auto cellX = x0 + static_cast<float> (c) * (cellWidth + columnGap);
            const auto cellY = y0 + static_cast<float> (r) * (cellHeight + rowGap);

            for (int y = 0; y < geo.glyphHeight; ++y)
            {
                for (int x = 0; x < geo.glyphWidth; ++x)
                {
                    int level = 0;

                    if (fading)
                    {
                        // Dots are numbered along full display lines, as in `updatePixels`. With
                        // 16 columns of 5 by 8 dots, dot 2, 3 of cell 1, 1 is 7 + 80 * 11 = 887.
                        const auto index = static_cast<std::size_t> (c * geo.glyphWidth + x)
                                         + lineLength * static_cast<std::size_t> (r * geo.glyphHeight + y);
                        level = juce::jlimit (0, levelCount - 1, juce::roundToInt (pixelLevels[index] * 16.0f));
                    }
                    else
                    {
                        const bool lit = powered && (glyphDot (glyph, x, y) || cursorDot (c, r, y));
                        level = lit ? levelCount - 1 : 0;
                    }

                    // Adding without merging keeps the fill lists linear in the dot count.
                    lists[static_cast<std::size_t> (level)].addWithoutMerging ({ cellX + static_cast<float> (x) * (gapX + dotWidth),
                                                                                 cellY + static_cast<float> (y) * (gapY + dotHeight),
                                                                                 dotWidth, dotHeight });
                }
            }
        }
    }

    for (int i = 0; i < levelCount; ++i)
    {
        const auto& list = lists[static_cast<std::size_t> (i)];

        if (list.isEmpty())
            continue;

        g.setColour (colours.unlit.interpolatedWith (colours.lit, static_cast<float> (i) * 0.0625f));
        g.fillRectList (list);
    }
}

bool QvCharacterLcd::updatePixels (double elapsedMs)
{
    const auto total = dotCount();
    const auto lineLength = static_cast<std::size_t> (geometry.columns * geometry.glyphWidth);

    const auto forEachDot = [this, lineLength] (auto&& visit)
    {
        for (int r = 0; r < geometry.rows; ++r)
            for (int c = 0; c < geometry.columns; ++c)
                for (int y = 0; y < geometry.glyphHeight; ++y)
                    for (int x = 0; x < geometry.glyphWidth; ++x)
                        visit (static_cast<std::size_t> (c * geometry.glyphWidth + x)
                                   + lineLength * static_cast<std::size_t> (r * geometry.glyphHeight + y),
                               isPixelLit (c, r, x, y) ? 1.0f : 0.0f);
    };

    // With no matching levels there is nothing to fade from, so every dot starts at its target.
    if (pixelLevels.size() != total)
    {
        pixelLevels.assign (total, 0.0f);
        forEachDot ([this] (std::size_t index, float target) { pixelLevels[index] = target; });
        animating = false;
        return false;
    }

    // The share of a full swing covered in this time: 16 ms at a response time of 100 gives 0.16,
    // so a dot needs seven such ticks.
    const auto step = static_cast<float> (responseTimeMs > 0 ? elapsedMs / responseTimeMs : 1.0);
    bool moving = false;

    forEachDot ([this, step, &moving] (std::size_t index, float target)
    {
        auto& level = pixelLevels[index];
        // Clamping to the target makes the level reach it exactly, which the comparison below
        // relies on to end the animation.
        level = target <= level ? std::max (level - step, target) : std::min (level + step, target);
        moving = moving || level != target;
    });

    animating = moving;
    return animating;
}

void QvCharacterLcd::contentChanged()
{
    requestRepaint();
    startFading();
}

void QvCharacterLcd::startFading()
{
    if (responseTimeMs > 0)
    {
        // Set without checking whether any dot differs; if none does, the next `updatePixels`
        // clears it.
        animating = true;
        updateTimer();
    }
}

void QvCharacterLcd::updateTimer()
{
    const bool showing = isOnScreen();
    const bool blinking = powered && showing && cursor.blinkStyle != CursorStyle::none;

    // Fading comes first, because its ticks can also advance the blink through
    // `blinkAccumulatorMs`, while blink ticks are too coarse for a fade.
    if (animating && showing)
    {
        // A fade already running is left alone. Restarting it on each content change would reset
        // `lastTickMs` and could keep pushing the next tick back.
        if (timerMode != TimerMode::fading)
        {
            lastTickMs = clock();
            timerMode = TimerMode::fading;
            startTimer (fadeIntervalMs);
        }
    }
    else if (blinking)
    {
        timerMode = TimerMode::blinking;
        startTimer (std::max (1, cursor.blinkPeriodMs / 2));
    }
    else
    {
        // `animating` is kept when the display is off screen, so a later call made while it is
        // showing resumes the fade.
        timerMode = TimerMode::stopped;
        stopTimer();
    }
}

void QvCharacterLcd::timerCallback()
{
    const auto now = clock();
    // A blink tick counts as exactly half a period, whatever the timer's jitter, so each one flips
    // the phase. Fade ticks use the measured time.
    const auto elapsed = timerMode == TimerMode::fading ? now - lastTickMs : cursor.blinkPeriodMs * 0.5;
    lastTickMs = now;

    if (cursor.blinkStyle != CursorStyle::none)
    {
        blinkAccumulatorMs += elapsed;

        // During a fade the short ticks add up: with a period of 1000 and ticks of 16 ms, the
        // phase flips on the 32nd, at 512 ms.
        if (blinkAccumulatorMs >= cursor.blinkPeriodMs * 0.5)
        {
            blinkAccumulatorMs = 0.0;
            blinkPhase = ! blinkPhase;
            contentChanged();
        }
    }

    if (animating)
    {
        updatePixels (elapsed);
        requestRepaint();
    }

    // Once the fade has finished, this drops the timer back to the blink interval or stops it.
    updateTimer();
}

} // namespace qvkit

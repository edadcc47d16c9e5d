#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qvkit
{

/**
    A dot-matrix character LCD: a grid of character cells (16 x 2 cells of 5 x 8 dots by
    default), each showing the glyph of an integer code, with an underline or block cursor
    that may blink, a power switch and an optional slow pixel response.

    Every setter compares before it stores, so feeding it the same content again causes no
    repaint. A timer runs only while something moves: 16 ms while dots fade, half the blink
    period while the cursor blinks and the widget is showing. Message thread only.
*/
class QvCharacterLcd : public juce::Component,
                       public juce::Timer,
                       private juce::ComponentMovementWatcher
{
public:
    /** Cursor styles, for `CursorState::style` and `CursorState::blinkStyle`. */
    struct CursorStyle
    {
        static constexpr int none = 0;
        static constexpr int underline = 1;  ///< the bottom dot row of the cell
        static constexpr int block = 2;      ///< every dot of the cell
    };

    /** Where the cursor is and how it looks; `style` is always drawn, `blinkStyle` in the lit half of the blink. */
    struct CursorState
    {
        int column = 0, row = 0;
        int style = CursorStyle::none;
        int blinkStyle = CursorStyle::none;
        int blinkPeriodMs = 1000;

        bool operator== (const CursorState&) const = default;
    };

    /** The grid and its lengths in layout units; `setGeometry` says which values it accepts. */
    struct Geometry
    {
        int columns = 16, rows = 2;
        int glyphWidth = 5, glyphHeight = 8;
        float pixelWidth = 1.0f, pixelHeight = 1.0f;
        float pixelGapX = 0.25f, pixelGapY = 0.25f;
        float columnGap = 1.25f, rowGap = 3.0f;
        float marginTop = 2.0f, marginLeft = 2.0f, marginBottom = 2.0f, marginRight = 2.0f;
    };

    /** A fully lit dot, a dark dot, and the background. */
    struct Colours
    {
        juce::Colour lit { 0xff5a8f05 };
        juce::Colour unlit { 0x00000000 };
        juce::Colour background { 0xff202020 };
    };

    /** What the widget's timer is doing. */
    enum class TimerMode
    {
        stopped,
        blinking,   ///< at half the blink period
        fading      ///< at 16 ms
    };

    /** The most dots a geometry may have. */
    static constexpr int64_t maxDots = 0x100000;

    QvCharacterLcd();
    ~QvCharacterLcd() override;

    /**
        Changes the grid. Refused (false, nothing changes) unless columns and rows are 1..4096,
        the glyph size 1..256 each way, the total dot count at most `maxDots`, every length
        finite and not negative, the dot size not 0 and the natural size finite. On success all
        cells become spaces, the cursor goes home with no style, and a change of glyph size
        empties the glyphs.
    */
    bool setGeometry (const Geometry& newGeometry);
    const Geometry& getGeometry() const noexcept { return geometry; }

    void setColours (const Colours& newColours);
    const Colours& getColours() const noexcept { return colours; }

    /** 1 snaps every length to whole physical pixels (at least one); any other value draws fractionally. */
    void setSnapToPixels (int snap);

    /** Loads the built-in font into codes 16..255; only for 5 x 8 cells (false otherwise). */
    bool loadDefaultFont();

    /** Sets a code's glyph: glyphWidth x glyphHeight values, row-major, non-zero lit. False for another size. */
    bool setGlyph (int code, const std::vector<uint8_t>& pixels);

    /** Sets a code's glyph from eight row bytes, bit 4 the leftmost dot; only for 5 x 8 cells. */
    bool setGlyphRows (int code, const uint8_t* rows);

    void removeGlyph (int code);
    void clearGlyphs();
    bool hasGlyph (int code) const { return glyphs.count (code) != 0; }

    /** Sets every cell to one code. */
    void fill (int code);

    /** Sets one cell; false, changing nothing, outside the grid. */
    bool setCharacter (int column, int row, int code);

    /** Writes a run of codes rightwards from a cell, within that row only; nothing when the start is outside. */
    void setCharacters (int column, int row, std::span<const int> codes);

    /** The code of a cell; -1 outside the grid. */
    int getCharacter (int column, int row) const noexcept;

    /** Moves or restyles the cursor; a period below 2 ms counts as 2. A change restarts the blink in its lit half. */
    void setCursor (CursorState newCursor);
    CursorState getCursor() const noexcept { return cursor; }

    void setPowered (bool shouldBePowered);
    bool isPowered() const noexcept { return powered; }

    /** Time a dot takes to fade fully on or off; 0 (the default) switches dots at once. */
    void setResponseTime (int milliseconds);

    /** The natural size in layout units: 118.75 x 26.5 with the default geometry. */
    std::pair<float, float> getPreferredSize() const noexcept;

    /** Whether a dot should be lit now (its fade target). */
    bool isPixelLit (int column, int row, int dotX, int dotY) const noexcept;

    TimerMode getTimerMode() const noexcept { return timerMode; }
    bool getBlinkPhase() const noexcept { return blinkPhase; }

    /** The monotonic millisecond clock behind fading; replaceable (for tests). */
    std::function<double()> clock;

    /** The built-in font: 256 codes of 8 row bytes, bit 4 the leftmost dot. */
    static const std::array<std::array<uint8_t, 8>, 256>& defaultFont() noexcept;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

protected:
    /** Every repaint the widget asks for goes through here. */
    virtual void requestRepaint() { repaint(); }

    /** Whether the widget is on screen, which blinking and fading need. */
    virtual bool isOnScreen() const { return isShowing(); }

private:
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { updateTimer(); }
    void componentVisibilityChanged() override { updateTimer(); }

    void contentChanged();
    void startFading();
    void updateTimer();
    bool updatePixels (double elapsedMs);
    std::size_t dotCount() const noexcept;
    bool glyphDot (const std::vector<uint8_t>* glyph, int dotX, int dotY) const noexcept;
    bool cursorDot (int column, int row, int dotY) const noexcept;

    Geometry geometry;
    Colours colours;
    int snapToPixels = 1;
    CursorState cursor;
    bool powered = true;
    bool blinkPhase = true;
    std::vector<int> cells;
    std::unordered_map<int, std::vector<uint8_t>> glyphs;
    int responseTimeMs = 0;
    std::vector<float> pixelLevels;
    bool animating = false;
    double lastTickMs = 0.0;
    double blinkAccumulatorMs = 0.0;
    TimerMode timerMode = TimerMode::stopped;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvCharacterLcd)
};

} // namespace qvkit

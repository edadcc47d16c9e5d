/*
 * Renders an LED widget and checks which frame of its strip a level selects, when a new level asks
 * for a repaint, and that mouse callbacks may stay unset. Each test strip codes the band number in
 * its red value, so a snapshot of the widget tells which band was really drawn. The level test
 * compares that drawn band with the index the widget reports. Repaints are counted by a subclass
 * that still passes each request on.
 */
#include "qvkit/widgets/QvLed.h"

#include <gtest/gtest.h>

#include <limits>

using qvkit::QvLed;

namespace
{
    struct TestLed : QvLed
    {
        using QvLed::QvLed;
        int repaints = 0;
        void requestRepaint() override { ++repaints; QvLed::requestRepaint(); }
    };

    // A strip of `frames` bands of `frameHeight` rows, band k filled with red 20 k; rows below
    // the last whole band are green, which must never show.
    juce::Image makeStrip (int height, int frames)
    {
        juce::Image strip (juce::Image::ARGB, 4, height, true);
        // Integer division drops the remainder: 350 rows in 11 frames give bands of 31 rows, and
        // the last 9 rows turn green. The height must be at least the frame count, or the division
        // by this value below fails.
        const int frameHeight = height / frames;

        for (int y = 0; y < height; ++y)
        {
            const int band = y / frameHeight;
            // Steps of 20 keep neighbouring bands apart and fit a byte for the 11 bands used here,
            // the last one being red 200.
            const auto colour = band < frames ? juce::Colour (static_cast<uint8_t> (20 * band), 0, 0) : juce::Colour (0xff00ff00);
            for (int x = 0; x < 4; ++x)
                strip.setPixelAt (x, y, colour);
        }

        return strip;
    }

    int shownFrame (QvLed& led)
    {
        const auto image = led.createComponentSnapshot (led.getLocalBounds(), true, 1.0f);
        const auto colour = image.getPixelAt (led.getWidth() / 2, led.getHeight() / 2);
        // Any green gives -1, which no case expects, so a leftover row that gets drawn fails the
        // comparison.
        return colour.getGreen() != 0 ? -1 : colour.getRed() / 20;
    }
}

TEST (QvLed, FrameForEachLevelOnStripsOfSeveralHeights)
{
    struct Case { float level; int frame; };
    // The expected frame is the level times 11, rounded down and held to 0..10: 0.0909 gives
    // 0.9999 and so frame 0, 0.091 gives 1.001 and so frame 1, while 1.0 would give 11 and is held
    // at 10.
    const Case cases[] = {
        { 0.0f, 0 }, { 0.5f, 5 }, { 0.99f, 10 }, { 1.0f, 10 }, { 2.0f, 10 }, { -1.0f, 0 },
        { 0.0909f, 0 }, { 0.091f, 1 }, { 1.0e30f, 10 }, { -std::numeric_limits<float>::infinity(), 0 },
    };

    struct Strip { int height, frameHeight; };
    for (const auto strip : { Strip { 352, 32 }, Strip { 350, 31 }, Strip { 11, 1 } })
    {
        TestLed led (makeStrip (strip.height, 11), 11);
        led.setSize (8, 8);
        EXPECT_EQ (led.getFrameHeight(), strip.frameHeight);

        for (const auto& c : cases)
        {
            led.setLevel (c.level);
            EXPECT_EQ (led.getFrameIndex(), c.frame) << c.level;
            EXPECT_EQ (shownFrame (led), c.frame) << "strip " << strip.height << " level " << c.level;
        }
    }
}

TEST (QvLed, EqualLevelsAndNaNDoNotRepaint)
{
    TestLed led (makeStrip (352, 11), 11);
    led.setLevel (1.0f);
    led.setLevel (1.0f);
    EXPECT_EQ (led.repaints, 1);

    // NaN compares unequal to every number, so an equality check alone would not filter it out.
    led.setLevel (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (led.repaints, 1);
    EXPECT_EQ (led.getLevel(), 1.0f);

    led.setImage (makeStrip (64, 2), 2);
    EXPECT_EQ (led.repaints, 1) << "a new strip shows from the next repaint";
    // The level of 1.0 survives the change of strip, and its index is worked out anew: the last of
    // two frames is 1.
    EXPECT_EQ (led.getFrameIndex(), 1);
}

TEST (QvLed, MouseCallbacksAreOptional)
{
    TestLed led (makeStrip (22, 11), 0);   // a frame count below 1 counts as 1
    EXPECT_EQ (led.getFrameHeight(), 22);

    const juce::MouseEvent* seen = nullptr;
    int downs = 0, ups = 0;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent event (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &led, &led,
                                  juce::Time(), {}, juce::Time(), 1, false);

    led.mouseDown (event);   // nothing set: nothing happens
    led.onMouseDown = [&] (const juce::MouseEvent& e) { ++downs; seen = &e; };
    led.onMouseUp = [&] (const juce::MouseEvent&) { ++ups; };
    led.mouseDown (event);
    led.mouseUp (event);
    EXPECT_EQ (downs, 1);
    EXPECT_EQ (ups, 1);
    // Comparing addresses shows that the callback receives the caller's event itself, not a copy.
    EXPECT_EQ (seen, &event);
}

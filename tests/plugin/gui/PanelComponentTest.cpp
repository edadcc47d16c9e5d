/*
 * Drives the panel with real mouse events and checks which callbacks come out, then checks the
 * knob's filmstrip drawing and the embedded images. RecordingPanel turns the callbacks into lists
 * and counters, and OnScreen gives the panel a window so that clicks travel through its peer. A
 * panel must therefore be on screen before it is clicked, and the tests clear or count the records
 * between gestures. The filmstrip and resource tests need no window.
 */
#include "GuiTestSupport.h"

#include "plugin/PanelComponent.h"

#include "BinaryData.h"

#include <filesystem>

using zarquin::PanelComponent;

using zarquin::test::OnScreen;

namespace
{
    using Event = std::pair<int, bool>;

    // The callbacks capture this, so a RecordingPanel has to stay at one address for as long as
    // its panel can call them.
    struct RecordingPanel
    {
        PanelComponent panel;
        std::vector<Event> events;
        std::vector<float> volumes;
        int settingsClicks = 0, menuClicks = 0, lcdClicks = 0;

        RecordingPanel()
        {
            panel.onButton = [this] (int code, bool pressed) { events.emplace_back (code, pressed); };
            panel.onVolumeChanged = [this] (float v) { volumes.push_back (v); };
            panel.onSettingsClicked = [this] { ++settingsClicks; };
            panel.onMenuClicked = [this] { ++menuClicks; };
            panel.onLcdClicked = [this] { ++lcdClicks; };
        }
    };
}

TEST (PanelComponent, EachKeyReportsItsCodePressedThenReleased)
{
    // Places and codes as the panel's key table gives them; each key is 34 x 14.
    struct Key { int x, y, code; };
    const Key keys[] = {
        { 425, 17, 1 }, { 459, 17, 17 }, { 493, 17, 3 }, { 425, 58, 4 }, { 459, 58, 2 }, { 493, 58, 0 },
        { 561, 17, 18 }, { 595, 17, 19 }, { 629, 17, 10 }, { 663, 17, 8 },
        { 561, 58, 16 }, { 595, 58, 11 }, { 629, 58, 12 }, { 663, 58, 9 },
    };

    RecordingPanel r;
    OnScreen screen (r.panel);

    for (const auto& key : keys)
    {
        r.events.clear();
        // Half of 34 x 14 is added to reach the key's centre: the key at 425, 17 is clicked at
        // 442, 24.
        screen.click ({ static_cast<float> (key.x) + 17.0f, static_cast<float> (key.y) + 7.0f });
        EXPECT_EQ (r.events, (std::vector<Event> { { key.code, true }, { key.code, false } })) << "code " << key.code;
    }

    // The settings button and the menu strip must not react to clicks meant for keys.
    EXPECT_EQ (r.settingsClicks, 0);
    EXPECT_EQ (r.menuClicks, 0);
}

TEST (PanelComponent, AHeldKeyIsReleasedWhenThePointerLeavesIt)
{
    RecordingPanel r;
    OnScreen screen (r.panel);
    // The off-key point has y = 50, in the gap between the rows: the upper keys end at 17 + 14 =
    // 31 and the lower ones start at 58. No other key can catch the drag.
    const juce::Point<float> onKey { 493 + 17.0f, 17 + 7.0f }, offKey { 493 + 17.0f, 50.0f };

    // The value-up key dragged off: released at once, and nothing more while the mouse button
    // stays down away from it, nor when it is let go there.
    screen.move (onKey);
    screen.press (onKey);
    screen.drag (offKey);
    EXPECT_EQ (r.events, (std::vector<Event> { { 3, true }, { 3, false } }));
    // Running the loop for 300 ms gives a late or repeated event time to show up before the list
    // is compared again.
    zarquin::test::pumpMessages (300);
    screen.drag (offKey.translated (40.0f, 0.0f));
    screen.release (offKey);
    EXPECT_EQ (r.events, (std::vector<Event> { { 3, true }, { 3, false } }));

    // Back onto the key while still held presses it again; each press and release comes once.
    r.events.clear();
    screen.move (onKey);
    screen.press (onKey);
    screen.drag (offKey);
    screen.drag (onKey);
    // A move of two pixels stays inside the key, so it must not add a second press.
    screen.drag (onKey.translated (2.0f, 0.0f));
    screen.release (onKey);
    EXPECT_EQ (r.events, (std::vector<Event> { { 3, true }, { 3, false }, { 3, true }, { 3, false } }));
}

TEST (PanelComponent, KnobSettingsButtonAndMenuStrip)
{
    RecordingPanel r;
    auto& knob = r.panel.getVolumeKnob();
    EXPECT_EQ (knob.getValue(), 100.0);
    EXPECT_TRUE (r.volumes.empty()) << "the start value is set without a notification";

    // The synchronous notification runs the callback before setValue returns, so the result can be
    // checked at once. The knob counts 0 to 100 and the callback gets a hundredth of that, 37
    // giving 0.37.
    knob.setValue (37.0, juce::sendNotificationSync);
    ASSERT_EQ (r.volumes.size(), 1u);
    EXPECT_FLOAT_EQ (r.volumes.back(), 0.37f);

    OnScreen screen (r.panel);

    // Dragging the knob far up takes it to its top.
    const auto knobCentre = screen.centreOf (knob);
    screen.move (knobCentre);
    screen.press (knobCentre);
    // 400 pixels is meant to exceed the travel left from 37, so the value has to stop at the top,
    // not run past it.
    screen.drag (knobCentre.translated (0.0f, -400.0f));
    screen.release (knobCentre.translated (0.0f, -400.0f));
    EXPECT_FLOAT_EQ (r.volumes.back(), 1.0f);

    screen.click (screen.centreOf (r.panel.getSettingsButton()));
    EXPECT_EQ (r.settingsClicks, 1);

    screen.click (screen.centreOf (r.panel.getMenuStrip()));
    EXPECT_EQ (r.menuClicks, 1);
    // These two points lie outside the menu strip, so the count must stay at 1.
    screen.click ({ 30.0f, 80.0f });
    screen.click ({ 300.0f, 10.0f });
    EXPECT_EQ (r.menuClicks, 1);

    // The LCD has a click of its own, which must not reach the menu as well.
    screen.click (screen.centreOf (r.panel.getLcd()));
    EXPECT_EQ (r.lcdClicks, 1);
    EXPECT_EQ (r.menuClicks, 1);
    EXPECT_TRUE (r.events.empty());

    // A child that took the keyboard focus on a click would keep the arrow keys from the component
    // that holds the panel.
    for (auto* child : r.panel.getChildren())
        EXPECT_FALSE (child->getWantsKeyboardFocus() || child->getMouseClickGrabsKeyboardFocus()) << child->getName();
}

TEST (PanelComponent, KnobFilmstripFrames)
{
    PanelComponent panel;
    const auto& look = panel.getKnobLook();

    struct Case { float position; int frame; };
    // The position times 100 is rounded to the nearest frame and held within 0 to 100: 0.004 gives
    // 0.4 and frame 0, 0.006 gives 0.6 and frame 1, and 2.0 stops at frame 100.
    const Case cases[] = { { 0.0f, 0 }, { 0.5f, 50 }, { 1.0f, 100 }, { 0.37f, 37 }, { 0.004f, 0 }, { 0.006f, 1 }, { 2.0f, 100 }, { -1.0f, 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (look.frameForPosition (c.position), c.frame) << c.position;

    // Drawn from a strip whose frame k is grey level k: the frame at position 0.5 is frame 50.
    juce::Image strip (juce::Image::RGB, 2, 101 * 2, true);
    // Each frame is two rows high, so y / 2 is the frame number: rows 100 and 101 both carry grey
    // level 50.
    for (int y = 0; y < strip.getHeight(); ++y)
        for (int x = 0; x < 2; ++x)
            strip.setPixelAt (x, y, juce::Colour::greyLevel (static_cast<float> (y / 2) / 255.0f));

    PanelComponent::FilmstripSliderLookAndFeel1 custom;
    custom.setFilmstrip (strip, 101, true);
    juce::Image out (juce::Image::RGB, 8, 8, true);
    juce::Graphics g (out);
    juce::Slider slider;
    custom.drawRotarySlider (g, 0, 0, 8, 8, 0.5f, 0.0f, 1.0f, slider);
    // The expected grey goes through the same conversion as the strip's pixels, so rounding cannot
    // make the two differ.
    EXPECT_EQ (out.getPixelAt (4, 4).getRed(), juce::Colour::greyLevel (50.0f / 255.0f).getRed());
}

TEST (PanelComponent, ResourcesHaveTheirSizesAndNames)
{
    struct Resource { const char* name; int width, height; };
    const Resource resources[] = {
        { "Zarquin_png", 4096, 368 }, { "KnobVolume_png", 128, 12928 }, { "LedOrange_png", 40, 352 },
        { "ButtonGrey_Normal_png", 136, 56 }, { "ButtonGrey_Over_png", 136, 56 }, { "ButtonGrey_Down_png", 136, 56 },
        { "ButtonBlack_Normal_png", 136, 56 }, { "ButtonBlack_Over_png", 136, 56 }, { "ButtonBlack_Down_png", 136, 56 },
        { "ButtonSettings_Normal_png", 128, 128 }, { "ButtonSettings_Over_png", 128, 128 }, { "ButtonSettings_Down_png", 128, 128 },
        { "ButtonBack_Normal_png", 128, 128 }, { "ButtonBack_Over_png", 128, 128 }, { "ButtonBack_Down_png", 128, 128 },
        { "Icon_png", 1024, 1024 },
    };

    EXPECT_EQ (BinaryData::namedResourceListSize, static_cast<int> (std::size (resources)));   // the 16 images above, no more

    for (const auto& r : resources)
    {
        const auto image = PanelComponent::loadImage (r.name);
        EXPECT_EQ (image.getWidth(), r.width) << r.name;
        EXPECT_EQ (image.getHeight(), r.height) << r.name;

        // The resource name ends in _png where the file name ends in .png: Icon_png loses four
        // characters and becomes Icon.png.
        juce::String fileName (r.name);
        fileName = fileName.dropLastCharacters (4) + ".png";
        EXPECT_EQ (juce::String (BinaryData::getNamedResourceOriginalFilename (r.name)), fileName);
    }

    // The knob strip's byte count is that of the PNG in the tree.
    int size = -1;
    EXPECT_NE (BinaryData::getNamedResource ("KnobVolume_png", size), nullptr);
    EXPECT_EQ (static_cast<std::uintmax_t> (size), std::filesystem::file_size (CORVANE_RESOURCE_FOLDER "/KnobVolume.png"));

    // Starting from -1 shows that a failed lookup writes 0 to the size. "Knob" is the beginning of
    // a real name, so the lookup must compare whole names.
    size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("Knob", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResource ("", size), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("Knob"), nullptr);
}

/*
 * Builds a fixed-layout instrument panel from embedded images and turns mouse and slider events
 * into callbacks for its owner. The constructor places every child from constants and from two
 * tables whose order must match the key and LED arrays. Key presses do not use JUCE's click
 * notification: mouseDown, mouseDrag and mouseUp go through reportKey, which finds the key's code
 * and tests the pointer position, to report, which passes on only changes of state. The settings
 * button and the volume knob use the ordinary JUCE listener calls. Callbacks that are not set are
 * skipped.
 */
#include "plugin/PanelComponent.h"

#include "BinaryData.h"

#include <cmath>

namespace zarquin
{

namespace
{
    using ui::PanelButton;

    // Top left corner of a key in panel pixels, its image set (grey or black) and the code
    // reported for it.
    struct KeyPlace
    {
        int x, y;
        bool grey;
        PanelButton::Code code;
    };

    // Read by index alongside `keys`, so it needs at least as many entries as that array has
    // elements.
    constexpr KeyPlace keyPlaces[] = {
        { 425, 17, true, PanelButton::cursorLeft },
        { 459, 17, true, PanelButton::cursorRight },
        { 493, 17, true, PanelButton::valueUp },
        { 425, 58, false, PanelButton::enter },
        { 459, 58, false, PanelButton::page },
        { 493, 58, true, PanelButton::valueDown },
        { 561, 17, false, PanelButton::system },
        { 595, 17, false, PanelButton::effects },
        { 629, 17, false, PanelButton::trackDown },
        { 663, 17, false, PanelButton::trackUp },
        { 561, 58, false, PanelButton::selectSound },
        { 595, 58, false, PanelButton::presets },
        { 629, 58, false, PanelButton::editSound },
        { 663, 58, false, PanelButton::editTrack },
    };

    // The width equals the column spacing in the table, so neighbours touch without overlapping:
    // the key at 425 ends where the one at 459 begins.
    constexpr int keyWidth = 34, keyHeight = 14;

    // LEDs left to right, each above the mode key it belongs to.
    struct LedPlace
    {
        int x;
        PanelButton::Code modeKey;
    };

    // Indexed alongside `leds`, both when they are placed and in getLedAbove, so reordering the
    // entries changes which key an LED answers for.
    constexpr LedPlace ledPlaces[] = {
        { 560, PanelButton::selectSound },
        { 594, PanelButton::presets },
        { 628, PanelButton::editSound },
        { 662, PanelButton::editTrack },
    };

    constexpr int ledY = 42, ledWidth = 10, ledHeight = 8;
    // The knob has one frame for each whole value from 0 to 100.
    constexpr int knobFrames = 101, ledFrames = 11;

    // The button keeps the bounds it is given and the images scale to them in proportion. The
    // transparent overlay colours leave the images untinted.
    void setButtonImages (juce::ImageButton& button, const char* normal, const char* over, const char* down)
    {
        button.setImages (false, true, true,
                          PanelComponent::loadImage (normal), 1.0f, juce::Colours::transparentBlack,
                          PanelComponent::loadImage (over), 1.0f, juce::Colours::transparentBlack,
                          PanelComponent::loadImage (down), 1.0f, juce::Colours::transparentBlack);
    }

    // Both calls are needed: the first stops the child taking keyboard focus itself, the second
    // stops a click on it from moving the focus at all.
    void keepFocusAway (juce::Component& child)
    {
        child.setWantsKeyboardFocus (false);
        child.setMouseClickGrabsKeyboardFocus (false);
    }
}

//==============================================================================
void PanelComponent::FilmstripSliderLookAndFeel1::setFilmstrip (juce::Image image, int frames, bool vertical)
{
    filmstrip = std::move (image);
    // At least one frame, so that the last frame index is never negative and the strip is never
    // divided by zero.
    frameCount = std::max (1, frames);
    verticalStrip = vertical;
}

int PanelComponent::FilmstripSliderLookAndFeel1::frameForPosition (float sliderPos) const noexcept
{
    // Rounds to the nearest frame: with 101 frames, 0.756 gives 75.6 and so frame 76. NaN becomes
    // frame 0 and the rest is limited to the strip before the cast, since converting NaN or an
    // out-of-range value to int is undefined.
    const auto frame = std::round (static_cast<double> (frameCount - 1) * static_cast<double> (sliderPos));
    return static_cast<int> (juce::jlimit (0.0, static_cast<double> (frameCount - 1), std::isnan (frame) ? 0.0 : frame));
}

void PanelComponent::FilmstripSliderLookAndFeel1::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                                    float sliderPos, float rotaryStartAngle,
                                                                    float rotaryEndAngle, juce::Slider& slider)
{
    // With no image, or a single frame that could not show movement, JUCE's own knob is drawn
    // instead.
    if (! filmstrip.isValid() || frameCount < 2)
    {
        juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
        return;
    }

    const auto frame = frameForPosition (sliderPos);

    if (verticalStrip)
    {
        // Whole pixels per frame; a remainder at the end of the strip is unused. A strip 3232 high
        // with 101 frames gives 32 rows each, and frame 50 starts at row 1600. A strip with fewer
        // rows than frames gives 0 and draws nothing.
        const auto frameHeight = filmstrip.getHeight() / frameCount;

        if (frameHeight > 0)
            g.drawImage (filmstrip, x, y, width, height, 0, frame * frameHeight, filmstrip.getWidth(), frameHeight);
    }
    else
    {
        const auto frameWidth = filmstrip.getWidth() / frameCount;

        if (frameWidth > 0)
            g.drawImage (filmstrip, x, y, width, height, frame * frameWidth, 0, frameWidth, filmstrip.getHeight());
    }
}

//==============================================================================
juce::Image PanelComponent::loadImage (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);

    // An unknown name yields an invalid image rather than a failure; the drawing code here tests
    // for that with isValid.
    if (data == nullptr || size <= 0)
        return {};

    // The cache goes by the data's address, so keys with the same artwork share one decoded image.
    return juce::ImageCache::getFromMemory (data, size);
}

PanelComponent::PanelComponent()
{
    volumeKnob = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    volumeKnob->setRange (0.0, 100.0, 1.0);
    volumeKnob->addListener (this);
    filmstripLook.setFilmstrip (loadImage ("KnobVolume_png"), knobFrames, true);
    // The slider only refers to the look-and-feel, so the destructor has to detach it again.
    volumeKnob->setLookAndFeel (&filmstripLook);
    volumeKnob->setBounds (137, 28, 32, 32);
    keepFocusAway (*volumeKnob);
    addAndMakeVisible (*volumeKnob);

    lcd = std::make_unique<qvkit::QvCharacterLcd>();
    lcd->setName ("new component");
    lcd->loadDefaultFont();
    const juce::Colour lit (0xff5a8f05);
    // The cast selects the overload that takes alpha as 0 to 255; the float one expects 0 to 1. 31
    // is about 12 per cent.
    lcd->setColours ({ lit, lit.withAlpha (static_cast<juce::uint8> (31)), juce::Colour (0xff202020) });
    lcd->setSnapToPixels (0);
    lcd->setBounds (236, 27, 136, 36);
    lcd->addMouseListener (this, false);
    keepFocusAway (*lcd);
    addAndMakeVisible (*lcd);

    cpuLabel = std::make_unique<juce::Label> (juce::String(), "CPU=0.0%");
    juce::Font labelFont (12.0f);
    labelFont.setTypefaceStyle ("Regular");
    labelFont.setExtraKerningFactor (0.042f);
    cpuLabel->setFont (labelFont);
    cpuLabel->setColour (juce::Label::textColourId, juce::Colour (0x80ffffff));
    cpuLabel->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    cpuLabel->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    cpuLabel->setJustificationType (juce::Justification::centredLeft);
    cpuLabel->setBorderSize ({});
    cpuLabel->setEditable (false, false, false);
    cpuLabel->setBounds (920, 0, 72, 16);
    keepFocusAway (*cpuLabel);
    addAndMakeVisible (*cpuLabel);

    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        const auto& place = keyPlaces[i];
        auto& key = keys[i];
        key.code = static_cast<int> (place.code);
        key.button = std::make_unique<juce::ImageButton>();

        if (place.grey)
            setButtonImages (*key.button, "ButtonGrey_Normal_png", "ButtonGrey_Over_png", "ButtonGrey_Down_png");
        else
            setButtonImages (*key.button, "ButtonBlack_Normal_png", "ButtonBlack_Over_png", "ButtonBlack_Down_png");

        key.button->addListener (this);
        // This is the path that reports the key, since buttonClicked ignores it and a click alone
        // would not tell press from release.
        key.button->addMouseListener (this, false);
        key.button->setBounds (place.x, place.y, keyWidth, keyHeight);
        keepFocusAway (*key.button);
        addAndMakeVisible (*key.button);
    }

    const auto ledStrip = loadImage ("LedOrange_png");

    for (std::size_t i = 0; i < leds.size(); ++i)
    {
        leds[i] = std::make_unique<qvkit::QvLed> (ledStrip, ledFrames);
        leds[i]->setBounds (ledPlaces[i].x, ledY, ledWidth, ledHeight);
        keepFocusAway (*leds[i]);
        addAndMakeVisible (*leds[i]);
    }

    settingsButton = std::make_unique<juce::ImageButton>();
    setButtonImages (*settingsButton, "ButtonSettings_Normal_png", "ButtonSettings_Over_png", "ButtonSettings_Down_png");
    settingsButton->addListener (this);
    settingsButton->setBounds (88, 28, 32, 32);
    keepFocusAway (*settingsButton);
    addAndMakeVisible (*settingsButton);

    // A bare component that paints nothing: it only marks out a clickable area and changes the
    // cursor over it.
    menuStrip = std::make_unique<juce::Component>();
    menuStrip->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    menuStrip->addMouseListener (this, false);
    menuStrip->setBounds (780, 63, 112, 8);
    keepFocusAway (*menuStrip);
    addAndMakeVisible (*menuStrip);

    background = loadImage ("Zarquin_png");

    // Sent without notification, so building the panel does not report a volume change.
    volumeKnob->setValue (100.0, juce::dontSendNotification);
    setWantsKeyboardFocus (false);
    setSize (panelWidth, panelHeight);
}

PanelComponent::~PanelComponent()
{
    // The look-and-feel must not be destroyed while a slider still uses it.
    volumeKnob->setLookAndFeel (nullptr);
}

// The panel keeps ownership of the button; null when no key has the code.
juce::Button* PanelComponent::getKeyButton (int code) noexcept
{
    for (auto& key : keys)
        if (key.code == code)
            return key.button.get();

    return nullptr;
}

qvkit::QvLed* PanelComponent::getLedAbove (ui::PanelButton::Code modeKey) noexcept
{
    for (std::size_t i = 0; i < leds.size(); ++i)
        if (ledPlaces[i].modeKey == modeKey)
            return leds[i].get();

    return nullptr;
}

// Gives -1 for whatever is not a key, such as the LCD, the menu strip or the panel itself. Key
// codes must therefore not be negative.
int PanelComponent::codeOf (const juce::Component* component) const noexcept
{
    for (const auto& key : keys)
        if (key.button.get() == component)
            return key.code;

    return -1;
}

void PanelComponent::report (juce::Button* button, int code, bool down)
{
    // A drag sends many events for a key in the same state; comparing with the last reported state
    // reduces them to one call per change.
    auto& last = lastDown[button];

    if (last == down)
        return;

    // Stored before the callback, so that a nested call for the same button already sees the new
    // state.
    last = down;

    if (onButton)
        onButton (code, down);
}

void PanelComponent::buttonClicked (juce::Button* button)
{
    // Key buttons arrive here too and are ignored, as their presses have been reported from the
    // mouse events.
    if (button == settingsButton.get() && onSettingsClicked)
        onSettingsClicked();
}

void PanelComponent::sliderValueChanged (juce::Slider* slider)
{
    // Scales the knob's 0 to 100 down to 0 to 1, so 75 is reported as 0.75.
    if (slider == volumeKnob.get() && onVolumeChanged)
        onVolumeChanged (static_cast<float> (slider->getValue() * 0.01));
}

void PanelComponent::mouseDown (const juce::MouseEvent& event)
{
    // The menu strip and the LCD act on the press itself, without waiting for the release.
    if (event.eventComponent == menuStrip.get())
    {
        if (onMenuClicked)
            onMenuClicked();
    }
    else if (event.eventComponent == lcd.get())
    {
        if (onLcdClicked)
            onLcdClicked();
    }
    else
    {
        reportKey (event, true);
    }
}

void PanelComponent::mouseDrag (const juce::MouseEvent& event)
{
    // The pointer leaving a held key lets it go, and the unit's key with it, so a value key
    // dragged off stops repeating; coming back onto it while still held presses it again.
    reportKey (event, true);
}

void PanelComponent::mouseUp (const juce::MouseEvent& event)
{
    // Lets the key go wherever the pointer is. If it was already dragged off, report finds no
    // change and stays silent.
    reportKey (event, false);
}

void PanelComponent::reportKey (const juce::MouseEvent& event, bool held)
{
    // Judged from the event's own position: the button's hover state follows the system
    // pointer, and after a quick click it flashes down once more with the mouse already up.
    const auto code = codeOf (event.eventComponent);
    auto* button = dynamic_cast<juce::Button*> (event.eventComponent);

    // Drags and releases on the LCD, the menu strip or the panel also come this way and end here.
    if (code < 0 || button == nullptr)
        return;

    // Both sides are in the button's own coordinates, so on a 34 by 14 key x = 33 still counts as
    // held and x = 34 does not.
    report (button, code, held && button->getLocalBounds().contains (event.getPosition()));
}

void PanelComponent::paint (juce::Graphics& g)
{
    // Black shows through where the background is transparent, or everywhere when it failed to
    // load.
    g.fillAll (juce::Colour (0xff000000));

    if (background.isValid())
        g.drawImage (background, juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (panelWidth), static_cast<float> (panelHeight)),
                     juce::RectanglePlacement::stretchToFit);
}

} // namespace zarquin

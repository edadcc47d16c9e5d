#pragma once

#include "ui/PanelButton.h"
#include "qvkit/widgets/QvCharacterLcd.h"
#include "qvkit/widgets/QvLed.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>

namespace zarquin
{

/**
    The drawn front panel of the unit, 1024 x 92 design units: the volume knob, the 2 x 16
    character LCD, the CPU label, the fourteen key buttons, the four mode LEDs, the settings
    button and the strip that opens the menu.

    It knows nothing of the processor: it reports through its callbacks, and its owner
    drives the LCD, the LEDs, the knob and the label directly. None of its children takes the
    keyboard focus, so key presses always reach the owner. Message thread only.
*/
class PanelComponent : public juce::Component,
                       public juce::Slider::Listener,
                       public juce::Button::Listener
{
public:
    /** Draws a rotary slider as one frame of a filmstrip chosen by its position. */
    class FilmstripSliderLookAndFeel1 : public juce::LookAndFeel_V4
    {
    public:
        /** Frames stacked top to bottom when `vertical`, else left to right. */
        void setFilmstrip (juce::Image image, int frames, bool vertical);

        /** The frame a slider position 0..1 shows: round ((frames - 1) x position), kept in range. */
        int frameForPosition (float sliderPos) const noexcept;

        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    private:
        juce::Image filmstrip;
        int frameCount = 1;
        bool verticalStrip = true;
    };

    /** The panel's size in design units. */
    static constexpr int panelWidth = 1024, panelHeight = 92;

    PanelComponent();
    ~PanelComponent() override;

    /** A key button went down (true) or up (false); the code is a `ui::PanelButton` code. */
    std::function<void (int code, bool pressed)> onButton;

    /** The knob moved; value 0..1. */
    std::function<void (float)> onVolumeChanged;

    /** The settings button was clicked. */
    std::function<void()> onSettingsClicked;

    /** The menu strip was pressed. */
    std::function<void()> onMenuClicked;

    /** The LCD was pressed (the owner offers to locate the ROM set while the LCD is dark). */
    std::function<void()> onLcdClicked;

    qvkit::QvCharacterLcd& getLcd() noexcept { return *lcd; }
    juce::Slider& getVolumeKnob() noexcept { return *volumeKnob; }
    juce::Label& getCpuLabel() noexcept { return *cpuLabel; }
    juce::Button& getSettingsButton() noexcept { return *settingsButton; }
    juce::Component& getMenuStrip() noexcept { return *menuStrip; }
    const FilmstripSliderLookAndFeel1& getKnobLook() const noexcept { return filmstripLook; }

    /** The key button that reports `code`; nullptr for a code no key has. */
    juce::Button* getKeyButton (int code) noexcept;

    /** The mode LED above one of the four mode keys (selectSound, presets, editSound, editTrack); nullptr for other keys. */
    qvkit::QvLed* getLedAbove (ui::PanelButton::Code modeKey) noexcept;

    /** A built-in panel image by resource name ("Zarquin_png"); invalid when there is none. */
    static juce::Image loadImage (const char* resourceName);

    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    struct KeyButton
    {
        std::unique_ptr<juce::ImageButton> button;
        int code = 0;
    };

    int codeOf (const juce::Component* component) const noexcept;

    /** Reports a key as held while the mouse that pressed it is down on it, else as let go. */
    void reportKey (const juce::MouseEvent& event, bool held);
    void report (juce::Button* button, int code, bool down);

    std::map<juce::Button*, bool> lastDown;

    std::unique_ptr<juce::Slider> volumeKnob;
    FilmstripSliderLookAndFeel1 filmstripLook;
    std::unique_ptr<qvkit::QvCharacterLcd> lcd;
    std::unique_ptr<juce::Label> cpuLabel;
    std::array<KeyButton, 14> keys;
    std::array<std::unique_ptr<qvkit::QvLed>, 4> leds;
    std::unique_ptr<juce::ImageButton> settingsButton;
    std::unique_ptr<juce::Component> menuStrip;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelComponent)
};

} // namespace zarquin

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zarquin
{

/**
    The strip laid over the front panel by its settings button: a back button, the button that
    opens the standalone program's audio and MIDI device settings, and the "Voices" setting
    (32 to 128 in steps of 4). It knows nothing of the processor and reports through its two
    callbacks. Message thread only.
*/
class SettingsComponent : public juce::Component,
                          public juce::Button::Listener,
                          public juce::Slider::Listener
{
public:
    SettingsComponent();
    ~SettingsComponent() override;

    /** The back button was clicked. */
    std::function<void()> onBack;

    /** The Voices slider moved; the new voice count. */
    std::function<void (int)> onVoicesChanged;

    juce::Button& getBackButton() noexcept { return *backButton; }
    juce::Button& getAudioButton() noexcept { return *audioButton; }
    juce::Slider& getVoicesSlider() noexcept { return *voicesSlider; }
    juce::Label& getVoicesLabel() noexcept { return *voicesLabel; }

    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    std::unique_ptr<juce::ImageButton> backButton;
    std::unique_ptr<juce::TextButton> audioButton;
    std::unique_ptr<juce::Slider> voicesSlider;
    std::unique_ptr<juce::Label> voicesLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};

} // namespace zarquin

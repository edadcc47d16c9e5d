/*
 * Builds a fixed strip of controls and turns their events into actions. The constructor creates,
 * places and registers the children, and the two listener methods compare the sender's address
 * with the owned children to choose what to do. A back click and a voices change go out through
 * the owner's callbacks, while the audio button opens the standalone dialog directly.
 */
#include "plugin/SettingsComponent.h"

#include "plugin/PanelComponent.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace zarquin
{

namespace
{
    // White at alpha 0xa0, which is 160 of 255 or about 63 percent opaque.
    const juce::Colour dimText { 0xa0ffffff };
}

SettingsComponent::SettingsComponent()
{
    backButton = std::make_unique<juce::ImageButton>();
    // The first flag is false, so the button does not take the size of its images; they are scaled
    // in proportion to fit the 32 x 32 bounds set below.
    backButton->setImages (false, true, true,
                           PanelComponent::loadImage ("ButtonBack_Normal_png"), 1.0f, juce::Colours::transparentBlack,
                           PanelComponent::loadImage ("ButtonBack_Over_png"), 1.0f, juce::Colours::transparentBlack,
                           PanelComponent::loadImage ("ButtonBack_Down_png"), 1.0f, juce::Colours::transparentBlack);
    backButton->addListener (this);
    backButton->setBounds (88, 28, 32, 32);
    addAndMakeVisible (*backButton);

    audioButton = std::make_unique<juce::TextButton> ("Audio Device Manager");
    // With all four edges marked as connected, the stock look draws square corners.
    audioButton->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                    | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    audioButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff343434));
    audioButton->setColour (juce::TextButton::textColourOffId, dimText);
    audioButton->addListener (this);
    audioButton->setBounds (160, 16, 152, 24);
    // A holder exists only in the standalone program; in a plugin host the button stays visible
    // but disabled. This is decided once, at construction.
    audioButton->setEnabled (juce::StandalonePluginHolder::getInstance() != nullptr);
    addAndMakeVisible (*audioButton);

    voicesLabel = std::make_unique<juce::Label> (juce::String(), "Voices");
    juce::Font labelFont (15.0f);
    labelFont.setTypefaceStyle ("Regular");
    voicesLabel->setFont (labelFont);
    voicesLabel->setJustificationType (juce::Justification::centredLeft);
    voicesLabel->setBorderSize ({});
    voicesLabel->setColour (juce::Label::textColourId, dimText);
    voicesLabel->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    voicesLabel->setBounds (344, 16, 56, 24);
    addAndMakeVisible (*voicesLabel);

    voicesSlider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    // Values snap to 32 plus a multiple of 4: typing 101 into the text box gives 100.
    voicesSlider->setRange (32.0, 128.0, 4.0);
    voicesSlider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 20);
    voicesSlider->setColour (juce::Slider::thumbColourId, juce::Colour (0xffcbcbcb));
    voicesSlider->setColour (juce::Slider::textBoxTextColourId, dimText);
    voicesSlider->addListener (this);
    voicesSlider->setBounds (408, 16, 126, 24);
    addAndMakeVisible (*voicesSlider);

    setSize (PanelComponent::panelWidth, PanelComponent::panelHeight);
}

SettingsComponent::~SettingsComponent() = default;

void SettingsComponent::buttonClicked (juce::Button* button)
{
    if (button == backButton.get())
    {
        // Calling an empty std::function throws, so an owner that sets no callback needs this
        // test.
        if (onBack)
            onBack();
    }
    else if (button == audioButton.get())
    {
        if (auto* holder = juce::StandalonePluginHolder::getInstance())
            holder->showAudioSettingsDialog();
    }
}

void SettingsComponent::sliderValueChanged (juce::Slider* slider)
{
    // A setValue() that notifies arrives here just as a drag does. The steps are whole numbers, so
    // the cast drops no fraction.
    if (slider == voicesSlider.get() && onVoicesChanged)
        onVoicesChanged (static_cast<int> (slider->getValue()));
}

void SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff191919));
}

} // namespace zarquin

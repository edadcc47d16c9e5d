/*
 * Asks for a network password on behalf of its owner and reports the outcome to it. A click on
 * Connect, or a Return key reported by the field, goes through `submit` to the owner with the
 * typed text, while Cancel asks the owner to hide the prompt. The owner is only borrowed, so it
 * must be non-null and alive for as long as the prompt can be answered.
 */
#include "qvkit/widgets/PasswordInputOverlay.h"

#include "qvkit/widgets/QvWiFiSelector.h"

namespace qvkit
{

namespace
{
    void styleLabel (juce::Label& label, const juce::String& text, float height, juce::Justification justification)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (juce::Font (height));
        label.setJustificationType (justification);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
    }
}

PasswordInputOverlay::PasswordInputOverlay (QvWiFiSelector* ownerToUse) : owner (ownerToUse)
{
    styleLabel (titleLabel, "Enter WiFi Password", 24.0f, juce::Justification::centred);
    styleLabel (networkLabel, "SSID: ", 15.0f, juce::Justification::centred);
    styleLabel (promptLabel, "Password:", 15.0f, juce::Justification::centredLeft);

    passwordField.setMultiLine (false);
    passwordField.setReadOnly (false);
    passwordField.setCaretVisible (true);
    passwordField.addListener (this);

    // The element type is spelled out because pointers to different component classes give the
    // compiler no common type to deduce.
    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &networkLabel, &promptLabel, &passwordField, &connectButton, &cancelButton })
        addAndMakeVisible (c);

    connectButton.addListener (this);
    cancelButton.addListener (this);
}

PasswordInputOverlay::~PasswordInputOverlay()
{
    passwordField.removeListener (this);
    // The password does not outlive the prompt in the field's buffer.
    passwordField.clear();
}

void PasswordInputOverlay::setNetworkName (const juce::String& ssid)
{
    networkLabel.setText ("SSID: " + ssid, juce::dontSendNotification);
}

void PasswordInputOverlay::focusPasswordField()
{
    passwordField.grabKeyboardFocus();
}

void PasswordInputOverlay::buttonClicked (juce::Button* button)
{
    // Either branch may end with the owner taking this overlay away, so no member is touched after
    // the call.
    if (button == &connectButton)
        submit();
    else if (button == &cancelButton)
        owner->hidePasswordInput();
}

void PasswordInputOverlay::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &passwordField)
        submit();
}

void PasswordInputOverlay::submit()
{
    // The owner takes this overlay away on the way.
    owner->onPasswordEntered (passwordField.getText());
}

void PasswordInputOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xc0000000));
}

void PasswordInputOverlay::resized()
{
    const auto w = getWidth();
    titleLabel.setBounds (16, 16, w - 32, 32);
    networkLabel.setBounds (16, 56, w - 32, 24);
    promptLabel.setBounds (16, 88, w - 32, 24);
    passwordField.setBounds (16, 120, w - 32, 24);
    // The two buttons sit either side of the centre line, 16 pixels apart: at a width of 400,
    // Cancel covers 64 to 192 and Connect 208 to 336.
    connectButton.setBounds (w / 2 + 8, 160, 128, 24);
    cancelButton.setBounds (w / 2 - 136, 160, 128, 24);
}

} // namespace qvkit

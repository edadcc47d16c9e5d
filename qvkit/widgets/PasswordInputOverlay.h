#pragma once

#include "qvkit/widgets/QvTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qvkit
{

class QvWiFiSelector;

/**
    Laid over a `QvWiFiSelector` to ask for a secured network's password: the SSID, a masked
    password field, Connect and Cancel. Return in the field ends the entry (as in every
    `QvTextEditor`); Connect sends the password. Message thread only.
*/
class PasswordInputOverlay : public juce::Component,
                             public juce::Button::Listener,
                             public juce::TextEditor::Listener
{
public:
    explicit PasswordInputOverlay (QvWiFiSelector* owner);
    ~PasswordInputOverlay() override;

    /** Shows "SSID: " and the network's name. */
    void setNetworkName (const juce::String& ssid);
    /** Gives the password field the keyboard focus. */
    void focusPasswordField();

    juce::Label& getNetworkLabel() noexcept { return networkLabel; }
    QvTextEditor& getPasswordField() noexcept { return passwordField; }
    juce::TextButton& getConnectButton() noexcept { return connectButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void submit();

    QvWiFiSelector* owner;
    juce::Label titleLabel, networkLabel, promptLabel;
    QvTextEditor passwordField { "passwordInput", juce::juce_wchar (0x2022) };
    juce::TextButton connectButton { "Connect" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PasswordInputOverlay)
};

} // namespace qvkit

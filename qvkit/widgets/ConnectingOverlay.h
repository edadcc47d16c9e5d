#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qvkit
{

class QvWiFiSelector;

/**
    Laid over a `QvWiFiSelector` while it connects: "Connecting to: " and the network's name with
    a turning spinner, and Cancel; after a failure "Connection Failed" with OK, which takes the
    overlay away. Message thread only.
*/
class ConnectingOverlay : public juce::Component,
                          public juce::Button::Listener,
                          public juce::Timer
{
public:
    explicit ConnectingOverlay (QvWiFiSelector* owner);
    ~ConnectingOverlay() override;

    /** Shows an attempt at `ssid` under way, spinner turning. */
    void showConnecting (const juce::String& ssid);
    /** Shows that the attempt failed; the button becomes OK. */
    void showFailed();

    bool hasFailed() const noexcept { return failed; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::TextButton& getButton() noexcept { return button; }

    /** Every 500 ms while not failed: the spinner's next step. */
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QvWiFiSelector* owner;
    juce::Label statusLabel;
    juce::TextButton button { "Cancel" };
    bool failed = false;
    int spinnerIndex = 0;
    juce::String networkName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectingOverlay)
};

} // namespace qvkit

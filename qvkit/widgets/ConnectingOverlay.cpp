/*
 * Switches between a connecting state and a failed state, with one flag deciding what the timer
 * and the single button do. The timer starts in the constructor and redraws the status text with
 * the next spinner character; showFailed stops it and showConnecting starts it again, so one
 * overlay can serve several attempts. Button clicks are handed to the owner, whose pointer is used
 * unchecked and must therefore be valid whenever a click arrives.
 */
#include "qvkit/widgets/ConnectingOverlay.h"

#include "qvkit/widgets/QvWiFiSelector.h"

namespace qvkit
{

namespace
{
    constexpr int spinnerIntervalMs = 500;
}

ConnectingOverlay::ConnectingOverlay (QvWiFiSelector* ownerToUse) : owner (ownerToUse)
{
    statusLabel.setText ("Connecting...", juce::dontSendNotification);
    statusLabel.setFont (juce::Font (24.0f));
    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (statusLabel);

    button.addListener (this);
    addAndMakeVisible (button);

    startTimer (spinnerIntervalMs);
}

ConnectingOverlay::~ConnectingOverlay()
{
    stopTimer();
}

void ConnectingOverlay::showConnecting (const juce::String& ssid)
{
    failed = false;
    networkName = ssid;
    statusLabel.setText ("Connecting to: " + ssid, juce::dontSendNotification);
    button.setButtonText ("Cancel");
    startTimer (spinnerIntervalMs);
}

void ConnectingOverlay::showFailed()
{
    failed = true;
    statusLabel.setText ("Connection Failed", juce::dontSendNotification);
    button.setButtonText ("OK");
    stopTimer();
}

void ConnectingOverlay::timerCallback()
{
    if (failed)
        return;

    static const char* const spinner[] = { "|", "/", "-", "\\" };
    // Advances before drawing, so the first tick shows "/" and the fourth wraps round to "|".
    spinnerIndex = (spinnerIndex + 1) % 4;

    // The name stays empty until showConnecting supplies one, hence the general wording.
    const auto lead = networkName.isNotEmpty() ? "Connecting to: " + networkName + " " : juce::String ("Connecting... ");
    statusLabel.setText (lead + spinner[spinnerIndex], juce::dontSendNotification);
}

void ConnectingOverlay::buttonClicked (juce::Button*)
{
    // Either way the owner takes this overlay away, from inside this handler.
    if (failed)
        owner->hideConnectingOverlay();
    else
        owner->cancelConnection();
}

void ConnectingOverlay::paint (juce::Graphics& g)
{
    // Alpha 0xc0 is about 75 percent black, so what lies beneath stays faintly visible.
    g.fillAll (juce::Colour (0xc0000000));
}

void ConnectingOverlay::resized()
{
    const auto w = getWidth();
    statusLabel.setBounds (16, 16, w - 32, 32);
    // Centred by half its width: at w = 320 it spans 96 to 224.
    button.setBounds (w / 2 - 64, 160, 128, 24);
}

} // namespace qvkit

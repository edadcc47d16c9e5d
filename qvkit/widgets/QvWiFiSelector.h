#pragma once

#include "qvkit/widgets/QvWiFiCommands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qvkit
{

class ConnectingOverlay;
class PasswordInputOverlay;

/**
    A 568 x 320 Wi-Fi chooser for a device that runs NetworkManager: lists the networks in
    range with their signal and security, rescans every 3 seconds, and connects to the chosen
    one, asking for a password when it is secured (`QvWiFiCommands` runs the commands).

    Scans and connection attempts run on worker threads, never on the message thread; their
    results come back as posted messages and are dropped when the selector has gone, when the
    attempt was cancelled, or when a newer attempt has started. Message thread only.
*/
class QvWiFiSelector : public juce::Component,
                       public juce::Timer,
                       public juce::ListBoxModel,
                       public juce::Button::Listener
{
public:
    /** Builds the panel and starts the first scan. The close button shows only with `onClose`. */
    explicit QvWiFiSelector (std::function<void()> closeFunction, QvWiFiCommands::Settings settings = {});
    /** A running scan or attempt is stopped, not waited for. */
    ~QvWiFiSelector() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    /** The list's own selection (from the keyboard) is the choice as well. */
    void selectedRowsChanged (int lastRowSelected) override;

    /** Connect is enabled exactly while a listed row is chosen and no attempt runs. */
    void updateConnectButton();

    /** A rescan every interval, unless connecting. */
    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;

    /** Starts a scan on a worker; nothing while one is still running. */
    void scanNetworks();

    void showPasswordInput (const juce::String& ssid);
    void hidePasswordInput();
    /** From the password overlay: connects to the chosen network with the password. */
    void onPasswordEntered (const juce::String& password);

    /** Starts an attempt at `ssid` on a worker of its own, with the connecting overlay shown. */
    void connectToNetwork (const juce::String& ssid, const juce::String& password);
    void showConnectingOverlay();
    void hideConnectingOverlay();
    /** Stops the running attempt (its command is killed) and drops its result. */
    void cancelConnection();
    /** The outcome of the current attempt. */
    void onConnectionResult (bool success, const juce::String& message);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The bars lit for a signal of 0..100: none up to 32, one up to 65, two up to 89, else three. */
    static int litBarCount (int signal) noexcept;
    static void drawSignalBars (juce::Graphics& g, int width, int height, int signal);

    const std::vector<WiFiNetwork>& getNetworks() const noexcept { return networks; }
    int getSelectedRow() const noexcept { return selectedRow; }
    const juce::String& getSelectedSsid() const noexcept { return selectedSsid; }
    bool isConnecting() const noexcept { return connecting; }
    bool isScanning() const noexcept { return scanJob != nullptr; }
    juce::String getStatusText() const { return status.getText(); }

    juce::ListBox& getListBox() noexcept { return list; }
    juce::TextButton& getConnectButton() noexcept { return connectButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    ConnectingOverlay* getConnectingOverlay() const noexcept { return connectingOverlay.get(); }
    PasswordInputOverlay* getPasswordOverlay() const noexcept { return passwordOverlay.get(); }

    /** Called by the close button; may delete the selector. */
    std::function<void()> onClose;

private:
    bool selectionIsValid() const noexcept;
    void chooseIfAllowed (int row);
    void showSelectionInList();
    void setStatus (const juce::String& text);
    void applyScanResult (QvWiFiCommands::ScanResult result);
    void acceptConnectionResult (std::uint64_t attempt, bool success, const juce::String& message);

    // Both run on workers and touch no component; what they post reaches the selector only
    // while its token lives.
    static void runScan (QvWiFiCommands commands, std::shared_ptr<QvWiFiCommands::Job> job,
                         std::weak_ptr<bool> token, QvWiFiSelector* selector);
    static void runConnection (QvWiFiCommands commands, std::shared_ptr<QvWiFiCommands::Job> job,
                               juce::String ssid, std::string password, std::weak_ptr<bool> token,
                               QvWiFiSelector* selector, std::uint64_t attempt);

    std::shared_ptr<bool> aliveToken = std::make_shared<bool> (true);
    std::vector<WiFiNetwork> networks;
    int selectedRow = -1;
    juce::String selectedSsid;
    bool connecting = false;
    std::unique_ptr<ConnectingOverlay> connectingOverlay;
    std::unique_ptr<PasswordInputOverlay> passwordOverlay;
    // The running attempt (holding its connect process, which Cancel kills) and its number.
    std::shared_ptr<QvWiFiCommands::Job> connectionJob;
    std::uint64_t attemptNumber = 0;
    std::shared_ptr<QvWiFiCommands::Job> scanJob;
    QvWiFiCommands commands;
    bool updatingListSelection = false;

    juce::ListBox list { "WiFiListBox", this };
    juce::Label status;
    juce::TextButton connectButton { "Connect" };
    juce::TextButton closeButton { "X" };
    juce::Label title { {}, "Wi-Fi Connection" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvWiFiSelector)
};

} // namespace qvkit

/*
 * Shows the networks as list rows, keeps one choice among them, and runs at most one scan and one
 * current connection attempt at a time. A timer tick starts a scan on a detached thread; its
 * result is posted to the message thread, where applyScanResult replaces the rows and finds the
 * choice again by SSID. The Connect button leads to connectToNetwork, through the password overlay
 * for a secured network, and the outcome returns the same way to acceptConnectionResult. While an
 * attempt runs, the connecting flag holds off timer scans and changes of choice. Workers share
 * only their Job and a weak token with the selector, and they use its pointer only inside the
 * posted message, once the token has been locked.
 */
#include "qvkit/widgets/QvWiFiSelector.h"

#include "qvkit/widgets/ConnectingOverlay.h"
#include "qvkit/widgets/PasswordInputOverlay.h"
#include "qvkit/widgets/QvDeferredDeletion.h"

#include <thread>

namespace qvkit
{

namespace
{
    void styleLabel (juce::Label& label)
    {
        label.setFont (juce::Font (15.0f));
        label.setJustificationType (juce::Justification::centredLeft);
        label.setEditable (false, false, false);
    }
}

QvWiFiSelector::QvWiFiSelector (std::function<void()> closeFunction, QvWiFiCommands::Settings settings)
    : onClose (std::move (closeFunction)), commands (std::move (settings))
{
    list.setRowHeight (24);
    list.setMultipleSelectionEnabled (false);
    addAndMakeVisible (list);

    styleLabel (status);
    status.setText ({}, juce::dontSendNotification);
    addAndMakeVisible (status);

    connectButton.setEnabled (false);
    connectButton.addListener (this);
    addAndMakeVisible (connectButton);

    closeButton.addListener (this);
    addChildComponent (closeButton);
    // addChildComponent adds the button hidden, so it appears only when there is something to
    // call.
    closeButton.setVisible (onClose != nullptr);

    styleLabel (title);
    addAndMakeVisible (title);

    // Sized after the children are added, since this triggers resized, which lays them out.
    setSize (568, 320);
    startTimer (commands.getSettings().timing.rescanIntervalMs);
    // The timer first fires after a full interval, so the first scan is started by hand.
    scanNetworks();
}

QvWiFiSelector::~QvWiFiSelector()
{
    // Stopped first, so that no tick can start another scan during the teardown.
    stopTimer();

    // Stopped rather than waited for: their commands are killed, their results never posted.
    if (connectionJob != nullptr)
        connectionJob->cancel();

    if (scanJob != nullptr)
        scanJob->cancel();

    passwordOverlay.reset();
    connectingOverlay.reset();
    // The list holds this object as its model and is destroyed only after this body, so it must
    // let go of it here.
    list.setModel (nullptr);
}

int QvWiFiSelector::getNumRows()
{
    return static_cast<int> (networks.size());
}

void QvWiFiSelector::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // The choice is the selector's own, which the list's highlight follows.
    const auto selected = row == selectedRow && selectionIsValid();

    if (selected)
        g.fillAll (juce::Colour (0xccadd8e6));
    else
        g.fillAll (juce::Colour (row % 2 != 0 ? 0xff383838 : 0xff404040));

    // The list box may ask for rows past the last one. They get the striped background above but
    // must not index the networks.
    if (row < 0 || row >= getNumRows())
        return;

    const auto& network = networks[static_cast<std::size_t> (row)];

    g.setColour (network.isConnected ? juce::Colour (0xff90ee90) : juce::Colours::white);
    g.setFont (juce::Font (12.0f));
    // The name ends at width - 72, clear of the security mark at width - 70 and the bars from
    // width - 55 on.
    g.drawText (network.ssid + (network.isConnected ? " (Connected)" : ""), 8, 0, width - 80, height,
                juce::Justification::centredLeft, true);

    if (network.isSecured)
    {
        g.setColour (juce::Colour (0xffffa500));
        g.setFont (juce::Font (10.0f));
        g.drawText ("P", width - 70, 0, 15, height, juce::Justification::centred, false);
    }

    drawSignalBars (g, width, height, network.signal);
}

int QvWiFiSelector::litBarCount (int signal) noexcept
{
    // Tested from the top down, so each line needs only its lower bound: 89 fails the first test
    // and lights two bars.
    if (signal >= 90) return 3;
    if (signal >= 66) return 2;
    if (signal >= 33) return 1;
    return 0;
}

void QvWiFiSelector::drawSignalBars (juce::Graphics& g, int width, int height, int signal)
{
    const auto lit = litBarCount (signal);

    // Their bottoms line up at height / 2 + 5.
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (i < lit ? juce::Colours::white : juce::Colours::black);
        // In a row 24 high the tops are at 13, 10 and 7 and the heights are 4, 7 and 10, so every
        // bar ends at 17.
        g.fillRect (width - 55 + 5 * i, height / 2 + 1 - 3 * i, 2, 4 + 3 * i);
    }
}

void QvWiFiSelector::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // Needed beside selectedRowsChanged, which the list does not call when the clicked row is
    // already its selected one.
    chooseIfAllowed (row);
}

void QvWiFiSelector::selectedRowsChanged (int lastRowSelected)
{
    // showSelectionInList changes the list's selection itself, and that calls back here. Without
    // the flag, such a call would be taken for a new choice by the user.
    if (! updatingListSelection)
        chooseIfAllowed (lastRowSelected);
}

void QvWiFiSelector::chooseIfAllowed (int row)
{
    if (row >= 0 && row < getNumRows() && ! connecting)
    {
        // The SSID is kept beside the row because a scan can move the network to another row.
        selectedRow = row;
        selectedSsid = networks[static_cast<std::size_t> (row)].ssid;
        updateConnectButton();
    }

    // Otherwise the list's own highlight goes back to the choice.
    showSelectionInList();
    list.repaint();
}

void QvWiFiSelector::showSelectionInList()
{
    const juce::ScopedValueSetter<bool> guard (updatingListSelection, true);

    if (selectionIsValid())
        list.selectRow (selectedRow, true, true);
    else
        list.deselectAllRows();
}

bool QvWiFiSelector::selectionIsValid() const noexcept
{
    return selectedRow >= 0 && selectedRow < static_cast<int> (networks.size());
}

void QvWiFiSelector::updateConnectButton()
{
    connectButton.setEnabled (selectionIsValid() && ! connecting);
}

void QvWiFiSelector::timerCallback()
{
    // The timer keeps running during an attempt and its ticks are skipped, so scanning resumes by
    // itself afterwards.
    if (! connecting)
        scanNetworks();
}

void QvWiFiSelector::buttonClicked (juce::Button* button)
{
    if (button == &connectButton)
    {
        if (! selectionIsValid() || connecting)
            return;

        const auto network = networks[static_cast<std::size_t> (selectedRow)];

        // A secured network goes on from onPasswordEntered. An open one passes an empty password,
        // which makes the connect command leave out nmcli's --ask.
        if (network.isSecured)
            showPasswordInput (network.ssid);
        else
            connectToNetwork (network.ssid, {});
    }
    else if (button == &closeButton && onClose != nullptr)
    {
        // The host may delete the selector from inside: nothing of it is touched afterwards.
        const auto close = onClose;
        // Called through the copy because deleting the selector would destroy onClose while it is
        // still running.
        close();
    }
}

void QvWiFiSelector::setStatus (const juce::String& text)
{
    status.setText (text, juce::dontSendNotification);
}

void QvWiFiSelector::scanNetworks()
{
    // One scan at a time: a slow one is not joined by the next tick's.
    if (scanJob != nullptr)
        return;

    setStatus ("Scanning networks...");
    // Doubles as the mark that a scan is running, so it is set before the thread starts and must
    // be reset on every path that ends a scan.
    scanJob = std::make_shared<QvWiFiCommands::Job>();

    try
    {
        // The thread gets its own copy of the commands and never has to be joined, so it may
        // outlive the selector.
        std::thread (runScan, commands, scanJob, std::weak_ptr<bool> (aliveToken), this).detach();
    }
    catch (...)
    {
        // Creating a thread throws when the system has none to give. Dropping the job lets the
        // next tick try again.
        scanJob.reset();
        setStatus ("Failed to rescan WiFi");
    }
}

void QvWiFiSelector::runScan (QvWiFiCommands commandsToRun, std::shared_ptr<QvWiFiCommands::Job> job,
                              std::weak_ptr<bool> token, QvWiFiSelector* selector)
{
    auto result = commandsToRun.scan (*job);

    // Only the destructor cancels a scan, so nobody is left to receive the result.
    if (job->isCancelled())
        return;

    juce::MessageManager::callAsync ([token, selector, job, result = std::move (result)]() mutable
    {
        // The token is released only on the message thread, so the selector lives while it is held.
        if (const auto alive = token.lock(); alive != nullptr && selector->scanJob == job)
            selector->applyScanResult (std::move (result));
    });
}

void QvWiFiSelector::applyScanResult (QvWiFiCommands::ScanResult result)
{
    // Released before the outcome is looked at, so that a failed scan does not block later ones.
    // All outcomes but a list keep the old rows and the old choice.
    scanJob.reset();

    switch (result.outcome)
    {
        case QvWiFiCommands::ScanOutcome::cancelled:    return;
        case QvWiFiCommands::ScanOutcome::rescanFailed: setStatus ("Failed to rescan WiFi"); return;
        case QvWiFiCommands::ScanOutcome::listFailed:   setStatus ("Failed to list WiFi networks"); return;
        case QvWiFiCommands::ScanOutcome::noNetworks:   setStatus ("No networks found"); return;
        case QvWiFiCommands::ScanOutcome::listed:       break;
    }

    // Must come before the rows are replaced, while the row number still refers to the old list.
    if (selectionIsValid())
        selectedSsid = networks[static_cast<std::size_t> (selectedRow)].ssid;

    networks = std::move (result.networks);
    selectedRow = -1;

    // A network that is missing from this scan loses its row, but selectedSsid stays, so it is
    // chosen again when a later scan finds it. When several rows share the SSID, the first is
    // taken, which is the connected one if there is any.
    if (selectedSsid.isNotEmpty())
        for (std::size_t i = 0; i < networks.size(); ++i)
            if (networks[i].ssid == selectedSsid)
            {
                selectedRow = static_cast<int> (i);
                break;
            }

    // The list has to learn the new row count before a row can be selected in it.
    list.updateContent();
    showSelectionInList();
    list.repaint();

    setStatus (juce::String (networks.size()) + " networks found");
    updateConnectButton();
}

void QvWiFiSelector::showPasswordInput (const juce::String& ssid)
{
    if (passwordOverlay == nullptr)
        passwordOverlay = std::make_unique<PasswordInputOverlay> (this);

    addAndMakeVisible (*passwordOverlay);
    passwordOverlay->toFront (false);
    passwordOverlay->setBounds (getLocalBounds());
    passwordOverlay->setNetworkName (ssid);
    // Comes last, since a component can take the keyboard focus only once it is showing.
    passwordOverlay->focusPasswordField();
}

void QvWiFiSelector::hidePasswordInput()
{
    // Called from the overlay's own handlers: it goes from the screen now, from memory later.
    deleteAfterCurrentEvent (std::move (passwordOverlay));
}

void QvWiFiSelector::onPasswordEntered (const juce::String& password)
{
    if (! selectionIsValid())
        return;

    // Read from the current row, as scans go on while the overlay is open and may have moved the
    // network.
    const auto ssid = networks[static_cast<std::size_t> (selectedRow)].ssid;
    hidePasswordInput();
    connectToNetwork (ssid, password);
}

void QvWiFiSelector::connectToNetwork (const juce::String& ssid, const juce::String& password)
{
    if (connecting)
        return;

    // Set before the worker starts, so the choice and the timer scans are held from here on.
    connecting = true;
    connectButton.setEnabled (false);
    showConnectingOverlay();

    connectionJob = std::make_shared<QvWiFiCommands::Job>();
    // The worker carries this number by value, and acceptConnectionResult compares it with the
    // latest one.
    const auto attempt = ++attemptNumber;

    try
    {
        std::thread (runConnection, commands, connectionJob, ssid, password.toStdString(),
                     std::weak_ptr<bool> (aliveToken), this, attempt).detach();
    }
    catch (...)
    {
        // Already on the message thread, so the failure is handled directly instead of being
        // posted.
        onConnectionResult (false, "Failed to start connection process");
    }
}

void QvWiFiSelector::runConnection (QvWiFiCommands commandsToRun, std::shared_ptr<QvWiFiCommands::Job> job,
                                    juce::String ssid, std::string password, std::weak_ptr<bool> token,
                                    QvWiFiSelector* selector, std::uint64_t attempt)
{
    const auto result = commandsToRun.connect (*job, ssid, std::move (password));

    // cancelConnection has already reset the panel, so nothing is posted. Testing the job as well
    // catches a cancel that came after connect had returned.
    if (result.cancelled || job->isCancelled())
        return;

    juce::MessageManager::callAsync ([token, selector, attempt, result]
    {
        if (const auto alive = token.lock(); alive != nullptr)
            selector->acceptConnectionResult (attempt, result.success, result.message);
    });
}

void QvWiFiSelector::acceptConnectionResult (std::uint64_t attempt, bool success, const juce::String& message)
{
    // A cancelled attempt's late result is not the next attempt's.
    if (! connecting || attempt != attemptNumber)
        return;

    onConnectionResult (success, message);
}

void QvWiFiSelector::showConnectingOverlay()
{
    if (connectingOverlay == nullptr)
        connectingOverlay = std::make_unique<ConnectingOverlay> (this);

    addAndMakeVisible (*connectingOverlay);
    connectingOverlay->toFront (false);
    connectingOverlay->setBounds (getLocalBounds());

    if (selectionIsValid())
        connectingOverlay->showConnecting (networks[static_cast<std::size_t> (selectedRow)].ssid);
}

void QvWiFiSelector::hideConnectingOverlay()
{
    if (connectingOverlay != nullptr)
        connectingOverlay->stopTimer();

    // Also called from the overlay's own button.
    deleteAfterCurrentEvent (std::move (connectingOverlay));
}

void QvWiFiSelector::cancelConnection()
{
    // Cancelled before the pointer is dropped; the worker's own reference keeps the Job alive
    // until it has finished.
    if (connectionJob != nullptr)
        connectionJob->cancel();

    connectionJob.reset();
    connecting = false;
    hideConnectingOverlay();
    updateConnectButton();
    setStatus ("Connection cancelled");
}

void QvWiFiSelector::onConnectionResult (bool success, const juce::String& message)
{
    // Cleared before updateConnectButton runs at the end, since that reads the flag.
    connecting = false;
    connectionJob.reset();

    if (success)
    {
        hideConnectingOverlay();
        setStatus (message);
        // Asks for a scan now, so that the list need not wait for the next tick to show the new
        // connection.
        scanNetworks();
    }
    else
    {
        if (connectingOverlay != nullptr)
            connectingOverlay->showFailed();

        // Under the overlay, and readable once OK has taken it away.
        setStatus (message);
    }

    updateConnectButton();
}

void QvWiFiSelector::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44));
}

void QvWiFiSelector::resized()
{
    const auto w = getWidth(), h = getHeight();
    // At 568 x 320 the list lies at 16, 40 and is 536 x 200, the Connect button starts at 208, 256
    // and the status line at 16, 288.
    list.setBounds (w / 2 - (w - 32) / 2, 40, w - 32, h - 120);
    status.setBounds (w / 2 - (w - 32) / 2, h - 32, w - 32, 24);
    connectButton.setBounds (w / 2 - 76, h - 64, 152, 24);
    closeButton.setBounds (w - 40, 8, 24, 24);
    title.setBounds (24, 8, w - 74, 24);

    // The overlays are created on demand, so both are null when the constructor's setSize first
    // leads here.
    if (connectingOverlay != nullptr)
        connectingOverlay->setBounds (getLocalBounds());

    if (passwordOverlay != nullptr)
        passwordOverlay->setBounds (getLocalBounds());
}

} // namespace qvkit

#pragma once

#include "qvkit/cloud/QvCloudStorageProvider.h"
#include "qvkit/cloud/QvServiceOrigin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace qvkit
{

/**
    The sign-in panel for Google Drive and OneDrive: the OAuth 2.0 device authorisation grant
    (RFC 8628). It asks the service for a device code, shows the user code and the verification
    address with buttons to copy them (and a link that opens the address in the browser), polls
    the token endpoint until the user has approved the device, and hands the tokens to its owner
    through onAuthenticationComplete. It stores nothing; keeping the tokens is the providers'
    business. It hides itself after a success and on cancel; its owner keeps it.

    Each run is one generation: a reply that arrives after its run was cancelled, failed or
    succeeded, or after a new run started, changes nothing and completes nothing. The service of
    a run is the one selected when it started (getProviderType), so a setProvider during a run
    cannot send its device code to the other service or relabel its tokens.

    Polls follow the interval of the device-code reply (held to 1..60 seconds, 5 when the reply
    has none), "slow_down" adds 5 seconds, and a run makes at most 120 polls. RFC 8628 answers
    "authorization_pending", "slow_down", "access_denied" and "expired_token" with HTTP 400:
    replies of status 400..499 are examined for their "error", tokens are taken only from a
    200..299 reply. Requests follow no redirect, so the form (with the client secret) never
    goes to another address.

    A verification address is shown and opened only when QvBrowserOpener accepts it (https, plain
    URL characters); any other fails the run. Neither token nor the client secret appears in any
    message text.

    Everything runs on the message thread except the form requests, each on a worker of its own.

    Wiring to the cloud storage manager, with the id of the device flow it is waiting for:
    @code
    auth.onAuthenticationComplete = [&, id] (bool ok, auto& message, auto& access, auto& refresh)
    {
        manager.completeDeviceAuthentication (auth.getProviderType(), id, ok, message, access, refresh);
    };
    auth.onCancel = [&] { manager.cancelAuthentication(); };
    @endcode
*/
class QvCloudAuthComponent : public juce::Component,
                             private juce::Timer,
                             private juce::Button::Listener
{
public:
    using CompletionCallback = std::function<void (bool success, const juce::String& message,
                                                   const juce::String& accessToken, const juce::String& refreshToken)>;
    using FormCallback = std::function<void (bool ok, juce::String reply, int statusCode)>;

    QvCloudAuthComponent();
    ~QvCloudAuthComponent() override;

    /** The end of a run: true with both tokens (the refresh token may be empty), or false with a
        message. Called on the message thread. */
    CompletionCallback onAuthenticationComplete;

    /** Escape or the Cancel button. */
    std::function<void()> onCancel;

    //==============================================================================
    void setGoogleCredentials (const juce::String& clientId, const juce::String& clientSecret);
    void setMicrosoftCredentials (const juce::String& clientId, const juce::String& clientSecret);

    /** 0 Google Drive, 1 OneDrive; sets the title for those two. Takes effect at the next run. */
    void setProvider (int newProvider);

    /** The service of the running or last run (of the selected one before any run): OneDrive for
        provider 1, Google Drive otherwise. */
    QvCloudStorageProvider::ProviderType getProviderType() const;

    //==============================================================================
    /** Starts a run unless one is under way: shows the panel and asks for a device code. */
    void startAuthentication();

    /** Ends the run and resets the display; a reply still on its way is dropped. Any thread (the
        work is posted to the message thread from elsewhere). */
    void cancelAuthentication();

    void requestDeviceCode();
    void handleDeviceCodeResponse (const juce::String& replyText);
    void pollForToken();

    /** A token endpoint's reply of status 200..299 (`tokensAllowed`) or 400..499 (errors only). */
    void handleTokenResponse (const juce::String& replyText, bool tokensAllowed = true);

    void showDeviceCode();

    /** Ends the run with a failure and reports it. Any thread (posted to the message thread from
        elsewhere, the report included). */
    void showError (const juce::String& message);

    void onAuthenticationSucceeded();
    void copyToClipboard (const juce::String& text);

    /** One form POST (a GET for an empty body) on a worker thread; the callback gets the
        outcome on the message thread while this component exists. */
    void postFormRequest (const juce::String& url, const juce::String& body, FormCallback callback);

    //==============================================================================
    bool isRunning() const noexcept { return isAuthenticating; }
    int getPollCount() const noexcept { return pollCount; }
    int getPollInterval() const noexcept { return pollInterval; }
    double getProgress() const noexcept { return progress; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    //==============================================================================
    /** Google's OAuth 2.0 origin, "https://oauth2.googleapis.com": the one that the Google Drive
        provider refreshes its tokens at (QvGoogleDriveProvider::oauthOrigin). */
    static QvServiceOrigin& googleOrigin();

    /** Microsoft's identity origin, "https://login.microsoftonline.com": the one that the OneDrive
        provider refreshes its tokens at (QvOneDriveProvider::identityOrigin). */
    static QvServiceOrigin& microsoftOrigin();

    /** Multiplies every wait of the component (poll period, hide and "Copied!" delays) by a factor
        in 0.001..1, so that tests can run a sign-in quickly; production code never calls it. */
    static void setTimeScale (double factor);
    static double getTimeScale();

    static constexpr int maximumPolls = 120;
    static constexpr int shortestPollSeconds = 1;
    static constexpr int longestPollSeconds = 60;
    static constexpr int slowDownSeconds = 5;
    static constexpr int requestTimeoutMs = 30000;
    static constexpr size_t maximumReplyBytes = 64 * 1024;

private:
    class VerificationLink;
    struct Service;

    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;

    int runProvider() const noexcept;
    Service runService() const;
    void scheduleHide();
    void endRun();
    void resetDisplay();
    void startPollTimer();
    void showCopied (bool codeButton);
    void complete (bool success, const juce::String& message, const juce::String& accessToken, const juce::String& refreshToken);
    juce::String withoutSecrets (const juce::String& text) const;
    int scaledMs (int milliseconds) const;

    int provider = 0;
    int flowProvider = -1;
    juce::String googleClientId, googleClientSecret, microsoftClientId, microsoftClientSecret;
    bool isAuthenticating = false;
    juce::String deviceCode, userCode, verificationUrl;
    int pollCount = 0;
    int pollInterval = 5;
    double progress = 0.0;

    // The run the replies belong to: changed at every start and at every end of a run.
    juce::uint32 generation = 0;
    int copyUrlShowings = 0, copyCodeShowings = 0;
    // Read by the workers: false once the component is gone.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    std::unique_ptr<juce::Label> titleLabel, instructionsLabel, codeLabel;
    std::unique_ptr<VerificationLink> urlLink;
    std::unique_ptr<juce::TextButton> cancelButton, copyUrlButton, copyCodeButton;
    std::unique_ptr<juce::ProgressBar> progressBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvCloudAuthComponent)
};

} // namespace qvkit

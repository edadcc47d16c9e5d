/*
 * Signs a user in to Google or Microsoft with the OAuth device flow. startAuthentication asks the
 * service for a device code, the panel shows the user code and address, and a timer then polls the
 * token address until tokens, an error or the poll limit ends the run. Requests block on
 * background threads, and their replies come back through the message thread, where the run's
 * state is changed. The generation number ties a reply to its run: endRun and startAuthentication
 * both raise it, so late replies are dropped. Owners set credentials and provider before starting,
 * and may delete the component inside its callbacks.
 */
#include "qvkit/cloud/QvCloudAuthComponent.h"

#include "qvkit/cloud/QvBrowserOpener.h"
#include "qvkit/cloud/QvGoogleDriveProvider.h"
#include "qvkit/cloud/QvHttpRequest.h"
#include "qvkit/cloud/QvOneDriveProvider.h"

#include <cmath>

namespace qvkit
{

namespace
{
    const char* const waitingText = "Waiting for code...";
    const char* const copiedText = "Copied!";
    const char* const copyUrlText = "Copy URL";
    const char* const copyCodeText = "Copy Code";
    const char* const deviceCodeGrant = "urn:ietf:params:oauth:grant-type:device_code";

    // Multiplies the poll interval and the one-second display delays through scaledMs. Atomic
    // because it is shared by every instance and can be set from another thread.
    std::atomic<double> timeScale { 1.0 };

    // Form values: letters, digits and , $ _ - . * ! ' ( ) stay.
    juce::String escapeForm (const juce::String& text)
    {
        return QvHttpRequest::escape (text, ",$_-.*!'()");
    }

    juce::String instructions (const juce::String& firstLine)
    {
        return firstLine + "\n2. Enter the code\n3. Complete authentication";
    }

    // A JSON object, or void. juce::var counts an array as an object too.
    juce::var parseObject (const juce::String& text)
    {
        // Nesting is bounded: JUCE's parser recurses once per level.
        auto value = QvHttpRequest::parseJson (text);
        return QvHttpRequest::isJsonObject (value) ? value : juce::var();
    }

    // Joins the two OAuth error fields: "access_denied" with the description "Declined" gives
    // "access_denied: Declined", and without a description the bare code. A reply lacking both
    // gives an empty string.
    juce::String errorText (const juce::var& reply)
    {
        const auto error = reply["error"].toString();
        const auto description = reply["error_description"].toString();
        return description.isNotEmpty() ? error + ": " + description : error;
    }

    // The "interval" of a device-code reply in whole seconds, held to the range the component polls in;
    // compared as a double first, since a huge value would not fit an int.
    int intervalSeconds (const juce::var& value)
    {
        // A service may send the number as JSON text, such as "5", so strings go through the
        // integer parser and other values convert directly.
        const auto seconds = value.isString() ? static_cast<double> (QvHttpRequest::parseInteger (value.toString()))
                                              : static_cast<double> (value);

        // Written as a negated >= so that NaN, for which every ordered comparison is false, also
        // ends up at the shortest interval.
        if (! (seconds >= QvCloudAuthComponent::shortestPollSeconds))
            return QvCloudAuthComponent::shortestPollSeconds;

        if (seconds >= QvCloudAuthComponent::longestPollSeconds)
            return QvCloudAuthComponent::longestPollSeconds;

        // Both bounds have been checked, so the cast cannot overflow; a fraction is dropped.
        return static_cast<int> (seconds);
    }

    void setUpLabel (juce::Label& label, float fontHeight)
    {
        label.setFont (juce::Font (fontHeight, juce::Font::plain));
        label.setJustificationType (juce::Justification::centred);
        label.setEditable (false);
        label.setColour (juce::Label::textColourId, juce::Colour (0xff000000));
        label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    }

    // Outcome of one request. A statusCode of 0 means no usable HTTP reply arrived; text is the
    // body when ok and a failure message otherwise.
    struct FormResult
    {
        bool ok = false;
        juce::String text;
        int statusCode = 0;
    };

    // Blocks until the reply is read or the request fails, so it belongs on the background thread
    // that postFormRequest starts. Exceptions become a failed FormResult, because one leaving the
    // thread's function would end the program.
    FormResult performForm (const juce::String& url, const juce::String& body)
    {
        try
        {
            auto address = juce::URL (url);

            if (body.isNotEmpty())
                address = address.withPOSTData (body);

            // No line break after the last header.
            const juce::String headers ("Content-Type: application/x-www-form-urlencoded\r\n"
                                        "Accept: application/json\r\n"
                                        "User-Agent: QVKIT CloudAuth/1.0");

            // Must agree with the POST data set above: a request with a body keeps its parameters
            // there, while an empty body leaves a plain request with parameters in the address.
            const auto handling = body.isNotEmpty() ? juce::URL::ParameterHandling::inPostData
                                                    : juce::URL::ParameterHandling::inAddress;
            const auto options = juce::URL::InputStreamOptions (handling)
                                     .withExtraHeaders (headers)
                                     .withConnectionTimeoutMs (QvCloudAuthComponent::requestTimeoutMs);

            // No redirect is followed: a 307 or 308 would carry the form to wherever it points.
            const auto reply = QvHttpRequest::perform (address, options, QvCloudAuthComponent::maximumReplyBytes);

            if (! reply.opened)
                return { false, "Failed to connect to server", 0 };

            // Status 0 is reported even if the server sent one. A poll whose reply was cut short
            // is therefore not read as a 4xx answer, and the next tick tries again.
            if (! reply.received || reply.tooLarge)
                return { false, reply.failureText(), 0 };

            const bool ok = QvHttpRequest::isSuccessStatus (reply.statusCode);
            return { ok, ok ? reply.bodyText() : reply.failureText(), reply.statusCode };
        }
        catch (const std::exception& e)
        {
            return { false, "HTTP request exception: " + juce::String (e.what()), 0 };
        }
        catch (...)
        {
            return { false, "Unknown HTTP request error", 0 };
        }
    }
}

//==============================================================================
/** The address link. It keeps its address itself, since juce::HyperlinkButton::setURL copies a
    juce::URL, which in JUCE 7 passes a null pointer to memcpy for an empty URL body; and a click
    goes to QvBrowserOpener, never to JUCE's shell-based launcher. */
class QvCloudAuthComponent::VerificationLink : public juce::HyperlinkButton
{
public:
    VerificationLink() : juce::HyperlinkButton (waitingText, juce::URL()) {}

    /** Text, tooltip and address; an empty address disables the link. */
    void show (const juce::String& newText, const juce::String& newAddress)
    {
        address = newAddress;
        setButtonText (newText);
        setTooltip (newText);
        setEnabled (address.isNotEmpty());
    }

private:
    // Replaces the base class's launch of its own URL, which stays empty here. The result of open
    // is dropped, so a browser that fails to start leaves the run going and the user can still
    // copy the address.
    void clicked() override
    {
        if (address.isNotEmpty())
            QvBrowserOpener::open (address);
    }

    juce::String address;
};

// What differs between the services, filled in anew by runService at each use. For an unrecognised
// provider known stays false and the strings stay empty.
struct QvCloudAuthComponent::Service
{
    // The order of these fields matters, since runService fills them by position.
    bool known = false;
    juce::String deviceCodeUrl, tokenUrl, scope, verificationKey, missingCredentials, shortAddress;
    juce::String clientId, clientSecret;
};

//==============================================================================
QvCloudAuthComponent::QvCloudAuthComponent()
{
    titleLabel = std::make_unique<juce::Label> ("title", "Title");
    setUpLabel (*titleLabel, 22.0f);

    instructionsLabel = std::make_unique<juce::Label> ("instructions", instructions ("1. Click URL or go to the URL below"));
    setUpLabel (*instructionsLabel, 15.0f);

    codeLabel = std::make_unique<juce::Label> ("code", waitingText);
    setUpLabel (*codeLabel, 32.0f);

    // Shown with an empty address, the link starts disabled until showDeviceCode supplies one.
    urlLink = std::make_unique<VerificationLink>();
    urlLink->show (waitingText, {});

    cancelButton = std::make_unique<juce::TextButton> ("Cancel");
    copyUrlButton = std::make_unique<juce::TextButton> (copyUrlText);
    copyCodeButton = std::make_unique<juce::TextButton> (copyCodeText);

    for (auto* button : { cancelButton.get(), copyUrlButton.get(), copyCodeButton.get() })
        button->addListener (this);

    copyUrlButton->setEnabled (false);
    copyCodeButton->setEnabled (false);

    // JUCE's ProgressBar keeps a reference to progress, so assigning that member moves the bar,
    // and the member has to outlive it.
    progressBar = std::make_unique<juce::ProgressBar> (progress);

    for (auto* child : std::initializer_list<juce::Component*> { titleLabel.get(), instructionsLabel.get(), codeLabel.get(),
                                                                 urlLink.get(), cancelButton.get(), copyUrlButton.get(),
                                                                 copyCodeButton.get(), progressBar.get() })
        addAndMakeVisible (child);

    // Without keyboard focus keyPressed would not receive the Escape key.
    setWantsKeyboardFocus (true);
    // Has to follow the creation of the children: setSize calls resized, which dereferences them.
    setSize (568, 320);
}

// Clears the alive flag first, so that a request thread still running drops its result instead of
// posting it. The callbacks are emptied without being called: deleting the component during a run
// reports neither completion nor cancellation.
QvCloudAuthComponent::~QvCloudAuthComponent()
{
    alive->store (false);
    isAuthenticating = false;
    stopTimer();
    onAuthenticationComplete = nullptr;
    onCancel = nullptr;
    deviceCode = {};
    userCode = {};
    verificationUrl = {};

    titleLabel.reset();
    instructionsLabel.reset();
    codeLabel.reset();
    urlLink.reset();
    cancelButton.reset();
    copyUrlButton.reset();
    copyCodeButton.reset();
    progressBar.reset();
}

//==============================================================================
QvServiceOrigin& QvCloudAuthComponent::googleOrigin()
{
    // Hands on the provider's own origin object, so the sign-in keeps no second copy of the
    // address. runService reads it again for each request.
    return QvGoogleDriveProvider::oauthOrigin();
}

QvServiceOrigin& QvCloudAuthComponent::microsoftOrigin()
{
    return QvOneDriveProvider::identityOrigin();
}

void QvCloudAuthComponent::setTimeScale (double factor)
{
    // Infinity and NaN count as 1.0, and other factors are held to 0.001..1.0. With 0.01, a 5
    // second poll interval becomes 50 ms.
    timeScale = juce::jlimit (0.001, 1.0, std::isfinite (factor) ? factor : 1.0);
}

double QvCloudAuthComponent::getTimeScale()
{
    return timeScale;
}

int QvCloudAuthComponent::scaledMs (int milliseconds) const
{
    // At least 1 ms, so a small scale cannot round a delay down to nothing: 1000 ms at 0.001 gives
    // 1 ms.
    return juce::jmax (1, juce::roundToInt (milliseconds * getTimeScale()));
}

//==============================================================================
void QvCloudAuthComponent::setGoogleCredentials (const juce::String& clientId, const juce::String& clientSecret)
{
    // Read again at each request, so credentials changed in the middle of a run go out with the
    // next poll, although the device code was issued for the earlier client id. The same holds for
    // the Microsoft pair.
    googleClientId = clientId;
    googleClientSecret = clientSecret;
}

void QvCloudAuthComponent::setMicrosoftCredentials (const juce::String& clientId, const juce::String& clientSecret)
{
    microsoftClientId = clientId;
    microsoftClientSecret = clientSecret;
}

// Takes effect at the next startAuthentication; a run in progress keeps the provider held in
// flowProvider, though the title changes at once. Numbers other than 0 and 1 leave the title as it
// was.
void QvCloudAuthComponent::setProvider (int newProvider)
{
    provider = newProvider;

    if (provider == 0)
        titleLabel->setText ("Google Drive Authentication", juce::dontSendNotification);
    else if (provider == 1)
        titleLabel->setText ("OneDrive Authentication", juce::dontSendNotification);
}

int QvCloudAuthComponent::runProvider() const noexcept
{
    // A negative flowProvider means that no run has fixed a provider yet. It is not reset when a
    // run ends, so after a first run this keeps naming that run's provider until the next start.
    return flowProvider >= 0 ? flowProvider : provider;
}

QvCloudStorageProvider::ProviderType QvCloudAuthComponent::getProviderType() const
{
    // Anything but 1 is reported as Google Drive, including numbers that runService does not
    // recognise.
    return runProvider() == 1 ? QvCloudStorageProvider::ProviderType::OneDrive
                              : QvCloudStorageProvider::ProviderType::GoogleDrive;
}

// Builds the addresses, scope and credentials for the provider of the current run. The services
// also name the address field of the device-code reply differently: "verification_url" for Google,
// "verification_uri" for Microsoft.
QvCloudAuthComponent::Service QvCloudAuthComponent::runService() const
{
    Service service;

    if (runProvider() == 0)
    {
        const auto origin = googleOrigin().get();
        service = { true, origin + "/device/code", origin + "/token", "https://www.googleapis.com/auth/drive.file",
                    "verification_url", "Google credentials not set", "google.com/device",
                    googleClientId, googleClientSecret };
    }
    else if (runProvider() == 1)
    {
        const auto origin = microsoftOrigin().get();
        service = { true, origin + "/consumers/oauth2/v2.0/devicecode", origin + "/consumers/oauth2/v2.0/token",
                    "Files.ReadWrite offline_access", "verification_uri", "OneDrive credentials not set",
                    "microsoft.com/devicelogin", microsoftClientId, microsoftClientSecret };
    }

    return service;
}

//==============================================================================
void QvCloudAuthComponent::startAuthentication()
{
    // A second call during a run is ignored, so one device code and one poll timer are in use at a
    // time.
    if (isAuthenticating)
        return;

    setVisible (true);
    toFront (true);
    grabKeyboardFocus();

    // The state is set before requestDeviceCode, which reads flowProvider and captures generation
    // for its reply. isAuthenticating must be true by then as well: missing credentials make
    // requestDeviceCode fail at once through showError, which clears the flag, and setting it
    // afterwards would leave it true and block later starts.
    ++generation;
    flowProvider = provider;
    progress = 0.1;
    progressBar->repaint();
    isAuthenticating = true;
    pollCount = 0;
    pollInterval = 5;
    requestDeviceCode();
}

// Shared end of a run, whether by success, error or cancel. Stopping the timer prevents further
// polls, and the new generation disowns a reply already on its way.
void QvCloudAuthComponent::endRun()
{
    stopTimer();
    isAuthenticating = false;
    ++generation;
}

// Abandons the run, forgets its codes and hides the panel. It calls neither
// onAuthenticationComplete nor onCancel; the button and key handlers call onCancel themselves.
// Calling it with no run in progress just resets and hides the panel.
void QvCloudAuthComponent::cancelAuthentication()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Components may be touched on the message thread alone, so a call from elsewhere repeats
        // itself there. It returns before the cancel has happened, and does nothing if the
        // component is gone by then.
        juce::MessageManager::callAsync ([self = SafePointer<QvCloudAuthComponent> (this)]
        {
            if (self != nullptr)
                self->cancelAuthentication();
        });
        return;
    }

    endRun();
    deviceCode = {};
    userCode = {};
    verificationUrl = {};
    pollCount = 0;
    pollInterval = 5;
    progress = 0.0;
    resetDisplay();
}

void QvCloudAuthComponent::resetDisplay()
{
    codeLabel->setText (waitingText, juce::dontSendNotification);
    urlLink->show (waitingText, {});
    copyUrlButton->setEnabled (false);
    copyCodeButton->setEnabled (false);
    progressBar->repaint();
    setVisible (false);
}

void QvCloudAuthComponent::requestDeviceCode()
{
    const auto service = runService();

    if (service.known && service.clientId.isEmpty())
    {
        showError (service.missingCredentials);
        return;
    }

    const auto body = service.known ? "client_id=" + escapeForm (service.clientId) + "&scope=" + escapeForm (service.scope)
                                    : juce::String();

    // Captures the run's generation by value. If run 3 is cancelled while its request is out,
    // generation becomes 4 and the reply marked 3 is dropped. The test sits in the innermost call
    // because a cancel can still come in between posting and running it.
    postFormRequest (service.deviceCodeUrl, body,
                     [self = SafePointer<QvCloudAuthComponent> (this), run = generation] (bool ok, juce::String reply, int status)
    {
        juce::MessageManager::callAsync ([self, run, ok, reply, status]
        {
            if (self == nullptr || self->generation != run)
                return;

            if (ok && status == 200)
                self->handleDeviceCodeResponse (reply);
            else
                self->showError ("Failed to request device code: " + self->withoutSecrets (reply));
        });
    });
}

// Checks the whole reply before any code or address is stored, then shows them and starts polling.
// After each showError it returns at once, since the owner's callback may have deleted the
// component.
void QvCloudAuthComponent::handleDeviceCodeResponse (const juce::String& replyText)
{
    try
    {
        const auto reply = parseObject (replyText);

        if (reply.isVoid())
        {
            showError ("Invalid response format");
            return;
        }

        if (reply.hasProperty ("error"))
        {
            showError (withoutSecrets (errorText (reply)));
            return;
        }

        const auto service = runService();
        const auto newDeviceCode = reply["device_code"].toString();
        const auto newUserCode = reply["user_code"].toString();
        const auto newVerificationUrl = reply[juce::Identifier (service.verificationKey.isNotEmpty() ? service.verificationKey
                                                                                                     : "verification_url")].toString();

        // Without an "interval" the 5 seconds set by startAuthentication stay in force.
        if (reply.hasProperty ("interval"))
            pollInterval = intervalSeconds (reply["interval"]);

        if (newDeviceCode.isEmpty() || newUserCode.isEmpty() || newVerificationUrl.isEmpty())
        {
            showError ("Incomplete device code response");
            return;
        }

        // The address goes to the link and to the browser opener: only a plain https address will do.
        if (! QvBrowserOpener::isAcceptableAddress (newVerificationUrl))
        {
            showError ("Invalid verification address");
            return;
        }

        deviceCode = newDeviceCode;
        userCode = newUserCode;
        verificationUrl = newVerificationUrl;

        showDeviceCode();
        // The bar stands at 0.1 while the code is requested, at 0.3 once it is shown, and climbs
        // from there with each poll.
        progress = 0.3;
        progressBar->repaint();
        startPollTimer();
    }
    catch (...)
    {
        showError ("Failed to parse device code response");
    }
}

void QvCloudAuthComponent::showDeviceCode()
{
    codeLabel->setText (userCode, juce::dontSendNotification);
    urlLink->show (verificationUrl, verificationUrl);
    copyUrlButton->setEnabled (true);
    copyCodeButton->setEnabled (true);

    const auto service = runService();
    instructionsLabel->setText (service.known ? instructions ("1. Click URL or go to " + service.shortAddress) : juce::String(),
                                juce::dontSendNotification);
    repaint();
}

// Starts the timer or restarts a running one with the current pollInterval. The first poll comes a
// full interval later: 5 gives 5000 ms at scale 1.
void QvCloudAuthComponent::startPollTimer()
{
    startTimer (scaledMs (pollInterval * 1000));
}

void QvCloudAuthComponent::timerCallback()
{
    if (! isAuthenticating)
    {
        stopTimer();
        return;
    }

    pollForToken();
}

void QvCloudAuthComponent::pollForToken()
{
    // Counts before comparing, so poll number maximumPolls is still sent and the tick after it
    // reports the timeout.
    if (++pollCount > maximumPolls)
    {
        showError ("Authentication timeout");
        return;
    }

    // Poll 1 puts the bar at 0.305 and poll 100 at 0.8.
    progress = 0.3 + pollCount * 0.005;
    progressBar->repaint();

    const auto service = runService();
    const auto body = "client_id=" + escapeForm (service.clientId)
                    + "&client_secret=" + escapeForm (service.clientSecret)
                    + "&device_code=" + escapeForm (deviceCode)
                    + "&grant_type=" + deviceCodeGrant;

    // The timer keeps running while the request is out, so a slow reply does not hold back the
    // next poll. Once one reply ends the run, the generation test drops the others.
    postFormRequest (service.tokenUrl, body,
                     [self = SafePointer<QvCloudAuthComponent> (this), run = generation] (bool ok, juce::String reply, int status)
    {
        juce::MessageManager::callAsync ([self, run, ok, reply, status]
        {
            if (self == nullptr || self->generation != run)
                return;

            // The device flow's own answers ("authorization_pending" and the rest) come as 400;
            // any other failure is skipped and the next tick polls again.
            if (ok)
                self->handleTokenResponse (reply, true);
            else if (status >= 400 && status <= 499)
                self->handleTokenResponse (reply, false);
        });
    });
}

// Decides whether the run succeeds, slows down, fails or goes on polling. tokensAllowed is false
// for 4xx replies, so a token is accepted from a successful status only. A reply that is not a
// JSON object, or that holds neither token nor error, changes nothing and the next tick polls
// again.
void QvCloudAuthComponent::handleTokenResponse (const juce::String& replyText, bool tokensAllowed)
{
    // A reply after the end of its run completes nothing.
    if (! isAuthenticating)
        return;

    juce::String accessToken, refreshToken, error;

    try
    {
        const auto reply = parseObject (replyText);

        if (reply.isVoid())
            return;

        if (tokensAllowed && reply.hasProperty ("access_token"))
        {
            accessToken = reply["access_token"].toString();
            refreshToken = reply["refresh_token"].toString();
        }

        if (accessToken.isEmpty() && reply.hasProperty ("error"))
            error = reply["error"].toString();

        // The two codes that keep the run going stay bare, because the branches below compare them
        // exactly. Other errors are expanded with their description for display.
        if (error.isNotEmpty() && error != "authorization_pending" && error != "slow_down")
            error = withoutSecrets (errorText (reply));
    }
    catch (...)
    {
        return;
    }

    if (accessToken.isNotEmpty())
    {
        // Comes before complete, whose callback may delete the component. It also means that the
        // owner finds the run already ended and can start another from the callback.
        onAuthenticationSucceeded();
        complete (true, {}, accessToken, refreshToken);
    }
    else if (error == "slow_down")
    {
        // Adds to the interval for the rest of the run, up to the longest allowed, and restarts
        // the timer so that the longer wait begins now.
        pollInterval = juce::jmin (longestPollSeconds, pollInterval + slowDownSeconds);
        startPollTimer();
    }
    else if (error.isNotEmpty() && error != "authorization_pending")
    {
        showError (error);
    }
}

// endRun has to precede scheduleHide, which captures the generation. If run 3 succeeds, endRun
// makes it 4 and the hide waits on 4; a new start makes it 5 and the hide is skipped.
void QvCloudAuthComponent::onAuthenticationSucceeded()
{
    endRun();
    progress = 1.0;
    progressBar->repaint();
    scheduleHide();
}

void QvCloudAuthComponent::scheduleHide()
{
    // A run started in the meantime keeps the panel up.
    juce::Timer::callAfterDelay (scaledMs (1000), [self = SafePointer<QvCloudAuthComponent> (this), run = generation]
    {
        if (self != nullptr && self->generation == run)
            self->setVisible (false);
    });
}

// Ends the run and reports the message to the owner through onAuthenticationComplete. The panel
// stays visible and shows no message itself. From another thread the call repeats itself on the
// message thread. The callback may delete the component, so callers must not touch members
// afterwards.
void QvCloudAuthComponent::showError (const juce::String& message)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::MessageManager::callAsync ([self = SafePointer<QvCloudAuthComponent> (this), message]
        {
            if (self != nullptr)
                self->showError (message);
        });
        return;
    }

    endRun();
    progress = 0.0;
    progressBar->repaint();
    complete (false, message, {}, {});
}

void QvCloudAuthComponent::complete (bool success, const juce::String& message, const juce::String& accessToken,
                                     const juce::String& refreshToken)
{
    // A copy: the owner may delete this component from inside its callback.
    const auto callback = onAuthenticationComplete;

    if (! callback)
        return;

    // An exception from the owner's callback is swallowed here, so it does not travel into the
    // timer or message code that led to this call.
    try
    {
        callback (success, message, accessToken, refreshToken);
    }
    catch (...)
    {
    }
}

juce::String QvCloudAuthComponent::withoutSecrets (const juce::String& text) const
{
    // Should a service echo the form back, the client secrets stay out of the message.
    return QvHttpRequest::withoutSecrets (text, { googleClientSecret, microsoftClientSecret });
}

//==============================================================================
void QvCloudAuthComponent::copyToClipboard (const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard (text);

    if (text.isEmpty())
        return;

    // The text decides which button reports the copy. Other text is copied without any change to
    // the buttons.
    if (text == userCode)
        showCopied (true);
    else if (text == verificationUrl)
        showCopied (false);
}

void QvCloudAuthComponent::showCopied (bool codeButton)
{
    auto& button = codeButton ? *copyCodeButton : *copyUrlButton;
    auto& showings = codeButton ? copyCodeShowings : copyUrlShowings;

    // Counted, so that a second press within the second neither keeps "Copied!" for good nor
    // has the first press's restore cut it short.
    ++showings;
    button.setButtonText (copiedText);

    juce::Timer::callAfterDelay (scaledMs (1000), [self = SafePointer<QvCloudAuthComponent> (this), codeButton]
    {
        if (self == nullptr)
            return;

        auto& count = codeButton ? self->copyCodeShowings : self->copyUrlShowings;

        // With presses at 0 and 600 ms the count reaches 2; the restore at 1000 ms lowers it to 1
        // and leaves the text, and the one at 1600 ms reaches 0 and puts the label back.
        if (--count == 0)
            (codeButton ? self->copyCodeButton : self->copyUrlButton)->setButtonText (codeButton ? copyCodeText : copyUrlText);
    });
}

//==============================================================================
void QvCloudAuthComponent::postFormRequest (const juce::String& url, const juce::String& body, FormCallback callback)
{
    const auto deliver = [self = SafePointer<QvCloudAuthComponent> (this), callback] (FormResult result)
    {
        juce::MessageManager::callAsync ([self, callback, result]
        {
            if (self != nullptr && callback)
                callback (result.ok, result.text, result.statusCode);
        });
    };

    // The thread works on copies and does not touch the component's members, since the component
    // may be deleted while the request blocks. Its own copy of alive lets it skip the request, or
    // drop the result, in that case.
    const auto launched = juce::Thread::launch ([lifetime = alive, url, body, deliver]
    {
        if (! lifetime->load())
            return;

        const auto result = performForm (url, body);

        if (lifetime->load())
            deliver (result);
    });

    // A thread that could not start is reported like a failed connection, with status 0: the
    // device-code request shows an error, while a poll is passed over until the next tick.
    if (! launched)
        deliver ({ false, "Failed to connect to server", 0 });
}

//==============================================================================
void QvCloudAuthComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44));
}

void QvCloudAuthComponent::resized()
{
    // Everything is centred across the width at fixed heights. At the default width of 568, wide
    // is 536 and the labels start at x = 16; the last row ends at 304 of the 320 pixels.
    const auto w = getWidth();
    const auto centre = w / 2;
    const auto wide = w - 32;

    titleLabel->setBounds (centre - wide / 2, 8, wide, 32);
    instructionsLabel->setBounds (centre - wide / 2, 40, wide, 56);
    urlLink->setBounds (centre - wide / 2, 104, wide, 24);
    copyUrlButton->setBounds (centre - 64, 136, 128, 24);
    codeLabel->setBounds (centre - 268, 168, 536, 32);
    copyCodeButton->setBounds (centre - 64, 208, 128, 24);
    progressBar->setBounds (centre - 144, 240, 288, 24);
    cancelButton->setBounds (centre - 64, 280, 128, 24);
}

// Escape works like the Cancel button, except that the owner hears of it before the run is
// cancelled. Other keys return false, so JUCE can offer them elsewhere.
bool QvCloudAuthComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    // onCancel comes first here, and may delete this component.
    const SafePointer<QvCloudAuthComponent> self (this);

    if (const auto callback = onCancel)
    {
        try
        {
            callback();
        }
        catch (...)
        {
        }
    }

    if (self != nullptr)
        cancelAuthentication();

    return true;
}

void QvCloudAuthComponent::buttonClicked (juce::Button* button)
{
    if (button == cancelButton.get())
    {
        // The cancel comes before onCancel, so that no member is used after a callback that may
        // delete the component. The callback is a local copy for the same reason.
        cancelAuthentication();

        if (const auto callback = onCancel)
        {
            try
            {
                callback();
            }
            catch (...)
            {
            }
        }
    }
    else if (button == copyUrlButton.get())
    {
        if (verificationUrl.isNotEmpty())
            copyToClipboard (verificationUrl);
    }
    else if (button == copyCodeButton.get())
    {
        if (userCode.isNotEmpty())
            copyToClipboard (userCode);
    }
}

} // namespace qvkit

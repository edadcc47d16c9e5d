#pragma once

#include "qvkit/cloud/QvCloudStorageProvider.h"
#include "qvkit/cloud/QvLocalStorageProvider.h"

namespace qvkit
{

/**
    The application's one way in to cloud storage: it owns a local provider, a Google Drive and
    a OneDrive provider (each made only when its client id is set) and a cache for each cloud
    provider, forwards transfers to the selected provider while that is authenticated, and after
    every change hands its owner a Status through onStatusChanged.

    Set the credentials and the local storage path, then call initialise(). Selecting a cloud
    provider first tries its stored or refreshable tokens; when it answers that the OAuth device
    authorisation is needed, the Status raises needsDeviceFlow with a new deviceFlowId, and the
    owner shows the device sign-in (QvCloudAuthComponent) for that provider.

    Device-flow hand-off: the owner passes the sign-in's outcome to completeDeviceAuthentication
    together with the provider the sign-in was for and the deviceFlowId of the Status that asked
    for it, or calls cancelAuthentication. A completion acts only while a device flow is pending,
    its id is that flow's, and its provider is the one the flow is for and still the selection;
    any other (a late one, one after a cancel or a new selection, one for another provider)
    changes nothing, so tokens can never land in a provider they were not requested for.

    Attempts: every selection that runs, authenticate(), signOut() and cancelAuthentication()
    starts a new attempt, which ends a pending device flow and voids the answer a provider has
    still to give for an earlier one.

    Message thread only, all of it, including onStatusChanged; reports of the providers' worker
    threads are posted to it. Pending answers and reports hold the manager only weakly: once it is
    destroyed none of them reaches it, although its providers may live on until their work ends.
*/
class QvCloudStorageManager
{
public:
    using ProviderType = QvCloudStorageProvider::ProviderType;
    using AuthStatus = QvCloudStorageProvider::AuthStatus;
    using SyncStatus = QvCloudStorageProvider::SyncStatus;

    struct Status
    {
        /** The selected provider. */
        ProviderType providerType = ProviderType::Local;
        /** The manager's view of the selected provider's authentication. */
        AuthStatus authState = AuthStatus::NotAuthenticated;
        /** The last background-upload report of a cloud provider. */
        SyncStatus syncStatus = SyncStatus::Idle;
        /** "Local Storage", or the provider's name followed by " (Not Authenticated)",
            " (Authenticating...)", " (Authenticated)" or " (Authentication Error)", then for a
            provider with a cache " - Syncing...", " - Synced" or " - Sync Error";
            "Error: Provider not found" when the selection has no provider. */
        juce::String statusText;
        /** A cloud provider is selected and authenticated. */
        bool isAuthenticated = false;
        /** Transfers can be made: the local provider, or an authenticated cloud provider. */
        bool isStorageReady = false;
        /** No authentication is in progress and no device flow is pending. */
        bool isIdle = true;
        /** The selected cloud provider waits for the device sign-in. */
        bool needsDeviceFlow = false;
        /** 0 while no device flow is pending; a new non-zero value each time one is raised. */
        uint32_t deviceFlowId = 0;
    };

    QvCloudStorageManager();
    ~QvCloudStorageManager();

    QvCloudStorageManager (const QvCloudStorageManager&) = delete;
    QvCloudStorageManager& operator= (const QvCloudStorageManager&) = delete;

    /** Read by initialise() only. */
    void setGoogleDriveCredentials (const juce::String& clientId, const juce::String& clientSecret);
    void setOneDriveCredentials (const juce::String& clientId, const juce::String& clientSecret);
    void setLocalStoragePath (const juce::String& path);

    /** Makes the providers (a cloud provider whose client id is empty keeps the one made before,
        or none) and publishes the first status. */
    void initialise();

    /** Nothing when the type is already selected and not in AuthenticationError. */
    void selectProvider (ProviderType type);

    /** Authenticates the current selection again. */
    void authenticate();

    /** Signs the current provider out (its token file goes) and selects the local provider. */
    void signOut();

    /** Ends a pending authentication or device flow and returns to the previous selection. */
    void cancelAuthentication();

    /** The device sign-in's outcome for `tokensFor`, answering the device flow `deviceFlowId`
        (class comment). Success installs the tokens in that provider; failure returns to the
        previous selection. `message` is not used. */
    void completeDeviceAuthentication (ProviderType tokensFor, uint32_t deviceFlowId, bool success, const juce::String& message,
                                       const juce::String& accessToken, const juce::String& refreshToken);

    /** Through the selected provider: (false, "No provider selected") before initialise(),
        (false, "Authentication required") while it is not authenticated, both at once. */
    void uploadFile (const juce::String& path, const juce::MemoryBlock& data, QvCloudStorageProvider::ActionCallback callback);

    /** False without any request when no authenticated provider is selected. */
    bool uploadFileSync (const juce::String& path, const juce::MemoryBlock& data);

    /** The file's bytes as stored, through the selected provider; refused as uploadFile. A
        provider with a cache may deliver twice: the cached copy, then a newer cloud copy. */
    void downloadFile (const juce::String& path, QvCloudStorageProvider::DownloadCallback callback);

    /** For GoogleDrive or OneDrive: enabled with an existing folder, the provider caches in its
        sub-folder named after the provider (created when missing); otherwise its cache is off. */
    void setCacheEnabled (ProviderType type, bool enable, const juce::File& cacheFolder);

    const Status& getStatus() const noexcept { return status; }

    /** The selected provider; null before initialise() or for a cloud provider not made. */
    std::shared_ptr<QvCloudStorageProvider> getCurrentProvider() const;

    /** Recomputes the status and calls onStatusChanged. */
    void updateStatus();

    void setSyncStatus (SyncStatus syncStatus);

    /** Called at the end of every updateStatus(); the owner copies what it keeps. */
    std::function<void (const Status&)> onStatusChanged;

private:
    void beginAttempt();

    /** No provider is an error, the local one answers at once, a cloud one starts authenticating. */
    void authenticateProvider (QvCloudStorageProvider* provider);
    void startAuthentication (QvCloudStorageProvider& provider);
    void authenticationAnswered (uint32_t attemptAnswered, bool ok, const juce::String& message);
    std::function<void (SyncStatus, const juce::String&)> syncHook() const;

    Status status;
    ProviderType previousProviderType = ProviderType::Local;
    std::shared_ptr<QvLocalStorageProvider> googleDriveCache, oneDriveCache;
    std::shared_ptr<QvCloudStorageProvider> localProvider, googleDriveProvider, oneDriveProvider;
    juce::String googleClientId, googleClientSecret, oneDriveClientId, oneDriveClientSecret;
    juce::String localStoragePath;

    uint32_t attempt = 0, awaitedAnswer = 0, lastDeviceFlowId = 0;
    ProviderType deviceFlowProvider = ProviderType::Local;

    // Pending answers and reports reach the manager through this only while it exists.
    std::shared_ptr<QvCloudStorageManager*> lifetime;
};

} // namespace qvkit

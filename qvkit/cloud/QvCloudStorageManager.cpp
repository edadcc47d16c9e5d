/*
 * Routes storage calls to the selected provider and keeps the one status that the listener sees.
 * Selecting or authenticating starts a numbered attempt; the provider's answer is posted to the
 * message thread and counts if its attempt is still awaited. An answer asking for a device flow
 * opens one under a new id, which completeDeviceAuthentication must be given to install the
 * tokens. Status changes end in updateStatus, which reconciles them with the provider and notifies
 * the listener. Credentials and the local path must be set before initialise.
 */
#include "qvkit/cloud/QvCloudStorageManager.h"

#include "qvkit/cloud/QvGoogleDriveProvider.h"
#include "qvkit/cloud/QvOneDriveProvider.h"

namespace qvkit
{

namespace
{
    bool isCloud (QvCloudStorageProvider::ProviderType type)
    {
        return type == QvCloudStorageProvider::ProviderType::GoogleDrive || type == QvCloudStorageProvider::ProviderType::OneDrive;
    }

    const char* authSuffix (QvCloudStorageProvider::AuthStatus state)
    {
        switch (state)
        {
            case QvCloudStorageProvider::AuthStatus::NotAuthenticated:    return " (Not Authenticated)";
            case QvCloudStorageProvider::AuthStatus::Authenticating:      return " (Authenticating...)";
            case QvCloudStorageProvider::AuthStatus::Authenticated:       return " (Authenticated)";
            case QvCloudStorageProvider::AuthStatus::AuthenticationError: return " (Authentication Error)";
        }

        return "";
    }

    const char* syncSuffix (QvCloudStorageProvider::SyncStatus state)
    {
        switch (state)
        {
            case QvCloudStorageProvider::SyncStatus::Idle:    return "";
            case QvCloudStorageProvider::SyncStatus::Syncing: return " - Syncing...";
            case QvCloudStorageProvider::SyncStatus::Synced:  return " - Synced";
            case QvCloudStorageProvider::SyncStatus::Error:   return " - Sync Error";
        }

        return "";
    }
}

QvCloudStorageManager::QvCloudStorageManager()
    : lifetime (std::make_shared<QvCloudStorageManager*> (this))
{
}

// Posted calls lock the weak pointer on the message thread. The lock holds the small object that
// points to the manager, not the manager itself, so the manager has to be destroyed on that
// thread; later calls find the pointer expired and do nothing.
QvCloudStorageManager::~QvCloudStorageManager()
{
    onStatusChanged = nullptr;
    lifetime.reset();
}

void QvCloudStorageManager::setGoogleDriveCredentials (const juce::String& clientId, const juce::String& clientSecret)
{
    googleClientId = clientId;
    googleClientSecret = clientSecret;
}

void QvCloudStorageManager::setOneDriveCredentials (const juce::String& clientId, const juce::String& clientSecret)
{
    oneDriveClientId = clientId;
    oneDriveClientSecret = clientSecret;
}

void QvCloudStorageManager::setLocalStoragePath (const juce::String& path)
{
    localStoragePath = path;
}

std::function<void (QvCloudStorageManager::SyncStatus, const juce::String&)> QvCloudStorageManager::syncHook() const
{
    // Called on a provider's worker for some reports: only a weak pointer travels to the message thread.
    return [weak = std::weak_ptr<QvCloudStorageManager*> (lifetime)] (SyncStatus syncStatus, const juce::String&)
    {
        juce::MessageManager::callAsync ([weak, syncStatus]
        {
            if (const auto manager = weak.lock())
                (*manager)->setSyncStatus (syncStatus);
        });
    };
}

void QvCloudStorageManager::initialise()
{
    localProvider = std::make_shared<QvLocalStorageProvider> (localStoragePath);

    // Without a client id the service gets no provider here, and selecting it ends in
    // AuthenticationError with the text "Error: Provider not found".
    if (googleClientId.isNotEmpty())
    {
        googleDriveProvider = std::make_shared<QvGoogleDriveProvider> (googleClientId, googleClientSecret);
        googleDriveProvider->onSyncStatusChanged = syncHook();
    }

    if (oneDriveClientId.isNotEmpty())
    {
        oneDriveProvider = std::make_shared<QvOneDriveProvider> (oneDriveClientId, oneDriveClientSecret);
        oneDriveProvider->onSyncStatusChanged = syncHook();
    }

    updateStatus();
}

std::shared_ptr<QvCloudStorageProvider> QvCloudStorageManager::getCurrentProvider() const
{
    switch (status.providerType)
    {
        case ProviderType::GoogleDrive: return googleDriveProvider;
        case ProviderType::OneDrive:    return oneDriveProvider;
        case ProviderType::Local:       break;
    }

    return localProvider;
}

//==============================================================================
void QvCloudStorageManager::beginAttempt()
{
    // The new number and the zero in awaitedAnswer make a late answer to an earlier attempt count
    // for nothing; the zero in deviceFlowId does the same for an open device flow.
    ++attempt;
    awaitedAnswer = 0;
    status.needsDeviceFlow = false;
    status.deviceFlowId = 0;
}

void QvCloudStorageManager::startAuthentication (QvCloudStorageProvider& provider)
{
    status.authState = AuthStatus::Authenticating;
    updateStatus();

    awaitedAnswer = attempt;

    // The answer is posted again, so that it never changes anything inside the provider's call.
    provider.authenticate ([weak = std::weak_ptr<QvCloudStorageManager*> (lifetime), answered = attempt] (bool ok, juce::String message)
    {
        juce::MessageManager::callAsync ([weak, answered, ok, message]
        {
            if (const auto manager = weak.lock())
                (*manager)->authenticationAnswered (answered, ok, message);
        });
    });
}

void QvCloudStorageManager::authenticationAnswered (uint32_t attemptAnswered, bool ok, const juce::String& message)
{
    // Say attempt 3 is awaited and another provider is selected: the attempt becomes 4, and an
    // answer to 3 is dropped here. Zero means that no answer is awaited, so a second answer to the
    // same attempt is dropped too.
    if (awaitedAnswer == 0 || attemptAnswered != awaitedAnswer)
        return;

    awaitedAnswer = 0;

    if (ok)
    {
        status.authState = AuthStatus::Authenticated;
    }
    else if (message.contains ("device flow"))
    {
        // The provider asks for a device flow through its message text, such as
        // QvCloudServiceProvider::deviceFlowRequired; rewording that without "device flow" would
        // turn the request into an error. authState stays Authenticating meanwhile.
        status.needsDeviceFlow = true;

        // Zero stands for no flow, so a counter that wraps to 0 moves on to 1.
        if (++lastDeviceFlowId == 0)
            ++lastDeviceFlowId;

        status.deviceFlowId = lastDeviceFlowId;
        deviceFlowProvider = status.providerType;
    }
    else
    {
        status.authState = AuthStatus::AuthenticationError;
    }

    updateStatus();
}

void QvCloudStorageManager::selectProvider (ProviderType type)
{
    // Choosing the selected provider again does nothing, even during its sign-in, unless the state
    // is an authentication error; then it is a retry.
    if (type == status.providerType && status.authState != AuthStatus::AuthenticationError)
        return;

    beginAttempt();
    // Going from Local to GoogleDrive stores Local here, the provider that a cancelled or failed
    // device sign-in returns to.
    previousProviderType = status.providerType;
    status.providerType = type;

    const auto provider = getCurrentProvider();

    if (provider != nullptr && provider->getAuthStatus() == AuthStatus::Authenticated)
    {
        status.authState = AuthStatus::Authenticated;
        return updateStatus();
    }

    authenticateProvider (provider.get());
}

void QvCloudStorageManager::authenticate()
{
    const auto provider = getCurrentProvider();
    beginAttempt();
    authenticateProvider (provider.get());
}

void QvCloudStorageManager::authenticateProvider (QvCloudStorageProvider* provider)
{
    if (provider == nullptr)
    {
        status.authState = AuthStatus::AuthenticationError;
        return updateStatus();
    }

    if (! isCloud (provider->getProviderType()))
    {
        // Local storage has no sign-in to start, so its own status is taken as the result.
        status.authState = provider->getAuthStatus() == AuthStatus::Authenticated ? AuthStatus::Authenticated
                                                                                   : AuthStatus::AuthenticationError;
        return updateStatus();
    }

    startAuthentication (*provider);
}

void QvCloudStorageManager::signOut()
{
    // Must come before the switch to Local, since getCurrentProvider follows status.providerType.
    if (const auto provider = getCurrentProvider())
        provider->signOut();

    beginAttempt();
    status.providerType = ProviderType::Local;
    status.authState = AuthStatus::Authenticated;
    updateStatus();
}

void QvCloudStorageManager::cancelAuthentication()
{
    // The provider is not told of the cancellation; its late answer is dropped by the attempt
    // number.
    beginAttempt();
    status.providerType = previousProviderType;
    status.authState = AuthStatus::NotAuthenticated;
    updateStatus();
}

void QvCloudStorageManager::completeDeviceAuthentication (ProviderType tokensFor, uint32_t deviceFlowId, bool success,
                                                          const juce::String&, const juce::String& accessToken,
                                                          const juce::String& refreshToken)
{
    // If flow 1 was cancelled and flow 2 is open, a result carrying id 1 is dropped. The service
    // is compared with both the one that opened the flow and the one selected now, so that tokens
    // cannot reach the other provider.
    if (! status.needsDeviceFlow || deviceFlowId == 0 || deviceFlowId != status.deviceFlowId
        || tokensFor != deviceFlowProvider || tokensFor != status.providerType)
        return;

    const auto provider = getCurrentProvider();

    if (success && (provider == nullptr || provider->getProviderType() != tokensFor))
        return;

    // Comes after the checks because it clears the flag and id they compare; a repeated result
    // with the same id then fails them.
    beginAttempt();

    if (success)
    {
        // setTokens also sets the provider's own status to Authenticated, which updateStatus reads
        // in place of the value set below.
        if (auto* cloud = dynamic_cast<QvCloudServiceProvider*> (provider.get()))
            cloud->setTokens (accessToken, refreshToken);

        status.authState = AuthStatus::Authenticated;
    }
    else
    {
        status.providerType = previousProviderType;
        status.authState = AuthStatus::AuthenticationError;
    }

    updateStatus();
}

//==============================================================================
void QvCloudStorageManager::uploadFile (const juce::String& path, const juce::MemoryBlock& data,
                                        QvCloudStorageProvider::ActionCallback callback)
{
    const auto provider = getCurrentProvider();

    if (provider == nullptr)
    {
        if (callback)
            callback (false, "No provider selected");
        return;
    }

    // The manager's state decides, not the provider's, so a call made during a sign-in is refused.
    // A refusal calls back before this method returns.
    if (status.authState != AuthStatus::Authenticated)
    {
        if (callback)
            callback (false, "Authentication required");
        return;
    }

    provider->uploadFile (path, data, std::move (callback));
}

bool QvCloudStorageManager::uploadFileSync (const juce::String& path, const juce::MemoryBlock& data)
{
    const auto provider = getCurrentProvider();
    return provider != nullptr && status.authState == AuthStatus::Authenticated && provider->uploadFileSync (path, data);
}

void QvCloudStorageManager::downloadFile (const juce::String& path, QvCloudStorageProvider::DownloadCallback callback)
{
    const auto provider = getCurrentProvider();

    if (provider == nullptr)
    {
        if (callback)
            callback (false, {}, "No provider selected");
        return;
    }

    // Applies to cached copies too, since they are reached through the provider after this check.
    if (status.authState != AuthStatus::Authenticated)
    {
        if (callback)
            callback (false, {}, "Authentication required");
        return;
    }

    provider->downloadFile (path, std::move (callback));
}

//==============================================================================
void QvCloudStorageManager::setCacheEnabled (ProviderType type, bool enable, const juce::File& cacheFolder)
{
    if (! isCloud (type))
        return;

    // References, so that a cache made below is stored in the member and reused by the next call.
    auto& provider = type == ProviderType::GoogleDrive ? googleDriveProvider : oneDriveProvider;
    auto& cache = type == ProviderType::GoogleDrive ? googleDriveCache : oneDriveCache;

    if (provider == nullptr)
        return;

    // A folder that does not exist switches the cache off even when enable is true. The cache
    // object itself is kept for a later call.
    if (! enable || ! cacheFolder.isDirectory())
    {
        provider->setCacheProvider (nullptr);
        return;
    }

    // A folder that cannot be made is not reported: the cache then fails its own writes.
    const auto directory = cacheFolder.getChildFile (provider->getProviderName());

    // The subfolder carries the provider's name, so services with different names do not mix their
    // copies of the same path.
    if (! directory.isDirectory())
        directory.createDirectory();

    if (cache == nullptr)
        cache = std::make_shared<QvLocalStorageProvider> ("");

    cache->setBaseDirectory (directory);
    provider->setCacheProvider (cache);
}

void QvCloudStorageManager::setSyncStatus (SyncStatus syncStatus)
{
    status.syncStatus = syncStatus;
    updateStatus();
}

void QvCloudStorageManager::updateStatus()
{
    const auto provider = getCurrentProvider();

    if (provider == nullptr)
    {
        status.authState = AuthStatus::AuthenticationError;
        status.statusText = "Error: Provider not found";
        status.isAuthenticated = false;
        status.isStorageReady = false;
    }
    else
    {
        // While an answer or a device sign-in is awaited, the manager's own state stands.
        if (status.authState != AuthStatus::Authenticating && ! status.needsDeviceFlow)
        {
            // The provider's own status replaces what the caller set: an AuthenticationError set
            // there becomes NotAuthenticated when the provider reports that. The provider's
            // Authenticating also becomes NotAuthenticated, as the manager awaits nothing.
            const auto own = provider->getAuthStatus();
            status.authState = own == AuthStatus::Authenticated || own == AuthStatus::AuthenticationError ? own
                                                                                                          : AuthStatus::NotAuthenticated;
        }

        juce::String text;

        if (status.providerType == ProviderType::Local)
        {
            text = "Local Storage";
            // isAuthenticated speaks of a cloud sign-in; for local files isStorageReady is the one
            // to read.
            status.isAuthenticated = false;
            status.isStorageReady = true;
        }
        else if (isCloud (status.providerType))
        {
            status.isAuthenticated = status.isStorageReady = status.authState == AuthStatus::Authenticated;
            text = provider->getProviderName() + authSuffix (status.authState);
        }

        // For a signed-in cloud provider named X with a cache and an upload under way, the text
        // reads "X (Authenticated) - Syncing...".
        if (provider->hasCacheProvider())
            text += syncSuffix (status.syncStatus);

        status.statusText = text;
    }

    status.isIdle = status.authState != AuthStatus::Authenticating && ! status.needsDeviceFlow;

    // Called last, when the fields agree with each other. A listener that calls back into the
    // manager can start a nested update.
    if (onStatusChanged)
        onStatusChanged (status);
}

} // namespace qvkit

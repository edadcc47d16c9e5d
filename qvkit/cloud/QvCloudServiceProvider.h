#pragma once

#include "qvkit/cloud/QvCloudCache.h"
#include "qvkit/cloud/QvCloudStorageProvider.h"
#include "qvkit/cloud/QvCloudTokenStore.h"

#include <atomic>
#include <memory>
#include <utility>

namespace qvkit
{

/**
    What the cloud providers (Google Drive, OneDrive) have in common: the client credentials, the
    OAuth tokens with their token file (QvCloudTokenStore), and the cache of local copies with its
    background upload (QvCloudCache), which carries every queued file through the provider's
    uploadDirect. Each provider loads its token file in its own constructor, since each decides
    by its own rule what a loaded file means for the status.

    The tokens are read and written by the message thread and by the provider's workers; the
    store's lock guards them. No token ever appears in a message or status text.
*/
class QvCloudServiceProvider : public QvCloudStorageProvider
{
public:
    AuthStatus getAuthStatus() const override { return authStatus; }
    void signOut() override;
    void setCacheProvider (std::shared_ptr<QvCloudStorageProvider> cache) override;
    bool hasCacheProvider() const override;

    /** Installs the tokens of the device sign-in: an empty refresh token keeps the one held; the
        access token counts as valid for 3500 seconds. Saves the token file. */
    void setTokens (const juce::String& accessToken, const juce::String& refreshToken);

    /** The access token is not empty and has not expired. */
    bool isTokenValid() const;

    void saveTokens();

    juce::File getTokenFile() const;

    /** Queues the cached copy of the path for the background upload. */
    void queueBackgroundSync (const juce::String& path);

    /** Replies to API and token requests (listings, descriptions, errors, tokens) longer than this fail. */
    static constexpr size_t maximumReplyBytes = 4u << 20;

    /** Downloads longer than this fail. */
    static constexpr size_t maximumDownloadBytes = 64u << 20;

protected:
    /** Connection time-outs: an API request, a blocking upload, a token refresh. */
    static constexpr int apiTimeoutMs = 30000;
    static constexpr int syncTimeoutMs = 15000;
    static constexpr int tokenTimeoutMs = 30000;

    static constexpr const char* authenticationRequired = "Authentication required.";
    static constexpr const char* deviceFlowRequired = "device flow authentication required";

    /** `tokenFileName` such as "onedrive_tokens.json" (QvCloudTokenFile). */
    QvCloudServiceProvider (const juce::String& clientId, const juce::String& clientSecret, const juce::String& tokenFileName);

    /** Carries one file to the service, cache or no cache; calls back once, on the message thread. */
    virtual void uploadDirect (const juce::String& path, const juce::MemoryBlock& data, ActionCallback callback) = 0;

    /** This provider as its own class, shared (std::bad_weak_ptr when no shared pointer owns it). */
    template <typename Provider>
    std::shared_ptr<Provider> sharedAs()
    {
        return std::static_pointer_cast<Provider> (shared_from_this());
    }

    std::shared_ptr<QvCloudStorageProvider> getCache() const;

    /** An upload with a cache: the cache stores the file and answers before this returns; when
        it stored it, the path is queued for the background upload. The callback gets the
        cache's own answer. */
    void uploadToCache (QvCloudStorageProvider& cache, const juce::String& path, const juce::MemoryBlock& data,
                        const ActionCallback& callback);

    /** The first step of a download with a cache: the cached copy, when there is one, goes to
        the callback at once. The flag returned says whether it went, for the steps that follow. */
    std::shared_ptr<std::atomic<bool>> deliverCachedCopy (QvCloudStorageProvider& cache, const juce::String& path,
                                                          const DownloadCallback& callback) const;

    /** Once the look-up of the cloud copy's description has answered: whether to fetch the copy.
        Not when it was not found (which answers "File not in cache and could not check cloud."
        unless the cached copy was delivered), when the cache has been taken away meanwhile, nor
        when the cached copy was delivered and its file is not older than the cloud copy. */
    bool needsCloudCopy (const juce::String& path, bool found, const FileInfo& cloudInfo, bool delivered,
                         const DownloadCallback& callback) const;

    /** The expiry of an access token from the device sign-in: now plus 3500 seconds. */
    static juce::Time deviceTokenExpiry();

    /** A service's text with the tokens and the client secret blanked out, should it echo them. */
    juce::String withoutSecrets (const juce::String& text) const;

    template <typename Function>
    static void postToMessageThread (Function&& function)
    {
        juce::MessageManager::callAsync (std::forward<Function> (function));
    }

    const juce::String clientId, clientSecret;
    QvCloudTokenStore tokenStore;

private:
    QvCloudCache cacheSync;
};

} // namespace qvkit

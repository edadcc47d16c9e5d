/*
 * Gives the cloud providers their shared handling of tokens and cached copies. Token calls go to
 * the token store, with authStatus kept beside it; cache calls go to cacheSync, whose worker sends
 * queued files through the derived class's uploadDirect. An upload with a cache is stored there
 * and then queued. A download delivers the cached copy first, and needsCloudCopy decides later
 * whether to fetch the cloud's copy.
 */
#include "qvkit/cloud/QvCloudServiceProvider.h"

#include "qvkit/cloud/QvLocalStorageProvider.h"

namespace qvkit
{

namespace
{
    constexpr double deviceTokenLifetimeSeconds = 3500.0;
}

// The lambda calls a pure virtual method, which must not happen during construction; it cannot, as
// queue needs a shared pointer owning the object before it starts a worker.
QvCloudServiceProvider::QvCloudServiceProvider (const juce::String& id, const juce::String& secret, const juce::String& tokenFileName)
    : clientId (id),
      clientSecret (secret),
      tokenStore (tokenFileName),
      cacheSync (*this, [this] (const juce::String& path, const juce::MemoryBlock& data, ActionCallback done)
                        { uploadDirect (path, data, std::move (done)); })
{
}

juce::Time QvCloudServiceProvider::deviceTokenExpiry()
{
    return juce::Time::getCurrentTime() + juce::RelativeTime::seconds (deviceTokenLifetimeSeconds);
}

//==============================================================================
bool QvCloudServiceProvider::isTokenValid() const
{
    // Can be false while authStatus still says Authenticated: nothing here changes the status when
    // the token expires.
    return tokenStore.isAccessTokenValid();
}

void QvCloudServiceProvider::signOut()
{
    tokenStore.signOut();
    authStatus = AuthStatus::NotAuthenticated;
}

void QvCloudServiceProvider::setTokens (const juce::String& newAccessToken, const juce::String& newRefreshToken)
{
    tokenStore.store (newAccessToken, newRefreshToken, deviceTokenExpiry());
    authStatus = AuthStatus::Authenticated;
}

void QvCloudServiceProvider::saveTokens()
{
    tokenStore.save();
}

juce::File QvCloudServiceProvider::getTokenFile() const
{
    return tokenStore.getFile();
}

juce::String QvCloudServiceProvider::withoutSecrets (const juce::String& text) const
{
    return tokenStore.withoutSecrets (text, clientSecret);
}

//==============================================================================
void QvCloudServiceProvider::setCacheProvider (std::shared_ptr<QvCloudStorageProvider> cache)
{
    cacheSync.set (std::move (cache));
}

bool QvCloudServiceProvider::hasCacheProvider() const
{
    return getCache() != nullptr;
}

std::shared_ptr<QvCloudStorageProvider> QvCloudServiceProvider::getCache() const
{
    return cacheSync.get();
}

void QvCloudServiceProvider::queueBackgroundSync (const juce::String& path)
{
    cacheSync.queue (path);
}

void QvCloudServiceProvider::uploadToCache (QvCloudStorageProvider& cache, const juce::String& path,
                                            const juce::MemoryBlock& data, const ActionCallback& callback)
{
    bool stored = false;
    juce::String message;

    // Both locals are captured by reference, so the cache must answer before uploadFile returns;
    // without an answer the file counts as not stored.
    cache.uploadFile (path, data, [&] (bool ok, juce::String text)
    {
        stored = ok;
        message = text;
    });

    // The path is queued without its data: the worker reads the cache again later, and so picks up
    // a newer upload of the same path.
    if (stored)
        queueBackgroundSync (path);

    if (callback)
        callback (stored, message);
}

std::shared_ptr<std::atomic<bool>> QvCloudServiceProvider::deliverCachedCopy (QvCloudStorageProvider& cache, const juce::String& path,
                                                                              const DownloadCallback& callback) const
{
    // Shared and atomic because the flag outlives this call and later steps may read it on another
    // thread.
    auto delivered = std::make_shared<std::atomic<bool>> (false);

    cache.downloadFile (path, [&] (bool ok, juce::MemoryBlock data, juce::String)
    {
        if (! ok)
            return;

        *delivered = true;

        if (callback)
            callback (true, std::move (data), {});
    });

    return delivered;
}

bool QvCloudServiceProvider::needsCloudCopy (const juce::String& path, bool found, const FileInfo& cloudInfo, bool delivered,
                                             const DownloadCallback& callback) const
{
    if (! found)
    {
        // A delivered copy has already answered the caller, so the failed look-up stays silent.
        if (! delivered && callback)
            callback (false, {}, "File not in cache and could not check cloud.");

        return false;
    }

    const auto cache = getCache();

    if (cache == nullptr)
        return false;

    // A cached copy that could not be read is fetched again, even when it is not older.
    if (delivered)
        if (const auto local = std::dynamic_pointer_cast<QvLocalStorageProvider> (cache))
        {
            const auto cached = local->getStorageDirectory().getChildFile (path);

            // Equal times count as up to date: a copy cached at 10:00 is kept against a cloud time
            // of 10:00 and fetched again against 10:05. A missing file is fetched too.
            if (cached.existsAsFile() && ! (cached.getLastModificationTime() < cloudInfo.modifiedTime))
                return false;
        }

    return true;
}

} // namespace qvkit

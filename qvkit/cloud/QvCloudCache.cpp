/*
 * Carries cached files to the cloud on a background thread. Queueing a path adds it to a list and
 * launches a worker if none runs; the worker takes the front path, reads its cached bytes, passes
 * them to the upload function and waits for that upload before taking the next. A ticket shared by
 * the copies of the upload's callback marks its end and wakes the worker. syncLock guards the
 * lists and flags, a second lock the cache pointer.
 */
#include "qvkit/cloud/QvCloudCache.h"

namespace qvkit
{

namespace
{
    // An upload is a short chain of requests with their own time-outs; this only keeps the worker
    // from waiting for ever should its message thread never run the chain's continuations.
    constexpr int longestUploadWaitMs = 5 * 60 * 1000;
}

// Ends an upload when the last copy of its callback goes, whether the callback ran or its
// message was dropped, so that the worker waiting for it always goes on.
struct QvCloudCache::UploadTicket
{
    UploadTicket (QvCloudCache& c, std::shared_ptr<QvCloudStorageProvider> owner) : cache (c), keepAlive (std::move (owner)) {}
    ~UploadTicket() { cache.finishUpload(); }

    UploadTicket (const UploadTicket&) = delete;
    UploadTicket& operator= (const UploadTicket&) = delete;

    QvCloudCache& cache;
    // The cache is a member of this provider, so holding it keeps the reference above valid; the
    // destructor body calls finishUpload before this pointer is released.
    const std::shared_ptr<QvCloudStorageProvider> keepAlive;
};

QvCloudCache::QvCloudCache (QvCloudStorageProvider& provider, Upload uploadFunction)
    : owner (provider), upload (std::move (uploadFunction))
{
}

QvCloudCache::~QvCloudCache()
{
    const juce::ScopedLock lock (syncLock);
    syncRunning = false;
}

void QvCloudCache::set (std::shared_ptr<QvCloudStorageProvider> cache)
{
    const juce::SpinLock::ScopedLockType lock (cacheLock);
    cacheProvider = std::move (cache);
}

std::shared_ptr<QvCloudStorageProvider> QvCloudCache::get() const
{
    const juce::SpinLock::ScopedLockType lock (cacheLock);
    return cacheProvider;
}

void QvCloudCache::queue (const juce::String& path)
{
    const juce::ScopedLock lock (syncLock);

    if (! syncRunning)
    {
        // Uploads that failed in an earlier run go first, ahead of the paths queued since.
        for (int i = failedSyncPaths.size(); --i >= 0;)
        {
            // Walking backwards and inserting at the front keeps the order: failed a, b with
            // pending c, a gives b, c, a and then a, b, c. Removing first avoids a duplicate.
            pendingSyncPaths.removeString (failedSyncPaths[i]);
            pendingSyncPaths.insert (0, failedSyncPaths[i]);
        }

        failedSyncPaths.clear();
    }

    pendingSyncPaths.addIfNotAlreadyThere (path);

    if (syncRunning)
        return;

    syncRunning = true;
    auto keepAlive = owner.shared_from_this();

    if (! juce::Thread::launch ([this, keepAlive] { run (keepAlive); }))
        syncRunning = false;
}

void QvCloudCache::run (std::shared_ptr<QvCloudStorageProvider> keepAlive)
{
    using SyncStatus = QvCloudStorageProvider::SyncStatus;

    for (;;)
    {
        // The wait comes first because an earlier run may have ended with its last upload still in
        // flight.
        waitForUpload();

        juce::String path;

        {
            const juce::ScopedLock lock (syncLock);

            if (! syncRunning)
                return;

            if (pendingSyncPaths.isEmpty())
            {
                syncRunning = false;
                report (SyncStatus::Idle, {});
                return;
            }

            path = pendingSyncPaths[0];
            pendingSyncPaths.remove (0);
        }

        report (SyncStatus::Syncing, "Uploading " + path);

        juce::MemoryBlock data;

        // The lambda fills a local by reference, so the cache must answer before downloadFile
        // returns. No cache, a failed read and an empty file alike leave data empty.
        if (const auto cache = get())
            cache->downloadFile (path, [&data] (bool ok, juce::MemoryBlock cached, juce::String)
            {
                if (ok)
                    data = std::move (cached);
            });

        if (data.getSize() > 0)
        {
            {
                const juce::ScopedLock lock (syncLock);
                // Set before the upload starts, since the callback may end it before this thread
                // reaches waitForUpload.
                uploadInFlight = true;
            }

            auto ticket = std::make_shared<UploadTicket> (*this, keepAlive);

            upload (path, data, [this, path, ticket] (bool ok, juce::String message)
            {
                juce::ignoreUnused (ticket);

                if (ok)
                {
                    report (SyncStatus::Synced, "Synced: " + path);
                    return;
                }

                {
                    const juce::ScopedLock lock (syncLock);
                    failedSyncPaths.addIfNotAlreadyThere (path);
                }

                report (SyncStatus::Error, "Sync Error: " + message);
            });
        }
        else
        {
            report (SyncStatus::Error, "Sync Error: Could not read from cache for upload.");
        }

        const juce::ScopedLock lock (syncLock);

        // The run ends without waiting for its last upload, so Idle can be reported ahead of that
        // upload's Synced or Error. The hook runs with syncLock held here, so it must not wait for
        // a thread that needs the lock.
        if (pendingSyncPaths.isEmpty())
        {
            syncRunning = false;
            report (SyncStatus::Idle, {});
            return;
        }
    }
}

void QvCloudCache::waitForUpload()
{
    // At most 6000 rounds of 50 ms; after that the worker goes on although the flag is still set.
    // The flag decides, so a leftover signal merely costs a round.
    for (int waited = 0; waited < longestUploadWaitMs; waited += 50)
    {
        {
            const juce::ScopedLock lock (syncLock);

            if (! uploadInFlight)
                return;
        }

        uploadFinished.wait (50);
    }
}

void QvCloudCache::finishUpload()
{
    {
        // Cleared before signalling, so that a woken worker finds the flag down.
        const juce::ScopedLock lock (syncLock);
        uploadInFlight = false;
    }

    uploadFinished.signal();
}

void QvCloudCache::report (QvCloudStorageProvider::SyncStatus status, const juce::String& text)
{
    if (owner.onSyncStatusChanged)
        owner.onSyncStatusChanged (status, text);
}

} // namespace qvkit

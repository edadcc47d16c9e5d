#pragma once

#include "qvkit/cloud/QvCloudStorageProvider.h"

namespace qvkit
{

/**
    A cloud provider's cache of local copies (a QvLocalStorageProvider, or none) and the
    background upload that carries cached files to the cloud; a member of the provider it serves.

    Queued paths wait in the order they were queued, each once. A single worker thread takes them
    one at a time, reads the newest cached content of each, and hands it to the provider's upload;
    it takes the next path only when that upload has called back, since two uploads at once could
    each find a folder or file missing and both create it. A path whose upload failed goes first
    at the next background upload; it is not tried again within the same one.

    Reports go to the provider's onSyncStatusChanged: (Syncing, "Uploading " + path), then
    (Synced, "Synced: " + path) or (Error, "Sync Error: " + message) from the upload's callback
    on the message thread, or (Error, "Sync Error: Could not read from cache for upload.") when
    the cached copy cannot be read; (Idle, "") when the queue is empty. The worker holds a shared
    pointer to the provider for its whole run. Thread-safe.
*/
class QvCloudCache
{
public:
    /** Carries one file to the cloud; calls `done` once, on the message thread. */
    using Upload = std::function<void (const juce::String& path, const juce::MemoryBlock& data,
                                       QvCloudStorageProvider::ActionCallback done)>;

    /** `owner` is the provider this is a member of; `upload` may refer to it, since the worker
        keeps the owner alive while it runs. */
    QvCloudCache (QvCloudStorageProvider& owner, Upload upload);
    ~QvCloudCache();

    QvCloudCache (const QvCloudCache&) = delete;
    QvCloudCache& operator= (const QvCloudCache&) = delete;

    /** A null pointer switches the cache off. */
    void set (std::shared_ptr<QvCloudStorageProvider> cache);
    std::shared_ptr<QvCloudStorageProvider> get() const;

    /** Queues the cached copy of the path and starts the worker when it is not running. The
        owner must be owned by a std::shared_ptr (std::bad_weak_ptr otherwise). */
    void queue (const juce::String& path);

private:
    struct UploadTicket;

    void run (std::shared_ptr<QvCloudStorageProvider> keepAlive);
    void waitForUpload();
    void finishUpload();
    void report (QvCloudStorageProvider::SyncStatus status, const juce::String& text);

    QvCloudStorageProvider& owner;
    const Upload upload;

    mutable juce::SpinLock cacheLock;
    std::shared_ptr<QvCloudStorageProvider> cacheProvider;

    // Guarded by syncLock.
    juce::CriticalSection syncLock;
    bool syncRunning = false;
    juce::StringArray pendingSyncPaths;
    juce::StringArray failedSyncPaths;
    bool uploadInFlight = false;
    juce::WaitableEvent uploadFinished;
};

} // namespace qvkit

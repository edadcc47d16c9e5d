#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace qvkit
{

/**
    Stores and fetches whole files by path, whatever the back end: a local folder or a cloud
    service. Paths are texts with "/" between folder names, relative to the provider's root; the
    folder id "root" names the root folder of a cloud back end.

    Providers are created and owned through std::shared_ptr: a cloud provider takes a shared
    pointer to itself whenever it starts work on another thread, so that it stays alive until that
    work has called back. Starting such work on a provider that no shared pointer owns throws
    std::bad_weak_ptr.

    Callbacks: a cloud provider runs network work on worker threads and calls back on the message
    thread; the local provider calls back before the call returns, on the calling thread. An
    empty callback is accepted everywhere and simply not called. Failures come back as false with
    a fixed English text; no exception leaves an operation. No text ever holds a token.
*/
class QvCloudStorageProvider : public std::enable_shared_from_this<QvCloudStorageProvider>
{
public:
    /** One entry of a cloud folder. The default (empty texts, time 0, size 0) is what failures hand over. */
    struct FileInfo
    {
        juce::String name;
        juce::String id;
        juce::String mimeType;
        juce::Time modifiedTime;
        juce::int64 size = 0;
        bool isFolder = false;
    };

    /** State of a background upload, reported through onSyncStatusChanged. */
    enum class SyncStatus : int32_t
    {
        Idle = 0,
        Syncing = 1,
        Synced = 2,
        Error = 3
    };

    enum class AuthStatus : int32_t
    {
        NotAuthenticated = 0,
        Authenticating = 1,
        Authenticated = 2,
        AuthenticationError = 3
    };

    /** The value 1 is never produced. */
    enum class ProviderType : int32_t
    {
        Local = 0,
        GoogleDrive = 2,
        OneDrive = 3
    };

    using ActionCallback = std::function<void (bool ok, juce::String message)>;
    using DownloadCallback = std::function<void (bool ok, juce::MemoryBlock data, juce::String message)>;
    using ListCallback = std::function<void (bool ok, juce::Array<FileInfo> files, juce::String message)>;

    QvCloudStorageProvider() = default;
    virtual ~QvCloudStorageProvider() = default;

    QvCloudStorageProvider (const QvCloudStorageProvider&) = delete;
    QvCloudStorageProvider& operator= (const QvCloudStorageProvider&) = delete;

    /** Makes the provider ready to use and reports the outcome. */
    virtual void authenticate (ActionCallback callback) = 0;

    /** Forgets the tokens and deletes the token file. */
    virtual void signOut() = 0;

    virtual AuthStatus getAuthStatus() const = 0;

    /** Display name; also the name of the provider's cache folder. */
    virtual juce::String getProviderName() const = 0;

    virtual ProviderType getProviderType() const = 0;

    /** Stores the data under the path, replacing an existing file. */
    virtual void uploadFile (const juce::String& path, const juce::MemoryBlock& data, ActionCallback callback) = 0;

    /** Stores the data, blocking the calling thread until done. */
    virtual bool uploadFileSync (const juce::String& path, const juce::MemoryBlock& data) = 0;

    /** Fetches the file stored under the path; on failure the data is empty. */
    virtual void downloadFile (const juce::String& path, DownloadCallback callback) = 0;

    /** Lists a folder; on failure the array is empty. */
    virtual void listFiles (const juce::String& folderId, ListCallback callback) = 0;

    /** Stores a file in the given folder. */
    virtual void uploadFileToFolder (const juce::String& fileName, const juce::MemoryBlock& data,
                                     const juce::String& folderId, ActionCallback callback) = 0;

    virtual void downloadFileById (const juce::String& fileId, DownloadCallback callback) = 0;

    virtual void deleteFile (const juce::String& fileId, ActionCallback callback) = 0;

    /** Finds or creates the folder. */
    virtual void createFolder (const juce::String& folderName, const juce::String& parentFolderId, ActionCallback callback) = 0;

    /** Gives the provider a cache of local copies; a null pointer removes it. */
    virtual void setCacheProvider (std::shared_ptr<QvCloudStorageProvider> cache) = 0;

    virtual bool hasCacheProvider() const = 0;

    /** Set by the owner before work starts. A cloud provider with a cache calls it for its background
        upload, on its worker thread for some reports and on the message thread for others. */
    std::function<void (SyncStatus, const juce::String&)> onSyncStatusChanged;

protected:
    /** Written by the provider's workers as well as the message thread, hence atomic. */
    std::atomic<AuthStatus> authStatus { AuthStatus::NotAuthenticated };
};

} // namespace qvkit

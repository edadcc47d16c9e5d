#pragma once

#include "qvkit/cloud/QvCloudStorageProvider.h"

namespace qvkit
{

/**
    Keeps files in a folder on the local disk: "OmbrialLocal" under the user's application-data
    folder, or the base directory set with setBaseDirectory. A cloud provider also uses one as its
    cache of local copies.

    Every operation does its work on the calling thread and calls back before it returns; any
    thread may call. Paths must stay inside the storage folder: an absolute path, a path that
    starts with "~", holds a backslash or a ".." component, or is empty, is refused with
    "Invalid path: " and the path. Authenticated from construction to destruction.
*/
class QvLocalStorageProvider : public QvCloudStorageProvider
{
public:
    /** `storagePath` is kept but takes no part in choosing the folder. */
    explicit QvLocalStorageProvider (const juce::String& storagePath);

    void authenticate (ActionCallback callback) override;
    void signOut() override {}
    AuthStatus getAuthStatus() const override { return AuthStatus::Authenticated; }
    juce::String getProviderName() const override { return "Local"; }
    ProviderType getProviderType() const override { return ProviderType::Local; }

    /** Writes the file through a temporary file beside it; empty data deletes the file instead. */
    void uploadFile (const juce::String& path, const juce::MemoryBlock& data, ActionCallback callback) override;

    /** Not offered by the local provider: always false. */
    bool uploadFileSync (const juce::String& path, const juce::MemoryBlock& data) override;

    void downloadFile (const juce::String& path, DownloadCallback callback) override;

    /** "Not implemented". */
    void listFiles (const juce::String& folderId, ListCallback callback) override;

    /** Joins the folder and the name with one "/" (an empty folder gives the name alone), then uploadFile. */
    void uploadFileToFolder (const juce::String& fileName, const juce::MemoryBlock& data,
                             const juce::String& folderId, ActionCallback callback) override;

    /** The id is taken as the path. */
    void downloadFileById (const juce::String& fileId, DownloadCallback callback) override;

    /** "Not implemented". */
    void deleteFile (const juce::String& fileId, ActionCallback callback) override;

    /** "Not implemented". */
    void createFolder (const juce::String& folderName, const juce::String& parentFolderId, ActionCallback callback) override;

    void setCacheProvider (std::shared_ptr<QvCloudStorageProvider>) override {}
    bool hasCacheProvider() const override { return false; }

    /** An empty juce::File goes back to the default folder. */
    void setBaseDirectory (const juce::File& directory);

    /** The base directory when one is set, otherwise "OmbrialLocal" under the application-data folder. */
    juce::File getStorageDirectory() const;

    /** Whether the path may be used below the storage folder (the rule in the class comment). */
    static bool isAcceptablePath (const juce::String& path);

    /** The text given to the constructor. */
    const juce::String& getStoragePath() const noexcept { return storagePath; }

private:
    const juce::String storagePath;

    // Guarded, since a cloud provider's worker reads it while its owner may point it elsewhere.
    mutable juce::SpinLock directoryLock;
    juce::File baseDirectory;
};

} // namespace qvkit

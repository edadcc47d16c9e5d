#pragma once

#include "qvkit/cloud/QvCloudServiceProvider.h"
#include "qvkit/cloud/QvServiceOrigin.h"

#include <optional>

namespace qvkit
{

/**
    Google Drive (v3 REST) behind the provider interface. Drive knows files by id, so a slash
    path becomes a walk of folder look-ups from the folder "root"; uploads create the missing
    folders and then either add a new file (multipart upload) or replace the content of the file
    of that name (media upload).

    Every request runs on a worker thread of its own and holds a shared pointer to the provider;
    results and continuations run on the message thread. A request whose reply has an HTTP status
    outside 200..299, that does not arrive whole, or that is longer than the limits below, fails:
    a failed look-up never counts as "not found", so a passing fault cannot create a second folder
    or file of one name.

    Tokens: kept in "google_drive_tokens.json" (QvCloudTokenFile), refreshed with the refresh token
    when the access token has expired (at most once per request), guarded by a lock since workers
    read and write them. No token ever appears in a message or status text.

    With a cache (a QvLocalStorageProvider), an upload completes against the cache at once and a
    single background worker carries the queued files to Drive one at a time, in the order they
    were queued, reporting through onSyncStatusChanged; a file whose upload failed is tried again
    at the next background sync. A download answers from the cache first, then with the cloud copy
    when that is newer.
*/
class QvGoogleDriveProvider : public QvCloudServiceProvider
{
public:
    /** Stores the credentials and loads the token file. */
    QvGoogleDriveProvider (const juce::String& clientId, const juce::String& clientSecret);

    void authenticate (ActionCallback callback) override;
    juce::String getProviderName() const override { return "Google Drive"; }
    ProviderType getProviderType() const override { return ProviderType::GoogleDrive; }
    void uploadFile (const juce::String& path, const juce::MemoryBlock& data, ActionCallback callback) override;
    bool uploadFileSync (const juce::String& path, const juce::MemoryBlock& data) override;
    void downloadFile (const juce::String& path, DownloadCallback callback) override;
    void listFiles (const juce::String& folderId, ListCallback callback) override;

    /** With the folder id "path", the file name is a slash path whose folders are found or created
        from "root"; any other folder id names the folder itself. */
    void uploadFileToFolder (const juce::String& fileName, const juce::MemoryBlock& data,
                             const juce::String& folderId, ActionCallback callback) override;

    /** Ids must be Drive ids (isAcceptableFileId); any other text fails before a request is sent. */
    void downloadFileById (const juce::String& fileId, DownloadCallback callback) override;
    void deleteFile (const juce::String& fileId, ActionCallback callback) override;

    /** The name is taken whole as one folder name (a "/" in it is part of the name). */
    void createFolder (const juce::String& folderName, const juce::String& parentFolderId, ActionCallback callback) override;

    /** Gets a new access token with the refresh token; the continuation runs on the message thread. */
    void refreshAccessToken (std::function<void (bool ok)> continuation);

    /** Applies a reply of the token endpoint; "invalid_grant" signs out. Any thread. */
    void parseTokenResponse (const juce::String& replyText, ActionCallback callback);

    /** Whether a token file was read; sets the status from it. */
    bool loadTokens();

    /** Drive ids: 1..256 ASCII letters, digits, "-" and "_". */
    static bool isAcceptableFileId (const juce::String& id);

    /** The seconds a token reply's "expires_in" is trusted for: 100 seconds less, or half of it
        when that is longer (so that a short lifetime still gives a usable token), 0 for a
        lifetime that is not positive, and never more than a day. */
    static juce::int64 tokenLifetimeSeconds (double expiresIn);

    /** The Drive API's origin, "https://www.googleapis.com". */
    static QvServiceOrigin& apiOrigin();

    /** The OAuth token endpoint's origin, "https://oauth2.googleapis.com". */
    static QvServiceOrigin& oauthOrigin();

private:
    using ReplyCallback = std::function<void (bool ok, juce::String reply)>;
    using FolderCallback = std::function<void (bool ok, juce::String folderId, juce::String error)>;
    using InfoCallback = std::function<void (bool ok, const FileInfo& info)>;

    std::shared_ptr<QvGoogleDriveProvider> sharedThis() { return sharedAs<QvGoogleDriveProvider>(); }
    QvCloudTokenStore::Snapshot currentTokens() const;

    void makeApiRequest (const juce::String& url, const juce::String& method, const juce::StringPairArray& headers,
                         const juce::MemoryBlock& body, ReplyCallback callback);
    void makeApiRequest (const juce::String& url, const juce::String& method, const juce::StringPairArray& headers,
                         const juce::String& body, ReplyCallback callback);
    void sendApiRequest (const juce::String& url, const juce::String& method, const juce::StringPairArray& headers,
                         const juce::MemoryBlock& body, ReplyCallback callback, bool mayRefresh);
    juce::var performRequestSync (const juce::String& url, const juce::String& method, const juce::StringPairArray& headers,
                                  const juce::MemoryBlock& body, int& statusCode);

    void uploadDirect (const juce::String& path, const juce::MemoryBlock& data, ActionCallback callback) override;
    void resolvePath (const juce::StringArray& components, const juce::String& parentId, int index,
                      DownloadCallback callback, bool infoOnly);
    void getFileInfo (const juce::String& path, InfoCallback callback);
    void findOrCreateFolderPath (const juce::StringArray& components, const juce::String& parentId, int index,
                                 FolderCallback callback);
    void uploadToFolder (const juce::String& fileName, const juce::MemoryBlock& data, const juce::String& parentId,
                         ActionCallback callback);
    void createFileMultipart (const juce::String& fileName, const juce::MemoryBlock& data, const juce::String& parentId,
                              ActionCallback callback);
    void updateFileContent (const juce::String& fileId, const juce::MemoryBlock& data, ActionCallback callback);

    bool applyTokenReply (const juce::String& replyText, int signOutCountAtRequest, ActionCallback callback);
};

} // namespace qvkit

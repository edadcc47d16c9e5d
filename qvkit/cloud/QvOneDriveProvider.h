#pragma once

#include "qvkit/cloud/QvCloudServiceProvider.h"
#include "qvkit/cloud/QvServiceOrigin.h"

namespace qvkit
{

/**
    The signed-in user's OneDrive through Microsoft Graph (v1.0 REST). Graph addresses an item by
    its path below the drive root, so an upload is one PUT of the content to the item's path, and
    a download reads the item's description and then fetches its pre-authorised download address.
    Listing, upload into a folder, download by id, deletion and folder creation answer
    "Not implemented".

    Paths: pieces between "/" that are empty, only white space, "." or "..", and any backslash,
    are refused before a request is sent ("Invalid path: " and the path), since URL normalisation
    would turn them into the address of another item that would then receive the access token.

    The download address comes from the service's reply: it is fetched only when it is https (or
    the Graph origin itself, which only a test points at plain http on its own machine), never
    with the access token, without following redirects, and up to maximumDownloadBytes.

    Threads: every request, refresh and content fetch runs on a worker thread of its own;
    results and callbacks run on the message thread. Request and refresh workers hold the
    provider only through a weak pointer until they start: a provider whose last owner let it go
    does not call back for its requests. Other continuations (the cached upload, descriptions,
    content fetches, the background upload) hold a shared pointer.

    Tokens: "onedrive_tokens.json" (QvCloudTokenFile); the refresh sends no client secret. No
    token ever appears in a message or status text.
*/
class QvOneDriveProvider : public QvCloudServiceProvider
{
public:
    using ApiCallback = std::function<void (bool ok, int statusCode, const juce::var& reply)>;
    using InfoCallback = std::function<void (bool ok, const FileInfo& info)>;

    /** Stores the credentials (the secret is kept but never sent) and loads the token file. */
    QvOneDriveProvider (const juce::String& clientId, const juce::String& clientSecret);

    /** (true, "Already authenticated") with a valid token; with a refresh token, refreshes
        ("Refreshed token successfully", or the refresh's own failure); otherwise
        (false, "device flow authentication required"). Always answers on the message thread. */
    void authenticate (ActionCallback callback) override;
    juce::String getProviderName() const override { return "OneDrive"; }
    ProviderType getProviderType() const override { return ProviderType::OneDrive; }

    /** With a cache, the cache answers at once and the file goes to OneDrive in the background;
        without one, uploadDirect. */
    void uploadFile (const juce::String& path, const juce::MemoryBlock& data, ActionCallback callback) override;

    /** On the calling thread, with the token held (no refresh is tried); true on a 2xx status. */
    bool uploadFileSync (const juce::String& path, const juce::MemoryBlock& data) override;

    /** With a cache: the cached copy at once when there is one, then the cloud copy when it is
        newer (stored in the cache before it is delivered). */
    void downloadFile (const juce::String& path, DownloadCallback callback) override;

    void listFiles (const juce::String& folderId, ListCallback callback) override;
    void uploadFileToFolder (const juce::String& fileName, const juce::MemoryBlock& data,
                             const juce::String& folderId, ActionCallback callback) override;
    void downloadFileById (const juce::String& fileId, DownloadCallback callback) override;
    void deleteFile (const juce::String& fileId, ActionCallback callback) override;
    void createFolder (const juce::String& folderName, const juce::String& parentFolderId, ActionCallback callback) override;

    /** Reads the token file; a refresh token in it makes the status Authenticated (the access
        token is refreshed when a request needs it) and the result true. */
    bool loadTokens();

    /** Gets a new access token with the refresh token; the continuation runs on the message thread. */
    void refreshAccessToken (std::function<void (bool ok, juce::String message)> continuation);

    /** One authorised Graph request: refreshes the token first when it is not valid (a failed
        refresh answers 401 and the refresh's message). `reply` is the parsed JSON reply (void
        when empty), or a text saying why no reply was read. Callback on the message thread, only
        while the provider exists. */
    void makeApiRequest (const juce::String& url, const juce::String& method, const juce::StringPairArray& headers,
                         const juce::MemoryBlock& body, ApiCallback callback);

    /** The item's description: `id` is its download address (empty for a folder). */
    void getItemMetadata (const juce::String& path, InfoCallback callback);

    /** One PUT of the data to the item's path: (true, "Upload successful") or the service's reply. */
    void uploadDirect (const juce::String& path, const juce::MemoryBlock& data, ActionCallback callback) override;

    /** Each piece of the path escaped for a URL path (letters, digits and , $ _ - . * ! ' ( )
        stay), joined with "/"; the empty text for an empty path or one refused (class comment). */
    static juce::String encodePath (const juce::String& path);

    /** Whether encodePath accepts the path. */
    static bool isAcceptablePath (const juce::String& path);

    /** Whether a download address from a reply may be fetched (class comment). */
    static bool isAcceptableDownloadAddress (const juce::String& address);

    /** Microsoft Graph, "https://graph.microsoft.com". */
    static QvServiceOrigin& graphOrigin();

    /** Microsoft's identity platform (the token endpoint), "https://login.microsoftonline.com". */
    static QvServiceOrigin& identityOrigin();

private:
    using FetchResult = std::function<void (bool ok, juce::MemoryBlock data)>;

    std::shared_ptr<QvOneDriveProvider> sharedThis() { return sharedAs<QvOneDriveProvider>(); }

    void sendApiRequest (const juce::String& url, const juce::String& method, const juce::StringPairArray& headers,
                         const juce::MemoryBlock& body, ApiCallback callback, bool mayRefresh);

    /** Fetches a download address on a worker thread and calls `onWorker` there with the outcome. */
    void fetchContent (const juce::String& address, FetchResult onWorker);
};

} // namespace qvkit

/*
 * Reads and writes OneDrive files through Microsoft Graph, naming items by slash path. Uploads and
 * metadata requests go through makeApiRequest to sendApiRequest, which refreshes an invalid token
 * at most once, runs the exchange on a worker and posts the parsed reply to the message thread. A
 * download takes two steps: getItemMetadata obtains a pre-authorised address, and fetchContent
 * reads it without the token. With a cache, uploads go to it first, and a download may deliver the
 * cached copy before the cloud copy. The token store is shared by these paths, and its sign-out
 * count lets a late refresh be discarded.
 */
#include "qvkit/cloud/QvOneDriveProvider.h"

#include "qvkit/cloud/QvHttpRequest.h"
#include "qvkit/cloud/QvLocalStorageProvider.h"

namespace qvkit
{

namespace
{
    const char* const streamFailed = "Network error: Stream creation failed.";
    const char* const notImplemented = "Not implemented";
    const char* const fetchFailed = "Failed to download file content.";
    const char* const refreshScope = "files.ReadWrite offline_access";

    constexpr int fetchTimeoutMs = 30000;

    // The escaping of one piece of a URL path: letters, digits and , $ _ - . * ! ' ( ) stay.
    juce::String escapePathPiece (const juce::String& piece)
    {
        return QvHttpRequest::escape (piece, ",$_-.*!'()");
    }

    // The escaping of form values: letters, digits and _ - . ~ ( ) stay.
    juce::String escapeParameter (const juce::String& value)
    {
        return QvHttpRequest::escape (value, "_-.~()");
    }

    // Empty for an acceptable path, otherwise the text a refusal answers with.
    juce::String pathProblem (const juce::String& path)
    {
        if (path.isEmpty())
            return "File path cannot be empty.";

        if (! QvOneDriveProvider::isAcceptablePath (path))
            return "Invalid path: " + path;

        return {};
    }

    // The path must have passed isAcceptablePath: encodePath gives an empty text for a refused
    // one, and the address would then name the drive's root. "my docs/a.txt" ends as
    // "root:/my%20docs/a.txt".
    juce::String itemUrl (const juce::String& path)
    {
        return QvOneDriveProvider::graphOrigin().get() + "/v1.0/me/drive/root:/" + QvOneDriveProvider::encodePath (path);
    }

    // The second ":" closes the path, and what follows it names the item's content instead of its
    // metadata.
    juce::String uploadUrl (const juce::String& path)
    {
        return itemUrl (path) + ":/content";
    }

    QvCloudStorageProvider::FileInfo fileInfoFrom (const juce::var& item)
    {
        QvCloudStorageProvider::FileInfo info;
        info.name = item["name"].toString();
        // The id field carries the short-lived download address, not the Graph item id, because
        // fetchContent needs nothing else. It is empty when the reply has no such property.
        info.id = item["@microsoft.graph.downloadUrl"].toString();
        info.modifiedTime = QvHttpRequest::parseTime (item["lastModifiedDateTime"].toString());
        // Goes through text so that an integer of any width in the parsed reply is read the same
        // way; a missing size counts as 0.
        info.size = item.hasProperty ("size") ? QvHttpRequest::parseInteger (item["size"].toString()) : 0;
        // Only the presence of the "folder" property matters, not what it holds.
        info.isFolder = item.hasProperty ("folder");
        return info;
    }

    bool sendsBody (const juce::String& method)
    {
        return method == "PUT" || method == "POST" || method == "PATCH";
    }
}

//==============================================================================
QvOneDriveProvider::QvOneDriveProvider (const juce::String& id, const juce::String& secret)
    : QvCloudServiceProvider (id, secret, "onedrive_tokens.json")
{
    // Restores a stored sign-in at once, without any network request.
    loadTokens();
}

// One object for the whole process, handed out by reference, so a change to it affects every
// provider's next request.
QvServiceOrigin& QvOneDriveProvider::graphOrigin()
{
    static QvServiceOrigin origin ("https://graph.microsoft.com");
    return origin;
}

QvServiceOrigin& QvOneDriveProvider::identityOrigin()
{
    static QvServiceOrigin origin ("https://login.microsoftonline.com");
    return origin;
}

//==============================================================================
bool QvOneDriveProvider::isAcceptablePath (const juce::String& path)
{
    // curl folds "." and ".." pieces away before it sends a request, which would send the
    // access token to the address of another item; empty pieces would silently name another
    // file. A juce::String ends at its first NUL, so no NUL can reach an address.
    if (path.isEmpty() || path.containsChar ('\\'))
        return false;

    // A leading "/" or a "//" gives an empty piece, so "/a" and "a//b" are refused. This is
    // stricter on empty pieces than the local provider's rule, but it lets a leading "~" through.
    for (const auto& piece : juce::StringArray::fromTokens (path, "/", ""))
        if (piece.trim().isEmpty() || piece == "." || piece == "..")
            return false;

    return true;
}

juce::String QvOneDriveProvider::encodePath (const juce::String& path)
{
    if (! isAcceptablePath (path))
        return {};

    juce::StringArray escaped;

    // Splits before escaping, so the separators stay "/" while the text of each piece is escaped
    // on its own.
    for (const auto& piece : juce::StringArray::fromTokens (path, "/", ""))
        escaped.add (escapePathPiece (piece));

    return escaped.joinIntoString ("/");
}

bool QvOneDriveProvider::isAcceptableDownloadAddress (const juce::String& address)
{
    if (! QvServiceOrigin::isAcceptableUrl (address))
        return false;

    if (address.startsWith ("https://"))
        return true;

    // Plain http only to the Graph origin itself, which only a test points at its own machine.
    const auto graph = graphOrigin().get();
    // The character after the origin must be "/" or "?". Without that test an origin ending in
    // port 80 would also match an address on port 8080.
    return ! graph.startsWith ("https://") && address.startsWith (graph)
        && (address.length() == graph.length() || juce::String ("/?").containsChar (address[graph.length()]));
}

//==============================================================================
void QvOneDriveProvider::authenticate (ActionCallback callback)
{
    const auto answer = [callback] (bool ok, const juce::String& message)
    {
        postToMessageThread ([callback, ok, message] { if (callback) callback (ok, message); });
    };

    if (isTokenValid())
    {
        authStatus = AuthStatus::Authenticated;
        return answer (true, "Already authenticated");
    }

    if (tokenStore.current().refreshToken.isNotEmpty())
    {
        authStatus = AuthStatus::Authenticating;
        auto self = sharedThis();

        // The continuation holds a shared pointer, which keeps the provider alive until the
        // refresh has answered.
        refreshAccessToken ([self, callback] (bool ok, juce::String message)
        {
            postToMessageThread ([self, callback, ok, message]
            {
                // Set here for both outcomes, so a failed refresh does not leave the status at
                // Authenticating.
                self->authStatus = ok ? AuthStatus::Authenticated : AuthStatus::NotAuthenticated;

                if (callback)
                    callback (ok, ok ? juce::String ("Refreshed token successfully") : message);
            });
        });
        return;
    }

    authStatus = AuthStatus::NotAuthenticated;
    answer (false, deviceFlowRequired);
}

// A file without a refresh token counts as no sign-in, even if it holds an access token, since
// that token could not be renewed.
bool QvOneDriveProvider::loadTokens()
{
    const auto tokens = tokenStore.load();

    // The access token may have expired: a request refreshes it when it needs it.
    if (! tokens.has_value() || tokens->refreshToken.isEmpty())
        return false;

    authStatus = AuthStatus::Authenticated;
    return true;
}

// Takes a snapshot of the tokens, asks the identity service on a worker and stores the answer on
// the message thread. The continuation also runs there, for success and failure alike. It is
// dropped if the provider is gone, which the callers here prevent by capturing a shared pointer in
// it.
void QvOneDriveProvider::refreshAccessToken (std::function<void (bool ok, juce::String message)> continuation)
{
    const auto fail = [continuation] (const juce::String& message)
    {
        postToMessageThread ([continuation, message] { if (continuation) continuation (false, message); });
    };

    // Taken before the worker starts, so the sign-out count belongs to the moment the refresh was
    // asked for and a later sign-out can be noticed.
    const auto tokens = tokenStore.current();

    if (tokens.refreshToken.isEmpty())
        return fail ("No refresh token available.");

    std::weak_ptr<QvOneDriveProvider> weak = sharedThis();

    // The client id and the tokens are copied into the worker, so it does not read members that
    // could change meanwhile.
    const auto launched = juce::Thread::launch ([weak, id = clientId, tokens, fail, continuation]
    {
        const auto self = weak.lock();

        if (self == nullptr)
            return;

        const auto body = "client_id=" + escapeParameter (id)
                        + "&scope=" + escapeParameter (refreshScope)
                        + "&refresh_token=" + escapeParameter (tokens.refreshToken)
                        + "&grant_type=refresh_token";

        const auto url = juce::URL (identityOrigin().get() + "/consumers/oauth2/v2.0/token").withPOSTData (body);
        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                                 .withExtraHeaders ("Content-Type: application/x-www-form-urlencoded\r\n")
                                 .withConnectionTimeoutMs (tokenTimeoutMs)
                                 .withHttpRequestCmd ("POST");

        const auto reply = QvHttpRequest::perform (url, options, maximumReplyBytes);

        if (! reply.opened)
            return fail (streamFailed);

        const bool whole = reply.received && ! reply.tooLarge;
        // For a broken or over-long reply the text is a fixed message, so it is not parsed and
        // serves only for the failure report.
        const auto text = whole ? reply.bodyText() : reply.failureText();
        const auto json = whole ? QvHttpRequest::parseJson (text) : juce::var();
        const auto access = QvHttpRequest::isJsonObject (json) ? json["access_token"].toString() : juce::String();

        // A 2xx status alone is not enough: a reply that is not a JSON object, or has no access
        // token, is a failure too. The service's text goes through withoutSecrets because it may
        // echo a token.
        if (! whole || ! QvHttpRequest::isSuccessStatus (reply.statusCode) || access.isEmpty())
            return fail (self->withoutSecrets ("Refresh token failed. Status: " + juce::String (reply.statusCode) + ", Response: " + text));

        const auto refresh = json["refresh_token"].toString();

        postToMessageThread ([weak, continuation, access, refresh, signOutCount = tokens.signOutCount]
        {
            const auto provider = weak.lock();

            if (provider == nullptr)
                return;

            // A sign-out while the refresh was under way wins: its reply must not sign the user in again.
            if (! provider->tokenStore.store (access, refresh, deviceTokenExpiry(), signOutCount))
            {
                if (continuation)
                    continuation (false, authenticationRequired);
                return;
            }

            provider->authStatus = AuthStatus::Authenticated;

            if (continuation)
                continuation (true, {});
        });
    });

    // No worker exists to answer, so the failure has to be reported from here.
    if (! launched)
        fail (streamFailed);
}

//==============================================================================
void QvOneDriveProvider::makeApiRequest (const juce::String& url, const juce::String& method, const juce::StringPairArray& headers,
                                         const juce::MemoryBlock& body, ApiCallback callback)
{
    sendApiRequest (url, method, headers, body, std::move (callback), true);
}

// An invalid token sends the request through refreshAccessToken and back in here with mayRefresh
// false. The callback gets success, the HTTP status and a var: the parsed JSON, a plain message
// when the exchange broke, or void for an empty or unreadable body. A local authentication failure
// is reported as status 401 although no request was sent.
void QvOneDriveProvider::sendApiRequest (const juce::String& url, const juce::String& method, const juce::StringPairArray& headers,
                                         const juce::MemoryBlock& body, ApiCallback callback, bool mayRefresh)
{
    auto self = sharedThis();

    if (! isTokenValid())
    {
        if (mayRefresh)
        {
            // Everything the request needs is copied into the continuation, since this call
            // returns long before the refresh answers.
            refreshAccessToken ([self, url, method, headers, body, callback] (bool ok, juce::String message)
            {
                if (ok)
                    self->sendApiRequest (url, method, headers, body, callback, false);
                else if (callback)
                    callback (false, 401, message);
            });
            return;
        }

        // Just refreshed: the new token is used as it is, so that a request refreshes at most once.
        if (tokenStore.current().accessToken.isEmpty())
        {
            postToMessageThread ([callback] { if (callback) callback (false, 401, authenticationRequired); });
            return;
        }
    }

    // The worker and the posted reply hold only weak pointers, so a waiting request does not keep
    // the provider alive by itself. A callback that needs the provider must hold it.
    std::weak_ptr<QvOneDriveProvider> weak = self;
    self.reset();
    // Read on the calling thread, so a later sign-out or refresh does not change the token of this
    // request.
    const auto token = tokenStore.current().accessToken;

    const auto launched = juce::Thread::launch ([weak, token, url, method, headers, body, callback]
    {
        const auto provider = weak.lock();

        if (provider == nullptr)
            return;

        auto requestHeaders = headers;
        // Set on a copy of the caller's headers, which replaces an Authorization entry if there
        // was one.
        requestHeaders.set ("Authorization", "Bearer " + token);

        const bool withBody = sendsBody (method);
        const auto options = juce::URL::InputStreamOptions (withBody ? juce::URL::ParameterHandling::inPostData
                                                                     : juce::URL::ParameterHandling::inAddress)
                                 .withExtraHeaders (QvHttpRequest::headerText (requestHeaders))
                                 .withConnectionTimeoutMs (apiTimeoutMs)
                                 .withHttpRequestCmd (method);

        // Without parsing, the escapes made by encodePath stay exactly as they are.
        auto address = juce::URL::createWithoutParsing (url);

        // An empty file sends no body data, yet the method is still PUT because the options name
        // it.
        if (withBody && body.getSize() > 0)
            address = address.withPOSTData (body);

        const auto reply = QvHttpRequest::perform (address, options, maximumReplyBytes);
        bool ok = false;
        juce::var parsed;

        if (! reply.opened)
        {
            parsed = streamFailed;
        }
        else if (! reply.received || reply.tooLarge)
        {
            parsed = reply.failureText();
        }
        else
        {
            // Success depends on the status alone. A 2xx reply whose body is not JSON arrives as
            // ok with a void var, so callers that need fields must test for an object.
            ok = QvHttpRequest::isSuccessStatus (reply.statusCode);
            const auto text = reply.bodyText();
            parsed = text.isEmpty() ? juce::var() : QvHttpRequest::parseJson (text);
        }

        postToMessageThread ([weak, callback, ok, status = reply.statusCode, parsed]
        {
            if (const auto stillThere = weak.lock())
                if (callback)
                    callback (ok, status, parsed);
        });
    });

    // Status 0 marks a request that never reached the server.
    if (! launched)
        postToMessageThread ([weak, callback]
        {
            if (const auto stillThere = weak.lock())
                if (callback)
                    callback (false, 0, streamFailed);
        });
}

//==============================================================================
void QvOneDriveProvider::getItemMetadata (const juce::String& path, InfoCallback callback)
{
    if (! isAcceptablePath (path))
    {
        postToMessageThread ([callback] { if (callback) callback (false, FileInfo()); });
        return;
    }

    makeApiRequest (itemUrl (path), "GET", {}, {}, [callback] (bool ok, int, const juce::var& reply)
    {
        if (! callback)
            return;

        if (ok && QvHttpRequest::isJsonObject (reply))
            callback (true, fileInfoFrom (reply));
        else
            callback (false, FileInfo());
    });
}

// Sends the whole block in a single PUT to the item's content address. Since only a weak pointer
// is captured, the callback may not run if the provider is destroyed first.
void QvOneDriveProvider::uploadDirect (const juce::String& path, const juce::MemoryBlock& data, ActionCallback callback)
{
    if (const auto problem = pathProblem (path); problem.isNotEmpty())
    {
        postToMessageThread ([callback, problem] { if (callback) callback (false, problem); });
        return;
    }

    juce::StringPairArray headers;
    headers.set ("Content-Type", "application/octet-stream");
    std::weak_ptr<QvOneDriveProvider> weak = sharedThis();

    makeApiRequest (uploadUrl (path), "PUT", headers, data, [weak, path, callback] (bool ok, int status, const juce::var& reply)
    {
        juce::String message ("Upload successful");

        // The request calls back only while the provider exists.
        if (! ok)
            if (const auto provider = weak.lock())
                message = provider->withoutSecrets ("Upload failed for file: " + path + ". Status: " + juce::String (status)
                                                    + ", Response: " + juce::JSON::toString (reply));

        postToMessageThread ([callback, ok, message] { if (callback) callback (ok, message); });
    });
}

// Blocks the calling thread and bypasses the cache. It does not refresh: with an invalid token it
// returns false at once, before anything is sent.
bool QvOneDriveProvider::uploadFileSync (const juce::String& path, const juce::MemoryBlock& data)
{
    if (! isAcceptablePath (path) || ! isTokenValid())
        return false;

    juce::StringPairArray headers;
    headers.set ("Content-Type", "application/octet-stream");
    headers.set ("Authorization", "Bearer " + tokenStore.current().accessToken);

    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                             .withExtraHeaders (QvHttpRequest::headerText (headers))
                             .withConnectionTimeoutMs (syncTimeoutMs)
                             .withHttpRequestCmd ("PUT");

    auto address = juce::URL::createWithoutParsing (uploadUrl (path));

    if (data.getSize() > 0)
        address = address.withPOSTData (data);

    return QvHttpRequest::perform (address, options, maximumReplyBytes).isSuccess();
}

// Despite its name, onWorker runs on the calling thread when the address is refused or no thread
// starts, and on the worker otherwise. It must therefore cope with either, and the callers here
// post to the message thread themselves.
void QvOneDriveProvider::fetchContent (const juce::String& address, FetchResult onWorker)
{
    if (! isAcceptableDownloadAddress (address))
        return onWorker (false, {});

    auto self = sharedThis();

    // The shared pointer keeps the provider alive until the download has ended, unlike the weak
    // one in sendApiRequest.
    const auto launched = juce::Thread::launch ([self, address, onWorker]
    {
        // A pre-authorised address: no token, no extra header.
        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                 .withConnectionTimeoutMs (fetchTimeoutMs);

        const auto reply = QvHttpRequest::perform (juce::URL::createWithoutParsing (address), options, maximumDownloadBytes);

        if (reply.isSuccess())
            onWorker (true, reply.body);
        else
            onWorker (false, {});
    });

    if (! launched)
        onWorker (false, {});
}

//==============================================================================
void QvOneDriveProvider::uploadFile (const juce::String& path, const juce::MemoryBlock& data, ActionCallback callback)
{
    // Copied once into a local pointer, so the cache stays alive for this call even if another one
    // is set meanwhile.
    const auto cache = getCache();

    if (cache == nullptr)
        return uploadDirect (path, data, std::move (callback));

    // Refused here rather than by the background upload, which could only report it later.
    if (const auto problem = pathProblem (path); problem.isNotEmpty())
    {
        if (callback)
            callback (false, problem);
        return;
    }

    uploadToCache (*cache, path, data, callback);
}

// Without a cache the callback runs once, with the cloud copy or an error. With one it may run
// twice, first with the cached data and then with the cloud copy, so a caller must accept a second
// delivery.
void QvOneDriveProvider::downloadFile (const juce::String& path, DownloadCallback callback)
{
    auto problem = pathProblem (path);
    const auto cache = getCache();

    // The cloud copy lands in the cache, so a path the cache refuses is refused too.
    if (problem.isEmpty() && cache != nullptr && ! QvLocalStorageProvider::isAcceptablePath (path))
        problem = "Invalid path: " + path;

    if (problem.isNotEmpty())
    {
        postToMessageThread ([callback, problem] { if (callback) callback (false, {}, problem); });
        return;
    }

    auto self = sharedThis();

    if (cache == nullptr)
    {
        getItemMetadata (path, [self, callback] (bool found, const FileInfo& info)
        {
            if (! found)
            {
                if (callback)
                    callback (false, {}, "File not found or metadata request failed.");
                return;
            }

            // A folder has no download address, so it fails here.
            self->fetchContent (info.id, [callback] (bool ok, juce::MemoryBlock data)
            {
                postToMessageThread ([callback, ok, content = std::move (data)]
                {
                    if (callback)
                        callback (ok, content, ok ? juce::String() : juce::String (fetchFailed));
                });
            });
        });
        return;
    }

    // A shared flag, because the lambdas that consult it run after this method has returned.
    const auto delivered = deliverCachedCopy (*cache, path, callback);

    getItemMetadata (path, [self, path, callback, delivered] (bool found, const FileInfo& info)
    {
        // Stops here when no cloud copy is wanted, so the content is downloaded only if
        // needsCloudCopy asks for it.
        if (! self->needsCloudCopy (path, found, info, *delivered, callback))
            return;

        self->fetchContent (info.id, [self, path, callback, delivered] (bool ok, juce::MemoryBlock data)
        {
            if (! ok)
            {
                // When a cached copy has been delivered the caller already has its data, so a
                // failed fetch stays silent instead of following a success with an error.
                if (! *delivered)
                    postToMessageThread ([callback] { if (callback) callback (false, {}, fetchFailed); });
                return;
            }

            // Asked for again, since the cache may have been replaced or removed during the
            // download. The write comes before the data is moved into the message below, and its
            // outcome is ignored because the caller gets the data either way.
            if (const auto latestCache = self->getCache())
                latestCache->uploadFile (path, data, nullptr);

            postToMessageThread ([callback, content = std::move (data)] { if (callback) callback (true, content, {}); });
        });
    });
}

//==============================================================================
void QvOneDriveProvider::listFiles (const juce::String&, ListCallback callback)
{
    postToMessageThread ([callback] { if (callback) callback (false, {}, notImplemented); });
}

void QvOneDriveProvider::uploadFileToFolder (const juce::String&, const juce::MemoryBlock&, const juce::String&, ActionCallback callback)
{
    postToMessageThread ([callback] { if (callback) callback (false, notImplemented); });
}

void QvOneDriveProvider::downloadFileById (const juce::String&, DownloadCallback callback)
{
    postToMessageThread ([callback] { if (callback) callback (false, {}, notImplemented); });
}

void QvOneDriveProvider::deleteFile (const juce::String&, ActionCallback callback)
{
    postToMessageThread ([callback] { if (callback) callback (false, notImplemented); });
}

void QvOneDriveProvider::createFolder (const juce::String&, const juce::String&, ActionCallback callback)
{
    postToMessageThread ([callback] { if (callback) callback (false, notImplemented); });
}

} // namespace qvkit

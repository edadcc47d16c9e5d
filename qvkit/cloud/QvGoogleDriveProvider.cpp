/*
 * Reaches Google Drive, which addresses files by id, for callers that name files by path: a path
 * is split at its slashes and resolved folder by folder from the root, each step started by the
 * reply to the one before. Look-ups, uploads and deletions go through sendApiRequest, which
 * refreshes an expired token at most once, sends on a worker thread and answers on the message
 * thread. uploadFileSync makes the same steps in a blocking loop and does not refresh. Tokens are
 * shared by all threads through tokenStore, whose sign-out count keeps a late refresh from undoing
 * a sign-out.
 */
#include "qvkit/cloud/QvGoogleDriveProvider.h"

#include "qvkit/cloud/QvHttpRequest.h"
#include "qvkit/cloud/QvLocalStorageProvider.h"

#include <algorithm>
#include <cmath>

namespace qvkit
{

namespace
{
    // Drive has no separate folder kind: a folder is an entry with this MIME type, which the
    // queries test and fileInfoFrom turns into isFolder.
    const char* const folderMimeType = "application/vnd.google-apps.folder";
    const char* const invalidFileId = "Invalid file id.";

    constexpr int downloadTimeoutMs = 60000;
    // One day in seconds; tokenLifetimeSeconds cuts longer lifetimes to this.
    constexpr juce::int64 longestTrustedLifetimeSeconds = 24 * 60 * 60;

    bool isJsonObject (const juce::var& value)
    {
        return QvHttpRequest::isJsonObject (value);
    }

    // The URL escaping of form values and of the search query: letters, digits and , $ _ - . * ! ' ( ) stay.
    juce::String escapeForUrl (const juce::String& text)
    {
        return QvHttpRequest::escape (text, ",$_-.*!'()");
    }

    // Inside a quoted string of the Drive search syntax, a backslash or a quote is preceded by a backslash.
    juce::String quoted (const juce::String& value)
    {
        // Backslashes are doubled first; in the other order the backslash just put before a quote
        // would be doubled as well and the quote would end the string. The name it's becomes
        // 'it\'s'.
        return "'" + value.replace ("\\", "\\\\").replace ("'", "\\'") + "'";
    }

    // Drive's listings include entries in the trash unless the query rules them out.
    juce::String listingQuery (const juce::String& parentId)
    {
        return quoted (parentId) + " in parents and trashed=false";
    }

    // Drive lets a folder and a file of the same name stand in one folder, so the type is part of
    // the query. fileQuery is the same with the type test turned round.
    juce::String folderQuery (const juce::String& parentId, const juce::String& name)
    {
        return quoted (parentId) + " in parents and name = " + quoted (name)
             + " and mimeType = '" + folderMimeType + "' and trashed = false";
    }

    juce::String fileQuery (const juce::String& parentId, const juce::String& name)
    {
        return quoted (parentId) + " in parents and name = " + quoted (name)
             + " and mimeType != '" + folderMimeType + "' and trashed = false";
    }

    // The fields parameter limits the reply to the values fileInfoFrom reads; a new field there
    // has to be requested here as well.
    juce::String listingUrl (const juce::String& parentId)
    {
        return QvGoogleDriveProvider::apiOrigin().get() + "/drive/v3/files?q=" + escapeForUrl (listingQuery (parentId))
             + "&fields=files(id,name,mimeType,modifiedTime,size)";
    }

    // Asks for ids alone, as lookedUpId reads nothing else from the reply.
    juce::String lookUpUrl (const juce::String& query)
    {
        return QvGoogleDriveProvider::apiOrigin().get() + "/drive/v3/files?q=" + escapeForUrl (query) + "&fields=files(id)";
    }

    juce::String folderCreationUrl()
    {
        return QvGoogleDriveProvider::apiOrigin().get() + "/drive/v3/files";
    }

    // A multipart upload carries the name, the folder and the content in a single request, so a
    // new file does not exist for a while without its content.
    juce::String multipartUploadUrl()
    {
        return QvGoogleDriveProvider::apiOrigin().get() + "/upload/drive/v3/files?uploadType=multipart";
    }

    // The id goes into the path unescaped, here as in fetchUrl and fileUrl, so their callers check
    // it with isAcceptableFileId first.
    juce::String mediaUploadUrl (const juce::String& fileId)
    {
        return QvGoogleDriveProvider::apiOrigin().get() + "/upload/drive/v3/files/" + fileId + "?uploadType=media";
    }

    // With alt=media Drive sends the file's bytes; without it the same address answers with
    // metadata.
    juce::String fetchUrl (const juce::String& fileId)
    {
        return QvGoogleDriveProvider::apiOrigin().get() + "/drive/v3/files/" + fileId + "?alt=media";
    }

    juce::String fileUrl (const juce::String& fileId)
    {
        return QvGoogleDriveProvider::apiOrigin().get() + "/drive/v3/files/" + fileId;
    }

    // Leading, trailing and doubled slashes disappear, as do pieces of blanks: "/a//b/" gives a
    // and b, and "/" gives an empty list, which callers have to expect.
    juce::StringArray splitPath (const juce::String& path)
    {
        auto pieces = juce::StringArray::fromTokens (path, "/", "");
        pieces.removeEmptyStrings (true);
        return pieces;
    }

    // A folder is created like a file without content, the MIME type making the difference. Names
    // are put in through the JSON writer, which escapes quotes and control characters.
    juce::String folderCreationBody (const juce::String& name, const juce::String& parentId)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("name", name);
        object->setProperty ("mimeType", folderMimeType);
        object->setProperty ("parents", juce::Array<juce::var> { juce::var (parentId) });
        return juce::JSON::toString (juce::var (object.release()), true);
    }

    // The id of the first entry of a look-up reply: empty when the reply lists no entry, nothing
    // when the reply is not a listing at all (which must never pass for "not found").
    std::optional<juce::String> lookedUpId (const juce::var& reply)
    {
        const auto* files = isJsonObject (reply) ? reply["files"].getArray() : nullptr;

        if (files == nullptr)
            return std::nullopt;

        if (files->isEmpty())
            return juce::String();

        const auto id = files->getReference (0)["id"].toString();

        // An entry without an id is treated as an unreadable reply. Returning the empty text would
        // mean "not found" and lead the caller to create a duplicate.
        if (id.isEmpty())
            return std::nullopt;

        return id;
    }

    // Reads Drive's listing entries and also what fileInfoJson writes. The size goes through text
    // because Drive sends it as a quoted number while fileInfoJson writes a plain one; folders
    // have none and get 0.
    QvCloudStorageProvider::FileInfo fileInfoFrom (const juce::var& entry)
    {
        QvCloudStorageProvider::FileInfo info;
        info.id = entry["id"].toString();
        info.name = entry["name"].toString();
        info.mimeType = entry["mimeType"].toString();
        info.isFolder = info.mimeType == folderMimeType;
        info.modifiedTime = QvHttpRequest::parseTime (entry["modifiedTime"].toString());
        info.size = entry.hasProperty ("size") ? QvHttpRequest::parseInteger (entry["size"].toString()) : 0;
        return info;
    }

    // Carries an entry through the message text of resolvePath's callback, which has no slot for a
    // FileInfo. getFileInfo reads it back with fileInfoFrom, so the keys of the two must agree;
    // isFolder is left out because it follows from the MIME type.
    juce::String fileInfoJson (const QvCloudStorageProvider::FileInfo& info)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("id", info.id);
        object->setProperty ("name", info.name);
        object->setProperty ("mimeType", info.mimeType);
        object->setProperty ("modifiedTime", info.modifiedTime.toISO8601 (true));
        object->setProperty ("size", info.size);
        return juce::JSON::toString (juce::var (object.release()), true);
    }

    // Searches the bytes by range instead of as text, since file content may contain zero bytes.
    // With no match std::search returns end.
    bool contains (const juce::MemoryBlock& data, const juce::String& text)
    {
        const auto* begin = static_cast<const char*> (data.getData());
        const auto* end = begin + data.getSize();
        const auto* needle = text.toRawUTF8();
        return std::search (begin, end, needle, needle + text.getNumBytesAsUTF8()) != end;
    }

    // A fresh random boundary that the content does not contain, so that the content cannot end
    // its own part early. juce::Random objects of their own, since the system one is not thread-safe.
    juce::String multipartBoundary (const juce::MemoryBlock& data)
    {
        juce::Random random;

        for (;;)
        {
            const auto boundary = "---qvkit-boundary-" + juce::String::toHexString (random.nextInt64());

            // The delimiter in the body is the boundary with two more hyphens in front, so that
            // form is what the content must not contain. A hit leads to another random number.
            if (! contains (data, "--" + boundary))
                return boundary;
        }
    }

    // Drive expects the metadata part first and the content second. The line break before a
    // delimiter belongs to the delimiter, so the content arrives without an added byte, and the
    // two hyphens after the last boundary close the body.
    juce::MemoryBlock multipartBody (const juce::String& boundary, const juce::String& metadata, const juce::MemoryBlock& data)
    {
        juce::MemoryOutputStream out;
        out << "--" << boundary << "\r\n"
            << "Content-Type: application/json; charset=UTF-8\r\n\r\n"
            << metadata
            << "\r\n--" << boundary << "\r\n"
            << "Content-Type: application/octet-stream\r\n\r\n";
        out.write (data.getData(), data.getSize());
        out << "\r\n--" << boundary << "--\r\n";
        return out.getMemoryBlock();
    }

    juce::String multipartMetadata (const juce::String& name, const juce::String& parentId)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("name", name);

        // Without a parent the key is left out, and Drive then puts the file in the user's root
        // folder.
        if (parentId.isNotEmpty())
            object->setProperty ("parents", juce::Array<juce::var> { juce::var (parentId) });

        return juce::JSON::toString (juce::var (object.release()), true);
    }

    // An upload worked when its reply describes the file (it has an "id"); otherwise the reply goes after the failure text.
    std::function<void (bool, juce::String)> answerOnFileReply (QvCloudStorageProvider::ActionCallback callback,
                                                                const char* successText, const char* failureText)
    {
        // The two texts are captured as bare pointers, so they must be literals or otherwise
        // outlive the request. When the request itself failed, reply is already the error text of
        // sendApiRequest and follows failureText in the same way.
        return [callback, successText, failureText] (bool ok, juce::String reply)
        {
            if (! callback)
                return;

            const auto json = QvHttpRequest::parseJson (reply);

            if (ok && isJsonObject (json) && json.hasProperty ("id"))
                callback (true, successText);
            else
                callback (false, failureText + reply);
        };
    }

    // GET and DELETE go out without post data, and so does an empty body. The verb is not chosen
    // here: the callers set it with withHttpRequestCmd, without which JUCE would send post data as
    // POST.
    juce::URL withBody (juce::URL url, const juce::String& method, const juce::MemoryBlock& body)
    {
        if ((method == "POST" || method == "PATCH") && body.getSize() > 0)
            return url.withPOSTData (body);

        return url;
    }
}

//==============================================================================
QvGoogleDriveProvider::QvGoogleDriveProvider (const juce::String& id, const juce::String& secret)
    : QvCloudServiceProvider (id, secret, "google_drive_tokens.json")
{
    // Tokens of an earlier run are taken up at once, so an unexpired one makes the provider
    // Authenticated before authenticate() is called. This starts no worker thread, which would
    // need a shared pointer to an object still under construction.
    loadTokens();
}

// One origin for the whole process, created on first use and handed out by reference. The URL
// helpers ask it again for each address they build.
QvServiceOrigin& QvGoogleDriveProvider::apiOrigin()
{
    static QvServiceOrigin origin ("https://www.googleapis.com");
    return origin;
}

QvServiceOrigin& QvGoogleDriveProvider::oauthOrigin()
{
    static QvServiceOrigin origin ("https://oauth2.googleapis.com");
    return origin;
}

// Limits an id to characters that mean nothing special in a URL; a slash or a question mark in it
// would turn the request to another address. A length of 256 passes, 257 does not.
bool QvGoogleDriveProvider::isAcceptableFileId (const juce::String& id)
{
    return id.isNotEmpty() && id.length() <= 256
        && id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
}

// Shortens the lifetime so that a token counts as expired a little before the service drops it.
// 3600 gives max(3500, 1800) = 3500. For short lifetimes the fixed 100 seconds would take too
// much, so half is kept: 120 gives max(20, 60) = 60. Ten days are first cut to 86400 and give
// 86300.
juce::int64 QvGoogleDriveProvider::tokenLifetimeSeconds (double expiresIn)
{
    // Written as a negation so that NaN, for which every comparison is false, also ends here with
    // 0.
    if (! (expiresIn > 0.0))
        return 0;

    // The limit is applied while the value is still a double, because converting one too large for
    // a 64-bit integer is undefined.
    const auto seconds = static_cast<juce::int64> (std::min (expiresIn, static_cast<double> (longestTrustedLifetimeSeconds)));
    return std::max (seconds - 100, seconds / 2);
}

//==============================================================================
QvCloudTokenStore::Snapshot QvGoogleDriveProvider::currentTokens() const
{
    return tokenStore.current();
}

// Takes the cheapest way that works: an unexpired token needs no request, a refresh token needs
// one, and with neither the answer is deviceFlowRequired, which sends the owner to the device
// sign-in.
void QvGoogleDriveProvider::authenticate (ActionCallback callback)
{
    const auto answer = [callback] (bool ok, const juce::String& message)
    {
        postToMessageThread ([callback, ok, message] { if (callback) callback (ok, message); });
    };

    // Nothing has been tried at this point, so authStatus keeps its value.
    if (clientId.isEmpty() || clientSecret.isEmpty())
        return answer (false, "Client credentials not set.");

    if (isTokenValid())
    {
        authStatus = AuthStatus::Authenticated;
        return answer (true, "Already authenticated.");
    }

    if (currentTokens().refreshToken.isNotEmpty())
    {
        authStatus = AuthStatus::Authenticating;
        auto self = sharedThis();

        refreshAccessToken ([self, callback] (bool ok)
        {
            // Runs after applyTokenReply and has the last word: where that left
            // AuthenticationError, a failed refresh ends as NotAuthenticated, in step with the
            // answer that asks for the device sign-in.
            self->authStatus = ok ? AuthStatus::Authenticated : AuthStatus::NotAuthenticated;

            if (callback)
                callback (ok, ok ? "Authentication refreshed successfully." : deviceFlowRequired);
        });
        return;
    }

    authStatus = AuthStatus::NotAuthenticated;
    answer (false, deviceFlowRequired);
}

// Exchanges the refresh token for a new access token on a worker thread and then runs the
// continuation on the message thread. A missing refresh token and a thread that cannot be started
// answer false the same way, so a caller waiting for the continuation is not left hanging.
void QvGoogleDriveProvider::refreshAccessToken (std::function<void (bool ok)> continuation)
{
    // Taken before the thread starts: the sign-out count in it marks the beginning of the request,
    // so a sign-out at any later point is noticed when the reply is applied.
    const auto tokens = currentTokens();

    if (tokens.refreshToken.isEmpty())
    {
        postToMessageThread ([continuation] { if (continuation) continuation (false); });
        return;
    }

    auto self = sharedThis();

    const auto launched = juce::Thread::launch ([self, continuation, tokens]
    {
        // Each value is escaped, since an & or = inside one would split the form at the wrong
        // place.
        const auto body = "client_id=" + escapeForUrl (self->clientId)
                        + "&client_secret=" + escapeForUrl (self->clientSecret)
                        + "&refresh_token=" + escapeForUrl (tokens.refreshToken)
                        + "&grant_type=refresh_token";

        const auto url = juce::URL (oauthOrigin().get() + "/token").withPOSTData (body);
        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                                 .withExtraHeaders ("Content-Type: application/x-www-form-urlencoded")
                                 .withConnectionTimeoutMs (tokenTimeoutMs);

        const auto reply = QvHttpRequest::perform (url, options, maximumReplyBytes);
        // The HTTP status is deliberately left to applyTokenReply's reading of the body: OAuth
        // errors come as JSON with status 400, and that text is needed to recognise invalid_grant.
        const bool ok = reply.received && ! reply.tooLarge
                     && self->applyTokenReply (reply.bodyText(), tokens.signOutCount, nullptr);

        // self is captured although the lambda does not use it: the provider stays alive until the
        // continuation has run.
        postToMessageThread ([self, continuation, ok] { if (continuation) continuation (ok); });
    });

    if (! launched)
        postToMessageThread ([continuation] { if (continuation) continuation (false); });
}

// Measures the reply against the present sign-out count, as for a request made just now. The
// callback runs on the calling thread before this returns.
void QvGoogleDriveProvider::parseTokenResponse (const juce::String& replyText, ActionCallback callback)
{
    applyTokenReply (replyText, currentTokens().signOutCount, std::move (callback));
}

// Turns a token reply into stored tokens and a status, on whichever thread calls it; the callback,
// when there is one, runs before the return and gets the same outcome as the result. A reply
// overtaken by a sign-out changes neither tokens nor status.
bool QvGoogleDriveProvider::applyTokenReply (const juce::String& replyText, int signOutCountAtRequest, ActionCallback callback)
{
    const auto answer = [&callback] (bool ok, const juce::String& message)
    {
        if (callback)
            callback (ok, message);

        return ok;
    };

    // A sign-out while the refresh was under way wins: its reply must not sign the user in again.
    if (currentTokens().signOutCount != signOutCountAtRequest)
        return answer (false, authenticationRequired);

    const auto json = QvHttpRequest::parseJson (replyText);

    if (! isJsonObject (json))
    {
        authStatus = AuthStatus::AuthenticationError;
        return answer (false, "Failed to parse token response.");
    }

    if (json.hasProperty ("access_token"))
    {
        // Stays empty when the reply names no lifetime, and the store then keeps the expiry it
        // has.
        std::optional<juce::Time> expiry;

        if (json.hasProperty ("expires_in"))
        {
            const auto lifetime = tokenLifetimeSeconds (static_cast<double> (json["expires_in"]));
            expiry = juce::Time::getCurrentTime() + juce::RelativeTime::seconds (static_cast<double> (lifetime));
        }

        // The store compares the count once more under its lock, because a sign-out can still come
        // between the test above and this call. A refresh reply often has no refresh_token; the
        // empty text passed then leaves the stored one in place.
        if (! tokenStore.store (json["access_token"].toString(), json["refresh_token"].toString(), expiry, signOutCountAtRequest))
            return answer (false, authenticationRequired);

        authStatus = AuthStatus::Authenticated;
        return answer (true, {});
    }

    if (json.hasProperty ("error"))
    {
        authStatus = AuthStatus::AuthenticationError;
        const auto error = json["error"].toString();

        // invalid_grant means that the refresh token itself is no longer accepted, so each later
        // refresh with it would fail too. Other errors may pass, and the tokens are kept for
        // another try.
        if (error == "invalid_grant")
            signOut();

        return answer (false, withoutSecrets (error + ": " + json["error_description"].toString()));
    }

    // A JSON object with neither an access token nor an error is as useless as unreadable text and
    // gets the same answer.
    authStatus = AuthStatus::AuthenticationError;
    return answer (false, "Failed to parse token response.");
}

// The result says whether a token file was read, not whether its access token still works: with an
// expired one this returns true and sets NotAuthenticated, and the refresh token loaded with it
// serves the next authenticate(). Without a file authStatus is untouched.
bool QvGoogleDriveProvider::loadTokens()
{
    if (! tokenStore.load().has_value())
        return false;

    authStatus = isTokenValid() ? AuthStatus::Authenticated : AuthStatus::NotAuthenticated;
    return true;
}

//==============================================================================
void QvGoogleDriveProvider::makeApiRequest (const juce::String& url, const juce::String& method, const juce::StringPairArray& headers,
                                            const juce::MemoryBlock& body, ReplyCallback callback)
{
    sendApiRequest (url, method, headers, body, std::move (callback), true);
}

void QvGoogleDriveProvider::makeApiRequest (const juce::String& url, const juce::String& method, const juce::StringPairArray& headers,
                                            const juce::String& body, ReplyCallback callback)
{
    // The body is sent as the text's UTF-8 bytes; the count leaves out the terminating zero.
    sendApiRequest (url, method, headers, juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()), std::move (callback), true);
}

// Sends one authorised request and answers with the reply text or a failure text. mayRefresh is
// true on the first try and false when the refresh comes back here, which bounds the recursion to
// one step. The lambdas copy the URL, headers and body, since the caller's references may be gone
// when they run.
void QvGoogleDriveProvider::sendApiRequest (const juce::String& url, const juce::String& method, const juce::StringPairArray& headers,
                                            const juce::MemoryBlock& body, ReplyCallback callback, bool mayRefresh)
{
    auto self = sharedThis();

    if (! isTokenValid())
    {
        if (mayRefresh)
        {
            refreshAccessToken ([self, url, method, headers, body, callback] (bool ok)
            {
                if (ok)
                    self->sendApiRequest (url, method, headers, body, callback, false);
                else if (callback)
                    callback (false, authenticationRequired);
            });
            return;
        }

        // Just refreshed: the new token is used even when its lifetime is too short to count as
        // valid, so that a request refreshes at most once instead of for ever.
        if (currentTokens().accessToken.isEmpty())
        {
            postToMessageThread ([callback] { if (callback) callback (false, authenticationRequired); });
            return;
        }
    }

    const auto launched = juce::Thread::launch ([self, url, method, headers, body, callback]
    {
        auto requestHeaders = headers;
        // The token is read when the worker sends, not when the request was made, so one refreshed
        // in between is used.
        requestHeaders.set ("Authorization", "Bearer " + self->currentTokens().accessToken);

        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                 .withExtraHeaders (QvHttpRequest::headerText (requestHeaders))
                                 .withConnectionTimeoutMs (apiTimeoutMs)
                                 .withHttpRequestCmd (method);

        const auto reply = QvHttpRequest::perform (withBody (juce::URL (url), method, body), options, maximumReplyBytes);
        const bool ok = reply.isSuccess();
        // Tokens and the client secret are taken out here, before the text leaves the worker, so
        // callbacks may put it into messages as it is.
        const auto text = self->withoutSecrets (ok ? reply.bodyText() : reply.failureText());

        postToMessageThread ([self, callback, ok, text] { if (callback) callback (ok, text); });
    });

    // When the thread cannot be started its lambda does not run, so the callback has to be
    // answered from here.
    if (! launched)
        postToMessageThread ([callback] { if (callback) callback (false, "Failed to connect to server."); });
}

// Blocking counterpart of sendApiRequest for uploadFileSync. statusCode is 401 without any request
// when the token is not valid, 0 when no complete reply came, and otherwise the service's own. The
// first two cases return a text in place of JSON, so callers test statusCode as well as the shape
// of the result.
juce::var QvGoogleDriveProvider::performRequestSync (const juce::String& url, const juce::String& method,
                                                     const juce::StringPairArray& headers, const juce::MemoryBlock& body,
                                                     int& statusCode)
{
    if (! isTokenValid())
    {
        statusCode = 401;
        return authenticationRequired;
    }

    auto requestHeaders = headers;
    requestHeaders.set ("Authorization", "Bearer " + currentTokens().accessToken);

    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withExtraHeaders (QvHttpRequest::headerText (requestHeaders))
                             .withConnectionTimeoutMs (syncTimeoutMs)
                             .withHttpRequestCmd (method);

    const auto reply = QvHttpRequest::perform (withBody (juce::URL (url), method, body), options, maximumReplyBytes);

    if (! reply.received || reply.tooLarge)
    {
        statusCode = 0;
        return reply.failureText();
    }

    statusCode = reply.statusCode;
    return QvHttpRequest::parseJson (reply.bodyText());
}

//==============================================================================
void QvGoogleDriveProvider::listFiles (const juce::String& folderId, ListCallback callback)
{
    // Drive accepts "root" as another name for the id of the user's top folder.
    const auto parent = folderId.isEmpty() ? juce::String ("root") : folderId;

    makeApiRequest (listingUrl (parent), "GET", {}, juce::MemoryBlock(), [callback] (bool ok, juce::String reply)
    {
        if (! callback)
            return;

        if (! ok)
            return callback (false, {}, "API request to list files failed: " + reply);

        const auto json = QvHttpRequest::parseJson (reply);
        const auto* entries = isJsonObject (json) ? json["files"].getArray() : nullptr;

        // An empty folder comes as an empty array. A reply without the array is an error and must
        // not look like an empty folder.
        if (entries == nullptr)
            return callback (false, {}, "Failed to parse list files response.");

        juce::Array<FileInfo> files;

        for (const auto& entry : *entries)
            if (isJsonObject (entry))
                files.add (fileInfoFrom (entry));

        callback (true, files, {});
    });
}

// Walks down a path with one listing per component: it lists parentId, looks for components[index]
// and calls itself with the id found and the next index. For a/b/c.txt that makes three listings,
// the first two looking for folders and the last for a file. The walk ends in a download or, with
// infoOnly, in empty data and the entry as JSON in the message text.
void QvGoogleDriveProvider::resolvePath (const juce::StringArray& components, const juce::String& parentId, int index,
                                         DownloadCallback callback, bool infoOnly)
{
    // Catches an empty component list too, for which index 0 is already past the end.
    if (index >= components.size())
    {
        postToMessageThread ([callback] { if (callback) callback (false, {}, "Invalid path index."); });
        return;
    }

    auto self = sharedThis();

    listFiles (parentId, [self, components, index, callback, infoOnly] (bool ok, juce::Array<FileInfo> files, juce::String message)
    {
        if (! ok)
        {
            if (callback)
                callback (false, {}, "Failed to list files: " + message);
            return;
        }

        const auto& name = components[index];
        const bool last = index == components.size() - 1;

        for (const auto& entry : files)
        {
            // isFolder == last drops the wrong kind: a folder in the last place, a file in an
            // earlier one. In a/a the first a therefore matches just a folder and the second just
            // a file. Among several matches the first listed is taken, and the others are not
            // tried if a deeper step fails.
            if (entry.name != name || entry.isFolder == last)
                continue;

            if (! last)
                return self->resolvePath (components, entry.id, index + 1, callback, infoOnly);

            if (! infoOnly)
                return self->downloadFileById (entry.id, callback);

            if (callback)
                callback (true, {}, fileInfoJson (entry));
            return;
        }

        if (callback)
            callback (false, {}, "File or folder not found: " + name);
    });
}

// Resolves the path with infoOnly and turns the JSON in the message text back into a FileInfo. As
// the last component has to be a file, the path of a folder answers false.
void QvGoogleDriveProvider::getFileInfo (const juce::String& path, InfoCallback callback)
{
    const auto components = splitPath (path);

    if (components.isEmpty())
    {
        postToMessageThread ([callback] { if (callback) callback (false, FileInfo()); });
        return;
    }

    resolvePath (components, "root", 0, [callback] (bool ok, juce::MemoryBlock, juce::String text)
    {
        if (! callback)
            return;

        const auto json = QvHttpRequest::parseJson (text);

        if (ok && isJsonObject (json))
            callback (true, fileInfoFrom (json));
        else
            callback (false, FileInfo());
    }, true);
}

// Without a cache the path is resolved and the file fetched. With one, the cached copy has its
// turn first, then the metadata of the cloud file lets needsCloudCopy decide whether the content
// is fetched as well, which is how the callback can come to run twice.
void QvGoogleDriveProvider::downloadFile (const juce::String& path, DownloadCallback callback)
{
    const auto cache = getCache();

    if (cache == nullptr)
    {
        const auto components = splitPath (path);

        if (components.isEmpty())
        {
            postToMessageThread ([callback] { if (callback) callback (false, {}, "Invalid file path"); });
            return;
        }

        resolvePath (components, "root", 0, std::move (callback), false);
        return;
    }

    // The cloud copy lands in the cache, so a path the cache refuses is refused before any request.
    if (! QvLocalStorageProvider::isAcceptablePath (path))
    {
        if (callback)
            callback (false, {}, "Invalid path: " + path);
        return;
    }

    // delivered is shared with the lambdas below and tells them whether the caller already has
    // data from the cache.
    const auto delivered = deliverCachedCopy (*cache, path, callback);
    auto self = sharedThis();

    getFileInfo (path, [self, path, callback, delivered] (bool found, const FileInfo& info)
    {
        // needsCloudCopy is handed the callback as well; when it returns false, nothing further is
        // done here.
        if (! self->needsCloudCopy (path, found, info, *delivered, callback))
            return;

        self->resolvePath (splitPath (path), "root", 0, [self, path, callback, delivered] (bool ok, juce::MemoryBlock data, juce::String message)
        {
            if (ok)
            {
                // The cache is asked for again because it may have been changed or removed while
                // the requests ran. Storing comes before the callback, since data is moved away
                // there.
                if (const auto latestCache = self->getCache())
                    latestCache->uploadFile (path, data, nullptr);

                if (callback)
                    callback (true, std::move (data), {});
            }
            else if (! *delivered && callback)
            {
                // Reached when the cache had delivered nothing. A caller that already holds the
                // cached copy is not told that the cloud copy failed.
                callback (false, {}, message);
            }
        }, false);
    });
}

// Makes its own request instead of using sendApiRequest, which hands replies over as text: here
// the body stays raw bytes, with its own size limit and a longer time-out.
void QvGoogleDriveProvider::downloadFileById (const juce::String& fileId, DownloadCallback callback)
{
    if (! isAcceptableFileId (fileId))
    {
        postToMessageThread ([callback] { if (callback) callback (false, {}, invalidFileId); });
        return;
    }

    auto self = sharedThis();
    const auto url = fetchUrl (fileId);

    // Kept as a closure so that it can run at once with a valid token or later from the refresh.
    // It does not test the token again, so one download refreshes at most once.
    const auto fetch = [self, url, callback]
    {
        const auto launched = juce::Thread::launch ([self, url, callback]
        {
            juce::StringPairArray headers;
            headers.set ("Authorization", "Bearer " + self->currentTokens().accessToken);

            const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                     .withExtraHeaders (QvHttpRequest::headerText (headers))
                                     .withConnectionTimeoutMs (downloadTimeoutMs);

            const auto reply = QvHttpRequest::perform (juce::URL (url), options, maximumDownloadBytes);
            const bool ok = reply.isSuccess();
            juce::String message;

            // The tests follow the course of a download, from no connection through a broken
            // transfer and the size limit to the HTTP status. The order matters, as a status is
            // worth reporting just when a complete reply arrived. On success the message stays
            // empty.
            if (! reply.opened)
                message = "Failed to create download stream.";
            else if (! reply.received)
                message = "Download interrupted.";
            else if (reply.tooLarge)
                message = "Download too large.";
            else if (! ok)
                message = "Download failed. Status: " + juce::String (reply.statusCode);

            // An error reply has a body too; it is dropped so that it cannot pass for the file's
            // content.
            auto data = ok ? reply.body : juce::MemoryBlock();
            postToMessageThread ([self, callback, ok, data, message] { if (callback) callback (ok, data, message); });
        });

        if (! launched)
            postToMessageThread ([callback] { if (callback) callback (false, {}, "Failed to create download stream."); });
    };

    if (isTokenValid())
        return fetch();

    refreshAccessToken ([fetch, callback] (bool ok)
    {
        if (ok)
            fetch();
        else if (callback)
            callback (false, {}, authenticationRequired);
    });
}

// Goes down a folder path and creates what is missing. Each round looks up components[index] under
// parentId and continues with the id found or newly made, one after the other because a folder can
// only be created once its parent's id is known. When the components are used up, parentId is the
// deepest folder and is the answer; an empty list thus answers with the starting folder.
void QvGoogleDriveProvider::findOrCreateFolderPath (const juce::StringArray& components, const juce::String& parentId, int index,
                                                    FolderCallback callback)
{
    if (index >= components.size())
    {
        postToMessageThread ([callback, parentId] { if (callback) callback (true, parentId, {}); });
        return;
    }

    auto self = sharedThis();
    const auto name = components[index];

    makeApiRequest (lookUpUrl (folderQuery (parentId, name)), "GET", {}, juce::MemoryBlock(),
                    [self, components, parentId, index, callback, name] (bool ok, juce::String reply)
    {
        // A failed request and a reply that is no listing both end here as "no value" and stop the
        // walk. Taken for "not found", they would create a second folder of the same name, which
        // Drive allows.
        const auto found = ok ? lookedUpId (QvHttpRequest::parseJson (reply)) : std::nullopt;

        if (! found.has_value())
        {
            if (callback)
                callback (false, {}, "API connection failed while checking for folder.");
            return;
        }

        if (found->isNotEmpty())
            return self->findOrCreateFolderPath (components, *found, index + 1, callback);

        juce::StringPairArray headers;
        headers.set ("Content-Type", "application/json");

        self->makeApiRequest (folderCreationUrl(), "POST", headers, folderCreationBody (name, parentId),
                              [self, components, index, callback] (bool created, juce::String creationReply)
        {
            if (! created)
            {
                if (callback)
                    callback (false, {}, "Failed to create folder: " + creationReply);
                return;
            }

            const auto json = QvHttpRequest::parseJson (creationReply);
            const auto newId = isJsonObject (json) ? json["id"].toString() : juce::String();

            // Without the new id the next level would have no parent to go under, so the walk
            // stops although the request succeeded.
            if (newId.isEmpty())
            {
                if (callback)
                    callback (false, {}, "Failed to parse created folder ID.");
                return;
            }

            self->findOrCreateFolderPath (components, newId, index + 1, callback);
        });
    });
}

// The folder id "path" is a marker, used by uploadDirect: fileName is then a whole path whose
// folders are found or created. With any other id the name is taken as it stands, slashes
// included.
void QvGoogleDriveProvider::uploadFileToFolder (const juce::String& fileName, const juce::MemoryBlock& data,
                                                const juce::String& folderId, ActionCallback callback)
{
    if (folderId != "path")
        return uploadToFolder (fileName, data, folderId, std::move (callback));

    auto pieces = splitPath (fileName);

    // A single piece needs no folder: "/c.txt" is stored in the root as c.txt. A path without any
    // piece is passed on unchanged.
    if (pieces.size() < 2)
        return uploadToFolder (pieces.isEmpty() ? fileName : pieces[0], data, "root", std::move (callback));

    // a/b/c.txt gives c.txt as the name and leaves a and b as the folders. The name is copied
    // before its piece is removed.
    const auto name = pieces[pieces.size() - 1];
    pieces.remove (pieces.size() - 1);
    auto self = sharedThis();

    findOrCreateFolderPath (pieces, "root", 0, [self, name, data, callback] (bool ok, juce::String folder, juce::String error)
    {
        if (ok)
            self->uploadToFolder (name, data, folder, callback);
        else if (callback)
            callback (false, "Failed to create folder path: " + error);
    });
}

// The way to Drive that leaves the cache out; uploadFile takes it when no cache is set.
void QvGoogleDriveProvider::uploadDirect (const juce::String& path, const juce::MemoryBlock& data, ActionCallback callback)
{
    uploadFileToFolder (path, data, "path", std::move (callback));
}

// Drive would store a second file under the same name, so replacing one takes a look-up first: a
// file found gets new content under its old id, otherwise a new one is created.
void QvGoogleDriveProvider::uploadToFolder (const juce::String& fileName, const juce::MemoryBlock& data,
                                            const juce::String& parentId, ActionCallback callback)
{
    const auto parent = parentId.isEmpty() ? juce::String ("root") : parentId;
    auto self = sharedThis();

    makeApiRequest (lookUpUrl (fileQuery (parent, fileName)), "GET", {}, juce::MemoryBlock(),
                    [self, fileName, data, parent, callback] (bool ok, juce::String reply)
    {
        const auto found = ok ? lookedUpId (QvHttpRequest::parseJson (reply)) : std::nullopt;

        // Only a proper listing may decide between updating and creating; after a failed look-up
        // nothing is written, as creating could duplicate an existing file.
        if (! found.has_value())
        {
            if (callback)
                callback (false, "API connection failed while checking for existing file.");
            return;
        }

        if (found->isNotEmpty())
            self->updateFileContent (*found, data, callback);
        else
            self->createFileMultipart (fileName, data, parent, callback);
    });
}

// The boundary is chosen before anything else because the header and the body must name the same
// one.
void QvGoogleDriveProvider::createFileMultipart (const juce::String& fileName, const juce::MemoryBlock& data,
                                                 const juce::String& parentId, ActionCallback callback)
{
    const auto boundary = multipartBoundary (data);

    juce::StringPairArray headers;
    headers.set ("Content-Type", "multipart/related; boundary=" + boundary);

    makeApiRequest (multipartUploadUrl(), "POST", headers, multipartBody (boundary, multipartMetadata (fileName, parentId), data),
                    answerOnFileReply (callback, "File uploaded successfully", "Upload failed: "));
}

// A media upload sends content alone, so the file keeps its id, name and folder.
void QvGoogleDriveProvider::updateFileContent (const juce::String& fileId, const juce::MemoryBlock& data, ActionCallback callback)
{
    if (! isAcceptableFileId (fileId))
    {
        postToMessageThread ([callback] { if (callback) callback (false, juce::String ("Update failed: ") + invalidFileId); });
        return;
    }

    juce::StringPairArray headers;
    headers.set ("Content-Type", "application/octet-stream");

    makeApiRequest (mediaUploadUrl (fileId), "PATCH", headers, data,
                    answerOnFileReply (callback, "File updated successfully", "Update failed: "));
}

void QvGoogleDriveProvider::deleteFile (const juce::String& fileId, ActionCallback callback)
{
    if (! isAcceptableFileId (fileId))
    {
        postToMessageThread ([callback] { if (callback) callback (false, invalidFileId); });
        return;
    }

    makeApiRequest (fileUrl (fileId), "DELETE", {}, juce::MemoryBlock(), [callback] (bool ok, juce::String reply)
    {
        if (! callback)
            return;

        // Drive answers a successful deletion with an empty body, so a reply with text in it is
        // treated as a failure and passed on.
        if (ok && reply.isEmpty())
            callback (true, "File deleted.");
        else
            callback (false, "Delete failed: " + reply);
    });
}

// A walk of one component, so a folder that already exists counts as success. The name is not
// split: a slash in it stays part of the name.
void QvGoogleDriveProvider::createFolder (const juce::String& folderName, const juce::String& parentFolderId, ActionCallback callback)
{
    const auto parent = parentFolderId.isEmpty() ? juce::String ("root") : parentFolderId;

    findOrCreateFolderPath (juce::StringArray (folderName), parent, 0, [callback] (bool ok, juce::String, juce::String error)
    {
        if (callback)
            callback (ok, ok ? juce::String() : error);
    });
}

// Makes the same steps as an upload by path, but in a loop on the calling thread and past the
// cache. An expired token ends it before any request, as no refresh is tried. The first failing
// step returns false; folders created up to then stay.
bool QvGoogleDriveProvider::uploadFileSync (const juce::String& path, const juce::MemoryBlock& data)
{
    if (! isTokenValid())
        return false;

    auto pieces = splitPath (path);

    if (pieces.isEmpty())
        return false;

    const auto name = pieces[pieces.size() - 1];
    pieces.remove (pieces.size() - 1);
    // Holds the id of the deepest folder reached so far, from the root down.
    juce::String parent ("root");
    int status = 0;

    for (const auto& folder : pieces)
    {
        const auto found = lookedUpId (performRequestSync (lookUpUrl (folderQuery (parent, folder)), "GET", {}, {}, status));

        // Both tests are needed: the status tells that the service accepted the request, the value
        // that its reply really was a listing. status is filled in by the call above, so it can be
        // read only afterwards.
        if (! QvHttpRequest::isSuccessStatus (status) || ! found.has_value())
            return false;

        if (found->isNotEmpty())
        {
            parent = *found;
            continue;
        }

        juce::StringPairArray headers;
        headers.set ("Content-Type", "application/json");
        const auto body = folderCreationBody (folder, parent);
        const auto created = performRequestSync (folderCreationUrl(), "POST", headers,
                                                 juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()), status);

        if (! QvHttpRequest::isSuccessStatus (status) || ! isJsonObject (created) || created["id"].toString().isEmpty())
            return false;

        parent = created["id"].toString();
    }

    const auto existing = lookedUpId (performRequestSync (lookUpUrl (fileQuery (parent, name)), "GET", {}, {}, status));

    if (! QvHttpRequest::isSuccessStatus (status) || ! existing.has_value())
        return false;

    juce::StringPairArray headers;

    if (existing->isNotEmpty())
    {
        // The id comes out of a service reply and is about to go unescaped into an address, so it
        // is held to the same rule as an id given by a caller.
        if (! isAcceptableFileId (*existing))
            return false;

        headers.set ("Content-Type", "application/octet-stream");
        performRequestSync (mediaUploadUrl (*existing), "PATCH", headers, data, status);
    }
    else
    {
        const auto boundary = multipartBoundary (data);
        headers.set ("Content-Type", "multipart/related; boundary=" + boundary);
        performRequestSync (multipartUploadUrl(), "POST", headers, multipartBody (boundary, multipartMetadata (name, parent), data), status);
    }

    // status now belongs to the PATCH or POST just made, whose reply body is not looked at.
    return QvHttpRequest::isSuccessStatus (status);
}

//==============================================================================
void QvGoogleDriveProvider::uploadFile (const juce::String& path, const juce::MemoryBlock& data, ActionCallback callback)
{
    // With a cache the upload, callback included, is handed over to uploadToCache, and nothing is
    // sent to Drive from this method.
    if (const auto cache = getCache())
        return uploadToCache (*cache, path, data, callback);

    uploadDirect (path, data, std::move (callback));
}

} // namespace qvkit
